// The splices that write an edit into a file: each row makes one change in a
// small file and checks every byte of the result, so that whatever the
// change must not touch (comments, character data, CDATA, references, line
// ends, a byte-order mark, a missing final newline, the layout of other
// lines) is checked too. Every result must still be read by the parser.
#include "source/Splice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ParserSites.h"

namespace {

namespace src = targetdb::source;

enum class Op { ChangeValue, AddAttribute, CutAttribute, AppendChild, InsertAfter, CutElement };

// The fields a row does not need are left as empty strings: attr for the element operations, and
// arg for both kinds of cut. An empty arg is also a real input for ChangeValue, where it empties
// the value.
struct SpliceCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores; gtest rejects anything else at startup.
    const char* name;
    std::string text;
    Op op;
    const char* element; // the first element of this name is edited
    const char* attr;    // the attribute changed, added or cut
    std::string arg;     // the new value, or the new element's text
    std::string expected;
};

// gtest finds this by argument lookup and prints a failing row by its name. Without it the
// parameter would be printed as the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SpliceCase& c) {
    return os << c.name;
}

// Turns a row into splices whose offsets all refer to the text that was scanned; nothing is
// applied here. The function returns a value, so it cannot use ASSERT macros. A failed step is
// recorded with EXPECT and yields an empty list, with which Apply leaves the text as it was, so
// the caller's comparison with the expected text fails as well.
std::vector<src::Splice> Make(const src::ScannedFile& file, const src::StartTag& tag,
                              const SpliceCase& c) {
    std::string_view text = file.text();
    std::string why;
    switch (c.op) {
    case Op::ChangeValue: {
        const src::AttrSpan* attr = src::FindAttr(text, tag, c.attr);
        EXPECT_NE(nullptr, attr);
        // EXPECT does not stop the function, so a missing attribute must be tested again before it
        // is dereferenced.
        return attr ? std::vector<src::Splice>{src::ChangeValue(text, tag, *attr, c.arg)}
                    : std::vector<src::Splice>{};
    }
    case Op::AddAttribute:
        return {src::AddAttribute(text, tag, c.attr, c.arg)};
    case Op::CutAttribute: {
        const src::AttrSpan* attr = src::FindAttr(text, tag, c.attr);
        EXPECT_NE(nullptr, attr);
        return attr ? std::vector<src::Splice>{src::CutAttribute(text, tag, *attr)}
                    : std::vector<src::Splice>{};
    }
    case Op::AppendChild: {
        auto made = src::AppendChild(file, tag, c.arg, &why);
        EXPECT_TRUE(made.has_value()) << why;
        // The one-call form gives the same.
        auto once = src::AppendChild(text, tag, c.arg);
        // The two forms are compared by the text they produce, not splice by splice, so they may
        // divide the same edit differently. If the scanned form refused, value_or puts the
        // one-call result on both sides; the refusal is then reported once, by the check above,
        // and not a second time as a difference.
        EXPECT_EQ(src::Apply(text, made.value_or(once)), src::Apply(text, once));
        return made.value_or(std::vector<src::Splice>{});
    }
    // Checked against its one-call form in the same way as AppendChild.
    case Op::InsertAfter: {
        auto made = src::InsertAfter(file, tag, c.arg, &why);
        EXPECT_TRUE(made.has_value()) << why;
        auto once = src::InsertAfter(text, tag, c.arg);
        EXPECT_EQ(src::Apply(text, made.value_or(once)), src::Apply(text, once));
        return made.value_or(std::vector<src::Splice>{});
    }
    // A cut is one splice and not a list, so it is wrapped here to give all the operations the
    // same return type.
    case Op::CutElement: {
        auto made = src::CutElement(file, tag, &why);
        EXPECT_TRUE(made.has_value()) << why;
        return made ? std::vector<src::Splice>{*made} : std::vector<src::Splice>{};
    }
    }
    // Each enumerator returns inside the switch. This line keeps the function from running off its
    // end for a value outside the enum.
    return {};
}

// The plain tests named Splices further down do not use this fixture. Instantiation puts a prefix
// before the suite name, giving Fixtures/Splices, so gtest does not see two fixture classes in one
// suite.
class Splices : public ::testing::TestWithParam<SpliceCase> {};

// Runs a row from end to end: scan the text, pick the element, make the splices, apply them,
// compare all bytes, and parse the result. The scan must succeed first, because the element and
// its tag are taken from it.
TEST_P(Splices, ChangeOnlyTheirOwnBytes) {
    const SpliceCase& c = GetParam();
    src::ScannedFile file(c.text);
    ASSERT_TRUE(file.ok()) << file.error();
    const src::ElementSpan* target = nullptr;
    for (const auto& element : file.elements()) {
        // The first match in document order wins, so a row that repeats a name edits the earliest
        // element. An element written only in an entity's declaration is not a candidate: in the
        // row with the entity e, the x that changes is the one after the reference, and the
        // declaration stays as it was.
        if (file.TagOf(element).name == c.element) {
            target = &element;
            break;
        }
    }
    ASSERT_NE(nullptr, target) << c.element;
    std::string out = src::Apply(c.text, Make(file, file.TagOf(*target), c));
    EXPECT_EQ(c.expected, out);
    // The byte comparison would also accept an expected text that is itself malformed. Parsing the
    // output catches a row whose expectation was written wrongly.
    fuzzharness::Parsed parsed = fuzzharness::ParseSites(out);
    EXPECT_TRUE(parsed.ok) << parsed.error;
}

// Holds things that look like markup or need escaping but must come through an edit unchanged: a
// comment, a reference, and a CDATA section with a false tag in it. It must stay defined above the
// table, whose rows copy it while the program's globals are initialized in order.
const std::string kBoard = "<?xml version=\"1.0\"?>\n"
                           "<!-- header -->\n"
                           "<board id=\"b\" note=\"old\">\n"
                           "  text &amp; more <![CDATA[ <raw> ]]>\n"
                           "  <clock id=\"c\" f=\"1\"/>\n"
                           "</board>\n";

// Replaces the first occurrence only. If from does not occur, find gives npos and replace throws
// std::out_of_range, so a mistyped row fails loudly instead of expecting unchanged text. The text
// is taken by value, which leaves the caller's string alone.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The initializers are positional, in the order of the struct's fields. The rows also fix the
// layout rules. Cutting an attribute takes the blanks before it, not those after: cutting x from
// <a x="1"  y="2"/> leaves both blanks before y. New lines take the file's own line end and indent
// step, a tab in one row and two spaces in others. A child added after character data gets no line
// of its own, since the added blanks would become part of the text.
const SpliceCase kSpliceCases[] = {
    // Values.
    {"ValueAmongCommentsAndText", kBoard, Op::ChangeValue, "board", "note", "new",
     Replaced(kBoard, "note=\"old\"", "note=\"new\"")},
    {"ValueInSingleQuotesEscaped", "<a v='x' w=\"&#x41;&amp;\"/>", Op::ChangeValue, "a", "v",
     "a'b\"c&d<e\tf\ng\rh>", "<a v='a&apos;b\"c&amp;d&lt;e&#9;f&#10;g&#13;h>' w=\"&#x41;&amp;\"/>"},
    {"ValueInDoubleQuotesEscaped", "<a v=\"x\"/>", Op::ChangeValue, "a", "v", "\"'",
     "<a v=\"&quot;'\"/>"},
    {"ValueWithCrlfBomAndNoFinalNewline", "\xEF\xBB\xBF<a>\r\n  <b x=\"1\"/>\r\n</a>",
     Op::ChangeValue, "b", "x", "2", "\xEF\xBB\xBF<a>\r\n  <b x=\"2\"/>\r\n</a>"},
    {"ValueInMultiLineTag", "<a\n   x=\"1\"\n   y = '2'/>\n", Op::ChangeValue, "a", "y", "3",
     "<a\n   x=\"1\"\n   y = '3'/>\n"},
    {"ValueEmptied", "<a x=\"&#60;1\" y=\"&#60;\"/>", Op::ChangeValue, "a", "x", "",
     "<a x=\"\" y=\"&#60;\"/>"},
    {"ValueOfAnElementAfterAnEntityReference",
     "<!DOCTYPE a [<!ENTITY e \"<x v='1'/>\">]>\n<a>&e;<x v='1'/></a>", Op::ChangeValue, "x", "v",
     "2", "<!DOCTYPE a [<!ENTITY e \"<x v='1'/>\">]>\n<a>&e;<x v='2'/></a>"},
    // New attributes.
    {"AttributeOnOneLine", "<a x=\"1\">\n</a>\n", Op::AddAttribute, "a", "y", "2",
     "<a x=\"1\" y=\"2\">\n</a>\n"},
    {"AttributeOnEmptyTagWithoutAttributes", "<a><b/></a>", Op::AddAttribute, "b", "z", "v",
     "<a><b z=\"v\"/></a>"},
    {"AttributeOnTagWithoutAttributes", "<a>t</a>", Op::AddAttribute, "a", "z", "v",
     "<a z=\"v\">t</a>"},
    {"AttributeAlignedOnItsOwnLineWithCrlf", "<a\r\n   x=\"1\"\r\n   y='2'/>\r\n", Op::AddAttribute,
     "a", "z", "3", "<a\r\n   x=\"1\"\r\n   y='2'\r\n   z='3'/>\r\n"},
    {"AttributeAlignedWithTabs", "<r>\n\t<a x=\"1\"\n\t   y=\"2\">\n\t</a>\n</r>", Op::AddAttribute,
     "a", "z", "3", "<r>\n\t<a x=\"1\"\n\t   y=\"2\"\n\t   z=\"3\">\n\t</a>\n</r>"},
    {"AttributeEscapedForTheQuoteOfTheTag", "<a x='1'/>", Op::AddAttribute, "a", "y", "it's & <",
     "<a x='1' y='it&apos;s &amp; &lt;'/>"},
    // Cut attributes.
    {"CutMiddleAttribute", "<a x=\"1\" y=\"2\" z=\"3\"/>", Op::CutAttribute, "a", "y", "",
     "<a x=\"1\" z=\"3\"/>"},
    {"CutFirstAttribute", "<a x=\"1\"  y=\"2\"/>", Op::CutAttribute, "a", "x", "", "<a  y=\"2\"/>"},
    {"CutLastAttributeOnItsOwnLine", "<a x=\"1\"\n   y=\"2\"\n   z=\"3\">\n</a>", Op::CutAttribute,
     "a", "z", "", "<a x=\"1\"\n   y=\"2\">\n</a>"},
    {"CutMiddleAttributeOnItsOwnLine", "<a x=\"1\"\r\n   y=\"2\"\r\n   z=\"3\"/>", Op::CutAttribute,
     "a", "y", "", "<a x=\"1\"\r\n   z=\"3\"/>"},
    {"CutAttributeStartingALineThatGoesOn", "<a\n   x=\"1\" y=\"2\"/>", Op::CutAttribute, "a", "x",
     "", "<a\n   y=\"2\"/>"},
    // New elements as last children.
    {"ChildAfterSiblingsAndComment", "<a>\n    <b/>\n    <!-- c -->\n</a>\n", Op::AppendChild, "a",
     "", "<n/>", "<a>\n    <b/>\n    <!-- c -->\n    <n/>\n</a>\n"},
    {"ChildOpensAnEmptyTagWithTheFilesTabStep", "<r>\n\t<a>\n\t\t<x/>\n\t</a>\n\t<b/>\n</r>",
     Op::AppendChild, "b", "", "<n/>",
     "<r>\n\t<a>\n\t\t<x/>\n\t</a>\n\t<b>\n\t\t<n/>\n\t</b>\n</r>"},
    {"ChildOpensAnEmptyTagWithASpaceBeforeTheSlash", "<r>\n  <b x=\"1\" />\n</r>\n",
     Op::AppendChild, "b", "", "<n/>", "<r>\n  <b x=\"1\">\n    <n/>\n  </b>\n</r>\n"},
    {"ChildInAnEmptyPairOnOneLine", "<r><b></b></r>", Op::AppendChild, "b", "", "<n/>",
     "<r><b>\n  <n/>\n</b></r>"},
    {"ChildAfterCharacterDataTouchesNoText", "<r>\n  <b>text</b>\n</r>", Op::AppendChild, "b", "",
     "<n/>", "<r>\n  <b>text<n/></b>\n</r>"},
    {"ChildOfSeveralLinesWithCrlf", "<r>\r\n  <b/>\r\n</r>\r\n", Op::AppendChild, "r", "",
     "<n>\n  <m/>\n\n</n>", "<r>\r\n  <b/>\r\n  <n>\r\n    <m/>\r\n\r\n  </n>\r\n</r>\r\n"},
    {"ChildAfterCdataHoldingAnEndTag", "<r>\n  <b><![CDATA[</b></r>]]></b>\n</r>", Op::AppendChild,
     "r", "", "<n/>", "<r>\n  <b><![CDATA[</b></r>]]></b>\n  <n/>\n</r>"},
    {"ChildOfTheRootWithBomAndNoFinalNewline", "\xEF\xBB\xBF<r>\n</r>", Op::AppendChild, "r", "",
     "<n/>", "\xEF\xBB\xBF<r>\n  <n/>\n</r>"},
    {"ChildWhereTheEndTagFollowsTheLastChild", "<r>\n  <b/></r>", Op::AppendChild, "r", "", "<n/>",
     "<r>\n  <b/>\n  <n/>\n</r>"},
    // New elements after an element.
    {"ElementAfterAnElementOnItsOwnLine", "<r>\n  <include href=\"x\"/>\n  <c/>\n</r>\n",
     Op::InsertAfter, "include", "", "<c id=\"1\"/>",
     "<r>\n  <include href=\"x\"/>\n  <c id=\"1\"/>\n  <c/>\n</r>\n"},
    {"ElementAfterAnElementWithMoreOnItsLine", "<r><i/><c/></r>", Op::InsertAfter, "i", "", "<n/>",
     "<r><i/><n/><c/></r>"},
    {"ElementAfterAnElementWithTrailingBlanksAndCrlf", "<r>\r\n  <i>\r\n  </i>  \r\n</r>",
     Op::InsertAfter, "i", "", "<n>\n  <m/>\n</n>",
     "<r>\r\n  <i>\r\n  </i>  \r\n  <n>\r\n    <m/>\r\n  </n>\r\n</r>"},
    // Cut elements.
    {"CutElementWithItsLine", "<r>\n  <a/>\n  <b x=\"1\"/>\n  <c/>\n</r>\n", Op::CutElement, "b",
     "", "", "<r>\n  <a/>\n  <c/>\n</r>\n"},
    {"CutElementOfSeveralLinesWithCrlf", "<r>\r\n  <b>\r\n    <x/>\r\n  </b>  \r\n</r>",
     Op::CutElement, "b", "", "", "<r>\r\n</r>"},
    {"CutElementAmongOthersOnALine", "<r><a/><b/>text</r>", Op::CutElement, "a", "", "",
     "<r><b/>text</r>"},
    {"CutElementStartingALineThatGoesOn", "<r>\n  <a/> <b/>\n</r>", Op::CutElement, "a", "", "",
     "<r>\n  <b/>\n</r>"},
    {"CutElementAfterACommentOnItsLine", "<r>\n  <!-- x --><a/>\n</r>", Op::CutElement, "a", "", "",
     "<r>\n  <!-- x -->\n</r>"},
};

// The generator uses the row's name, giving tests such as
// Fixtures/Splices.ChangeOnlyTheirOwnBytes/CutMiddleAttribute instead of a number that would shift
// when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Fixtures, Splices, ::testing::ValuesIn(kSpliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Splices, RefuseWhatWouldBreakTheDocumentOrIsNotOfTheFile) {
    std::string text = "<r>\n  <a/>\n</r>\n";
    src::ScannedFile file(text);
    ASSERT_TRUE(file.ok());
    src::StartTag root = file.TagOf(file.elements()[0]);
    std::string why;
    // An XML document has exactly one root element, so the root can neither be removed nor be
    // given a sibling.
    EXPECT_FALSE(src::CutElement(file, root, &why));
    EXPECT_NE(std::string::npos, why.find("root element")) << why;
    EXPECT_FALSE(src::InsertAfter(file, root, "<n/>", &why));
    EXPECT_NE(std::string::npos, why.find("root element")) << why;

    // The name a does occur in the file, but its tag fills bytes 6 up to 10, and byte 2 is the end
    // of <r>. A matching name is therefore not enough for a tag to be accepted.
    src::StartTag stranger{2, 6, true, "a", {}};
    EXPECT_FALSE(src::AppendChild(file, stranger, "<n/>", &why));
    EXPECT_NE(std::string::npos, why.find("no start tag")) << why;
    // This form gives no reason; a refusal is an empty list, which Apply would turn into unchanged
    // text. Callers that must notice a refusal have to test for the empty list.
    EXPECT_TRUE(src::AppendChild(text, stranger, "<n/>").empty());
    EXPECT_FALSE(src::CutElement(text, stranger, &why));

    // The root tag stands at the same place in this text as in the one it was scanned from, so
    // what is refused here is the unclosed document and not the tag.
    src::ScannedFile broken("<r>");
    EXPECT_FALSE(src::AppendChild(broken, root, "<n/>", &why));
    EXPECT_NE(std::string::npos, why.find("cannot be read as XML")) << why;
}

// The edits of one file are made from one scan and applied together, as a
// caller writing several edits into one file does.
TEST(Splices, SeveralEditsOfOneScanApplyTogether) {
    std::string text = "<?xml version=\"1.0\"?>\r\n"
                       "<!-- peripherals -->\r\n"
                       "<soc id=\"s\">\r\n"
                       "  <uart id=\"u0\" base=\"0x4000\"/>\r\n"
                       "  <uart id=\"u1\" base='0x5000' irq=\"3\"/>\r\n"
                       "  <timer id=\"t0\"/>\r\n"
                       "</soc>";
    src::ScannedFile file(text);
    ASSERT_TRUE(file.ok()) << file.error();
    const auto& e = file.elements();
    // Must stop the test on a mismatch, because the next statement indexes up to e[3].
    ASSERT_EQ(4u, e.size());
    src::StartTag soc = file.TagOf(e[0]), u0 = file.TagOf(e[1]), u1 = file.TagOf(e[2]),
                  t0 = file.TagOf(e[3]);
    std::vector<src::Splice> splices;
    // Offsets stay those of the original text for all the edits below, since nothing moves until
    // Apply runs. Applying one edit and then using a tag from this scan on the result would hit
    // the wrong bytes.
    splices.push_back(src::ChangeValue(text, u1, *src::FindAttr(text, u1, "base"), "0x6000"));
    // This cut and the addition that follows both work at the end of the u1 tag, where irq is the
    // last attribute. Their ranges may touch but must not overlap, or Apply would throw.
    splices.push_back(src::CutAttribute(text, u1, *src::FindAttr(text, u1, "irq")));
    splices.push_back(src::AddAttribute(text, u1, "note", "moved"));
    splices.push_back(*src::CutElement(file, u0, nullptr));
    // The timer is an empty tag that has to open into a pair, while soc gets its new last child
    // right after that same timer. The timer's splices go into the list first, because insertions
    // that share an offset are made in list order.
    auto child = src::AppendChild(file, t0, "<ch n=\"0\"/>", nullptr);
    auto last = src::AppendChild(file, soc, "<dma id=\"d0\"/>", nullptr);
    ASSERT_TRUE(child && last);
    splices.insert(splices.end(), child->begin(), child->end());
    splices.insert(splices.end(), last->begin(), last->end());
    EXPECT_EQ("<?xml version=\"1.0\"?>\r\n"
              "<!-- peripherals -->\r\n"
              "<soc id=\"s\">\r\n"
              "  <uart id=\"u1\" base='0x6000' note=\"moved\"/>\r\n"
              "  <timer id=\"t0\">\r\n"
              "    <ch n=\"0\"/>\r\n"
              "  </timer>\r\n"
              "  <dma id=\"d0\"/>\r\n"
              "</soc>",
              src::Apply(text, splices));
}

// A changed or added value reads back from the parser as given, whatever it
// holds and whichever quote the attribute has: the escapes survive the
// parser's normalization of attribute values.
TEST(Splices, ValuesReadBackFromTheParserAsGiven) {
    // The value &amp; must come back as those five characters, so its ampersand has to be escaped
    // again when written. A raw tab or line feed would be read back as a space, and a raw carriage
    // return with line feed as a single space, so these survive only as character references.
    const std::string values[] = {
        "plain",
        "",
        "a&b",
        "<",
        "'\"",
        "tab\there",
        "line\nend",
        "cr\rhere",
        "crlf\r\n",
        "  two  spaces  ",
        "\xC3\xA9\xF0\x9F\x98\x80",
        "]]>",
        "&amp;",
        "&#60;",
        ">",
    };
    // The two texts swap the quotes of v and w, so each kind of quote is tried both as the
    // delimiter around the value and as a character inside it.
    for (const char* text : {"<a v=\"x\" w='y'/>", "<a v='x' w=\"y\"/>"}) {
        src::ScannedFile file(text);
        ASSERT_TRUE(file.ok());
        src::StartTag tag = file.TagOf(file.elements()[0]);
        for (const std::string& value : values) {
            SCOPED_TRACE(std::string(text) + " <- " + value);
            // Both edits start from the same unmodified text, so one scanned tag serves for the
            // two results and for all the values.
            std::string changed = src::Apply(
                text, {src::ChangeValue(text, tag, *src::FindAttr(text, tag, "v"), value)});
            std::string added = src::Apply(text, {src::AddAttribute(text, tag, "n", value)});
            fuzzharness::Parsed a = fuzzharness::ParseSites(changed);
            fuzzharness::Parsed b = fuzzharness::ParseSites(added);
            ASSERT_TRUE(a.ok) << a.error << "\n" << changed;
            ASSERT_TRUE(b.ok) << b.error << "\n" << added;
            // The counts are asserted before the attributes are indexed. A value that broke out of
            // its quotes could also show up here as a different number of attributes.
            ASSERT_EQ(2u, a.sites[0].attrs.size());
            EXPECT_EQ(value, a.sites[0].attrs[0].second) << changed;
            ASSERT_EQ(3u, b.sites[0].attrs.size());
            EXPECT_EQ("n", b.sites[0].attrs[2].first);
            EXPECT_EQ(value, b.sites[0].attrs[2].second) << added;
        }
    }
}

// --- Applying splices --------------------------------------------------------------------------

TEST(Apply, MakesSplicesGivenInAnyOrder) {
    struct Row {
        const char* name;
        std::vector<src::Splice> splices;
        const char* expected;
    };
    // Each character of the text equals its own offset, so results can be read directly. Ranges
    // are half open: {2, 4, ""} deletes 2 and 3, and equal ends insert. In the reversed row, <
    // goes before 0, 2 and 3 disappear and 8 becomes x, giving <014567x9. An insertion at the
    // start of a replaced range lands before the replacement even when listed after it, as [ does
    // before R.
    const Row rows[] = {
        {"none", {}, "0123456789"},
        {"reversed", {{8, 9, "x"}, {2, 4, ""}, {0, 0, "<"}}, "<014567x9"},
        {"two insertions at one offset keep their order",
         {{5, 5, "b"}, {5, 5, "c"}},
         "01234bc56789"},
        {"insertion at either edge of a replaced range",
         {{3, 6, "R"}, {6, 6, "]"}, {3, 3, "["}},
         "012[R]6789"},
        {"adjacent ranges", {{4, 6, "B"}, {2, 4, "A"}}, "01AB6789"},
        {"whole text", {{0, 10, "all"}}, "all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, src::Apply("0123456789", row.splices));
    }
}

TEST(Apply, RefusesOverlapsAndRangesOutsideTheText) {
    struct Row {
        const char* name;
        std::vector<src::Splice> splices;
        const char* reason;
    };
    // The byte reported is where the later range starts: 4 lies inside 2 to 5. Touching is
    // allowed, but an insertion strictly inside a range is not, and neither is the same deletion
    // twice. The text is 10 bytes long, so 10 is the largest valid end and 11 is refused.
    const Row rows[] = {
        {"overlapping ranges", {{2, 5, "a"}, {4, 6, "b"}}, "overlap at byte 4"},
        {"the same range twice", {{2, 5, ""}, {2, 5, ""}}, "overlap"},
        {"an insertion inside a range", {{2, 5, ""}, {3, 3, "x"}}, "overlap at byte 3"},
        {"past the end", {{9, 11, ""}}, "outside the text"},
        {"reversed range", {{5, 4, ""}}, "outside the text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop so that a reason left by the previous row cannot satisfy the
        // check.
        std::string why;
        EXPECT_FALSE(src::ApplyChecked("0123456789", row.splices, &why));
        EXPECT_NE(std::string::npos, why.find(row.reason)) << why;
        // The same input goes through both forms: ApplyChecked reports a refusal by its result and
        // a reason, while Apply throws, so a caller of Apply cannot mistake a refused list for an
        // applied one.
        EXPECT_THROW(src::Apply("0123456789", row.splices), std::invalid_argument);
    }
}

} // namespace
