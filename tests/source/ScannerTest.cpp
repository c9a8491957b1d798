// The start-tag scanner: it finds every element where Xerces-C++ reports its
// start tag's end, refuses sites where no start tag ends, refuses texts it
// cannot read, and tells which encodings may be edited.
#include "source/StartTagScanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ParserSites.h"
#include "SourceScanCheck.h"

namespace {

using targetdb::source::EditableEncoding;
using targetdb::source::FindAttr;
using targetdb::source::ScannedFile;
using targetdb::source::StartTag;

std::string AttrValue(std::string_view text, const StartTag& tag, std::string_view name) {
    const auto* attr = FindAttr(text, tag, name);
    if (attr == nullptr)
        return "<none>";
    return std::string(text.substr(attr->valueBegin, attr->valueEnd - attr->valueBegin));
}

// --- Sites as the parser reports them ------------------------------------------------------

struct SiteCase {
    // Also the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
};

// Without this GoogleTest would print a failing parameter as raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SiteCase& c) {
    return os << c.name;
}

class ParserSites : public ::testing::TestWithParam<SiteCase> {};

// Every element Xerces-C++ reports is found by its line and column with its
// name, unless it comes from an entity's replacement text, which is refused;
// and the scan records no element the parser did not report.
TEST_P(ParserSites, EveryStartTagIsFoundWhereTheParserReportsIt) {
    const std::string& text = GetParam().text;
    fuzzharness::Parsed parsed = fuzzharness::ParseSites(text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ScannedFile file(text);
    ASSERT_TRUE(file.ok()) << file.error();
    // Counts the sites whose start tags stand in the text itself. Those from entities are reported
    // by the parser but have no tag of their own to find, so they must not enter the final
    // comparison.
    std::size_t written = 0;
    for (const auto& site : parsed.sites) {
        SCOPED_TRACE(site.name + " at " + std::to_string(site.line) + ":" +
                     std::to_string(site.column));
        std::string why;
        auto tag = file.FindStartTag(site.line, site.column, &why);
        // The parser gives such an element a place in the file, but the markup there is a
        // reference, and an edit at that place would hit the wrong text. The lookup must fail and
        // say why.
        if (site.fromEntity) {
            EXPECT_FALSE(tag.has_value()) << "found " << tag->name;
            EXPECT_NE(std::string::npos, why.find("entity reference")) << why;
            continue;
        }
        ++written;
        ASSERT_TRUE(tag.has_value()) << why;
        EXPECT_EQ(site.name, tag->name);
        // The tag's range is half open: begin is the offset of '<' and end is one past '>'. For
        // the <b/> of "<a><b/></a>" that is 3 and 7, so the two characters before end tell whether
        // the tag is an empty one.
        EXPECT_EQ('<', text[tag->begin]);
        EXPECT_EQ('>', text[tag->end - 1]);
        EXPECT_EQ(text.compare(tag->end - 2, 2, "/>") == 0, tag->empty);
        // The free function scans for the one call and agrees.
        auto again = targetdb::source::FindStartTag(text, site.line, site.column, nullptr);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(tag->begin, again->begin);
    }
    // In the NestedEntities case the parser reports six elements: a, then o, i and i from &o;,
    // then b, then i from &i;. Only a and b are written in the text, so the scan must hold two.
    EXPECT_EQ(written, file.elements().size());
    EXPECT_EQ("", fuzzharness::CheckSourceScan(text));
}

// Some literals are split where the next character is a letter from a to f, such as the name after
// DOCTYPE or the word ANY: a hex escape takes in every hex digit that follows, so joining the
// pieces would change the bytes. The cases for 1.0 and 1.1 are kept apart because XML 1.1 adds NEL
// (C2 85) and the line separator (E2 80 A8) to the line ends.
const SiteCase kSiteCases[] = {
    {"TabsAndLineFeeds", "<a>\n\t<b/>\t<c x='1'\t/>\n</a>"},
    {"Crlf", "<a>\r\n  <b/>\r\n  <c\r\n  x=\"1\"/>\r\n</a>\r\n"},
    {"LoneCarriageReturns", "<a>\r<b/>\r\r<c/>\r\n\r<d/></a>"},
    {"ByteOrderMark", "\xEF\xBB\xBF<a><b/></a>"},
    {"MultiByteCharacters",
     "<a t='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'><b u='\xF0\x9F\x98\x80\xF0\x9F\x98\x80'/>"
     "\xF0\x9F\x98\x80<c/>\xE2\x82\xAC<d/></a>"},
    {"MultiLineStartTags", "<a\n  x=\"1\"\n  y='2'\n>\n<b\r\n/><c\n\n></c></a>"},
    {"GreaterThanInValues", "<a x='>' y=\"a>b\"><b z='/>'/><c q='\"' r=\"'\"/></a>"},
    {"CommentsPisAndCdataHoldingTags",
     "<?xml version=\"1.0\"?>\n<!-- <x> -->\n<?pi <y>?>\n<a><!-- <b/> --><![CDATA[<c/> ]]]]>"
     "<?p <d/> ?><e/><!----><f/></a>\n<!-- after -->\n<?after?>"},
    {"DoctypeWithInternalSubset",
     "<!DOCTYPE a [\n  <!ELEMENT a ANY>\n  <!ATTLIST a x CDATA \"]>\">\n  <!-- ]> -->\n"
     "  <?pi ]> ?>\n  <!ENTITY e \"<b x='1'>]></b>\">\n  <!ENTITY % p \"<!ENTITY f 'x'>\">\n"
     "]>\n<a>&e;<c/>&e;</a>"},
    {"DoctypeWithExternalId", "<!DOCTYPE a SYSTEM \"x>.dtd\" [<!ENTITY x 'y'>]>\n<a/>"},
    {"NestedEntities",
     "<!DOCTYPE a [<!ENTITY i \"<i/>\"><!ENTITY o \"<o>&i;</o>&i;\">]><a>&o;<b/>&i;</a>"},
    {"ReferencesInValuesAndText",
     "<!DOCTYPE a [<!ENTITY v \"1\">]><a x='&#x3C;&amp;&v;'>&lt;<b y=\"&v;\"/>&#60;</a>"},
    {"Xml11LineEnds",
     "<?xml version=\"1.1\"?>\n<a>\xC2\x85<b/>\xE2\x80\xA8<c/>\r\xC2\x85<d\xC2\x85x='1'/>"
     "\r\xE2\x80\xA8<e/></a>"},
    {"Xml10KeepsNelAndLineSeparatorInTheLine",
     "<?xml version='1.0'?>\n<a>\xC2\x85<b/>\xE2\x80\xA8<c/>\r\xC2\x85<d/></a>"},
    {"Xml10NelAndLineSeparatorOutsideCharacterData",
     "<?xml version='1.0'?><!DOCTYPE a [<!--\xE2\x80\xA8--><!ENTITY e 'x\xC2\x85'>"
     "<?p \xE2\x80\xA8?>]><a x='\xE2\x80\xA8' y='\xC2\x85\xC2\x85'><b/><!--\xE2\x80\xA8--><c/>"
     "<?p \xC2\x85?><d/><![CDATA[\xE2\x80\xA8]]><e/>]\xE2\x80\xA8<f/>]]\xC2\x85<g/>"
     "]x\xE2\x80\xA8<h/>]\xE2\x80\xA8\xE2\x80\xA8<i/></a>"},
    {"Xml11LineSeparatorInProcessingInstructions",
     "<?xml version=\"1.1\"?><!DOCTYPE a [<!--\xE2\x80\xA8--><?p \xE2\x80\xA8?><?q \xC2\x85?>]>"
     "<a><?p \xE2\x80\xA8\xE2\x80\xA8?><b/><?p \r\xC2\x85?><c/><?p \r\xE2\x80\xA8?><d/>"
     "]\xE2\x80\xA8<e/><x y='\xE2\x80\xA8'/><![CDATA[\xC2\x85]]><f/></a>"},
    {"Xml11LineSeparatorAsWhiteSpaceInMarkup",
     "<?xml version=\"1.1\"?>\xE2\x80\xA8<!DOCTYPE\xE2\x80\xA8"
     "a\xE2\x80\xA8[\xE2\x80\xA8"
     "<!ELEMENT\xE2\x80\xA8"
     "a\xE2\x80\xA8"
     "ANY><!ENTITY e 'x\xE2\x80\xA8'>]\xE2\x80\xA8>"
     "<a><c\xE2\x80\xA8x\xE2\x80\xA8=\xE2\x80\xA8'1\xE2\x80\xA8'\xE2\x80\xA8/><d></d\xE2\x80\xA8>"
     "<?p x\xE2\x80\xA8?><?p \xE2\x80\xA8\xE2\x80\xA8y\xE2\x80\xA8?><e/></a>"},
    {"XmlDeclarationWithMarkupInAValue", "<?xml version=\"1.?>\"?><a><b/></a>"},
    {"QualifiedNames", "<p:a xmlns:p='u'><p:b.c-d p:x='1'/><_e/></p:a>"},
    {"SpaceInEndTags", "<a><b></b  ><c></c\n></a  >"},
};

// The generator takes the test name from the case, so a failure shows the name of the text instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Fixtures, ParserSites, ::testing::ValuesIn(kSiteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sites worked out by hand, so that the scanner and the parser cannot agree
// on a wrong count: a tab is one column, a character outside the BMP two,
// a byte-order mark none.
TEST(FindStartTag, ColumnsCountAsTheParserCounts) {
    struct Row {
        const char* text;
        // The site is one past the '>' of the start tag, with lines and columns counted from 1.
        std::uint32_t line, column;
        const char* name;
        const char* attr; // an attribute and its value as written
        const char* value;
    };
    // In the first row the tab is column 1 and the tag fills columns 2 to 11, so the site is
    // column 12; the '>' inside the value does not end the tag. In the second, <a> takes 3
    // columns, the character outside the BMP 2 and <b/> 4, which makes the site column 10. The
    // last row also gives 10, since its two characters take one column each although they are two
    // and three bytes long.
    const Row rows[] = {
        {"<a>\n\t<b x='>'/></a>", 2, 12, "b", "x", ">"},
        {"<a>\xF0\x9F\x98\x80<b/></a>", 1, 10, "b", "x", "<none>"},
        {"\xEF\xBB\xBF<a v=\"1\">\r\n</a>", 1, 10, "a", "v", "1"},
        {"<a>\r\n<b\r\n  c='&amp;'\r\n/></a>", 4, 3, "b", "c", "&amp;"},
        {"<a>\xC3\xA9\xE2\x82\xAC<b/></a>", 1, 10, "b", "x", "<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string why;
        auto tag = targetdb::source::FindStartTag(row.text, row.line, row.column, &why);
        ASSERT_TRUE(tag.has_value()) << why;
        EXPECT_EQ(row.name, tag->name);
        EXPECT_EQ(row.value, AttrValue(row.text, *tag, row.attr));
    }
}

// A refusal must also tell its cause, as each row checks a part of the reason.
TEST(FindStartTag, RefusesSitesWhereNoStartTagEnds) {
    struct Row {
        const char* name;
        const char* text;
        std::uint32_t line, column;
        const char* reason; // a part of the reason given
    };
    const Row rows[] = {
        {"entity reference", "<!DOCTYPE a [<!ENTITY e '<x/>'>]><a>&e;</a>", 1, 40,
         "written by an entity reference"},
        {"inside the prolog", "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a/>", 2, 13,
         "before the root element"},
        {"one column off", "<a><b/></a>", 1, 7, "no start tag ends at line 1, column 7"},
        {"after an end tag", "<a><b></b></a>", 1, 11, "no start tag ends at line 1, column 11"},
        {"past the last line", "<a/>\n", 3, 1, "the file has no line 3, column 1"},
        {"past the end of a line", "<a>\n</a>", 1, 9, "the file has no line 1, column 9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string why;
        EXPECT_FALSE(targetdb::source::FindStartTag(row.text, row.line, row.column, &why));
        EXPECT_NE(std::string::npos, why.find(row.reason)) << why;
    }
}

TEST(FindAttr, FindsOnlyAttributesWrittenInTheTag) {
    // The start tag is 25 characters long, so its site is column 26.
    std::string text = "<a x='1' p:y=\"2\" xy='3'/>";
    auto tag = targetdb::source::FindStartTag(text, 1, 26, nullptr);
    ASSERT_TRUE(tag.has_value());
    ASSERT_EQ(3u, tag->attrs.size());
    EXPECT_EQ("1", AttrValue(text, *tag, "x"));
    EXPECT_EQ("2", AttrValue(text, *tag, "p:y"));
    EXPECT_EQ("3", AttrValue(text, *tag, "xy"));
    // Names are compared whole and with their prefix: "y" matches neither p:y nor xy. The
    // element's own name is not an attribute either, as the next check shows.
    EXPECT_EQ(nullptr, FindAttr(text, *tag, "y"));
    EXPECT_EQ(nullptr, FindAttr(text, *tag, "a"));
    // The quote character is kept for each attribute, since one tag may mix both kinds.
    EXPECT_EQ('\'', FindAttr(text, *tag, "x")->quote);
    EXPECT_EQ('"', FindAttr(text, *tag, "p:y")->quote);
}

TEST(RequireAttr, NamesTheTagAndTheAttributeItDoesNotWrite) {
    // The document type gives b a default for d, so a parser would report that attribute although
    // the tag does not write it. There is no text for it to edit, and the lookup has to refuse it.
    std::string text = "<!DOCTYPE a [<!ATTLIST b d CDATA 'x'>]>\n<a>\n  <b c='1'/></a>";
    auto tag = targetdb::source::FindStartTag(text, 3, 13, nullptr);
    ASSERT_TRUE(tag.has_value());
    std::string why;
    const auto* c = targetdb::source::RequireAttr(text, *tag, "c", &why);
    ASSERT_NE(nullptr, c);
    // Success leaves the reason untouched.
    EXPECT_EQ("", why);
    EXPECT_EQ(nullptr, targetdb::source::RequireAttr(text, *tag, "d", &why));
    // The message gives the column where the tag begins, 3, whereas the lookup above used the site
    // after its end, 13.
    EXPECT_NE(std::string::npos,
              why.find("the start tag <b> at line 3, column 3 does not write the attribute \"d\""))
        << why;
}

// --- Element ends ------------------------------------------------------------------------------

TEST(ElementEnd, SkipsWhatLooksLikeTagsAndNestedElements) {
    // Each element named "t" ends right before the marker "|".
    const char* texts[] = {
        "<r><t><!-- </t> --><?p </t>?><![CDATA[</t>]]><t>x</t><u><t/></u></t>|</r>",
        "<r><t x=\"/>'/>\"/>|</r>",
        "<r><t></t\n  >|<t/></r>",
        "<!DOCTYPE r [<!ENTITY e '</t>'>]><r><t>x</t>|</r>",
    };
    for (std::string text : texts) {
        SCOPED_TRACE(text);
        ScannedFile file(text);
        ASSERT_TRUE(file.ok()) << file.error();
        // The first "<t" is the outer element in each text; the closing tag inside the entity
        // value starts with "</t" and does not match.
        std::size_t t = text.find("<t");
        const auto* element = file.ElementAt(t);
        ASSERT_NE(nullptr, element);
        std::string why;
        auto end = file.ElementEnd(file.TagOf(*element), &why);
        ASSERT_TRUE(end.has_value()) << why;
        // The marker is ordinary character data inside r, so the text stays well formed and the
        // marker's offset is exactly one past the element's last '>'.
        EXPECT_EQ(text.find('|'), *end);
        // The free function works from the text alone and must agree with the scan already made.
        EXPECT_EQ(end, targetdb::source::ElementEnd(text, file.TagOf(*element), nullptr));
    }
}

TEST(ElementEnd, RefusesATagNotOfTheFile) {
    std::string text = "<r><t/></r>";
    // The <t/> of the text starts at offset 3, so neither 1 nor 4 is the start of a tag. A tag
    // made up by the caller or taken from another text has to be refused, not measured from a
    // wrong place.
    StartTag made{1, 4, true, "t", {}};
    std::string why;
    EXPECT_FALSE(targetdb::source::ElementEnd(text, made, &why));
    EXPECT_NE(std::string::npos, why.find("no start tag")) << why;
}

// --- Texts the scanner cannot read ---------------------------------------------------------

TEST(ScannedFile, RefusesWhatIsNotAWellFormedDocument) {
    struct Row {
        const char* name;
        const char* text;
        const char* reason;
    };
    // Several rows start with a complete <a> and break only later, so a scan that stopped at the
    // first good tag would miss the fault. Where a row's reason holds a line and column, they are
    // those of the construct left open: the unclosed comment after <a> starts at column 4, and the
    // unclosed <a> at column 1.
    const Row rows[] = {
        {"empty", "", "no root element"},
        {"only a comment", "<!-- x -->", "no root element"},
        {"comment not closed", "<a><!-- x </a>",
         "a comment that is not closed at line 1, column 4"},
        {"processing instruction not closed", "<a><?p </a>", "processing instruction"},
        {"CDATA not closed", "<a><![CDATA[ </a>", "CDATA section that is not closed"},
        {"CDATA outside the root", "<![CDATA[x]]><a/>", "CDATA section outside"},
        {"end tag mismatch", "<a><b></a></b>", "does not match"},
        {"element not closed", "<a>\n<b>\n</b>", "not closed at line 1, column 1"},
        {"end tag without start", "<a/></a>", "without a start tag"},
        {"text before the root", "x<a/>", "character data outside the root element"},
        {"text after the root", "<a/>\nx", "character data outside the root element at line 2"},
        {"second root", "<a/><b/>", "a second root element"},
        {"doctype not closed", "<!DOCTYPE a [<!ELEMENT a ANY>", "document type declaration"},
        {"doctype quote not closed", "<!DOCTYPE a SYSTEM \"x><a/>", "document type declaration"},
        {"doctype in content", "<a><!DOCTYPE a></a>", "after the prolog"},
        {"unquoted value", "<a x=1/>", "without quotes"},
        {"attribute without value", "<a x/>", "without '='"},
        {"less-than in a value", "<a x='<'/>", "'<' in an attribute value"},
        {"no space between attributes", "<a x='1'y='2'/>", "unexpected character"},
        {"start tag not closed", "<a x='1'", "not closed"},
        {"bare less-than", "<a>< b</a>", "starts no tag"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScannedFile file(row.text);
        EXPECT_FALSE(file.ok());
        EXPECT_NE(std::string::npos, file.error().find(row.reason)) << file.error();
        std::string why;
        EXPECT_FALSE(file.FindStartTag(1, 4, &why));
        EXPECT_NE(std::string::npos, why.find("cannot be read as XML")) << why;
        // The shared check accepts a refused text, so being unreadable does not break the rules it
        // tests.
        EXPECT_EQ("", fuzzharness::CheckSourceScan(row.text));
    }
}

// --- Encodings -------------------------------------------------------------------------------

TEST(EditableEncoding, AcceptsUtf8AndAsciiAndNamesAnyOther) {
    struct Row {
        const char* name;
        // A std::string rather than a plain pointer, because several rows hold NUL bytes. Those
        // rows need the s suffix as well, or the text would end at its first NUL.
        std::string text;
        const char* refusal; // nullptr when editable, else a part of the reason
    };
    using namespace std::string_literals;
    // The UTF-32 little-endian mark begins with the two bytes of the UTF-16 one, so the longer
    // mark has to be told apart first. Byte positions in the reasons count from 0: "<a v='" is six
    // bytes, so a bad first byte of the value is byte 6. The row of every length holds the lowest
    // and highest character of each UTF-8 length and the neighbours of the surrogate range; the
    // refused rows lie just outside these limits.
    const Row rows[] = {
        {"no declaration", "<a/>", nullptr},
        {"UTF-8 mark", "\xEF\xBB\xBF<a/>", nullptr},
        {"declared UTF-8", "<?xml version='1.0' encoding='UTF-8'?><a/>", nullptr},
        {"declared utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", nullptr},
        {"declared US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?><a/>", nullptr},
        {"declaration without encoding", "<?xml version='1.0' standalone='yes'?><a/>", nullptr},
        {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
         "names the encoding ISO-8859-1"},
        {"declared UTF-16 after a UTF-8 mark",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?><a/>", "names the encoding UTF-16"},
        {"declared Shift_JIS", "<?xml version = '1.0' encoding = \"Shift_JIS\" ?><a/>",
         "Shift_JIS"},
        {"UTF-16LE mark", "\xFF\xFE<\0a\0/\0>\0"s, "UTF-16 (little-endian byte-order mark)"},
        {"UTF-16BE mark", "\xFE\xFF\0<\0a\0/\0>"s, "UTF-16 (big-endian byte-order mark)"},
        {"UTF-16LE without mark", "<\0?\0x\0m\0l\0"s, "UTF-16 (little-endian, no byte-order"},
        {"UTF-16BE without mark", "\0<\0?\0x\0m\0l"s, "UTF-16 (big-endian, no byte-order"},
        {"UTF-32LE mark", "\xFF\xFE\0\0<\0\0\0"s, "UTF-32 (little-endian byte-order mark)"},
        {"UTF-32BE mark", "\0\0\xFE\xFF\0\0\0<"s, "UTF-32 (big-endian byte-order mark)"},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93", "EBCDIC"},
        {"UTF-8 of every length",
         "<a v='\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF"
         "\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF'/>",
         nullptr},
        {"Latin-1 byte without a declaration", "<a v='\xE9'/>", "byte 6 starts no UTF-8"},
        {"cut sequence at the end", "<a/>\xCD", "byte 4 starts no UTF-8"},
        {"overlong form", "<a v='\xC0\xBC'/>", "byte 6 starts no UTF-8"},
        {"surrogate", "<a v='\xED\xA0\x80'/>", "byte 6 starts no UTF-8"},
        {"past U+10FFFF", "<a v='\xF4\x90\x80\x80'/>", "byte 6 starts no UTF-8"},
        {"continuation byte alone", "<a v='\x80'/>", "byte 6 starts no UTF-8"},
        {"NUL bytes after the root", "<a/>\0\0"s, "a NUL byte at byte 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string why;
        bool editable = EditableEncoding(row.text, &why);
        if (row.refusal == nullptr) {
            EXPECT_TRUE(editable) << why;
        } else {
            EXPECT_FALSE(editable);
            EXPECT_NE(std::string::npos, why.find(row.refusal)) << why;
            // Whatever the cause, a refusal also tells which encodings are accepted.
            EXPECT_NE(std::string::npos, why.find("only UTF-8 and ASCII")) << why;
        }
    }
}

TEST(ReadFacts, TellsTheMarkTheVersionAndTheLineEnds) {
    struct Row {
        const char* name;
        const char* text;
        std::size_t bomSize;
        bool xml11;
        const char* encoding;
        // The line end the text uses first, or a line feed when it has none.
        const char* lineEnd;
        bool finalNewline;
    };
    // In "first line end counts" a CRLF comes before a lone line feed, and CRLF is the answer. The
    // facts of the declaration need a complete one at the start of the text: an unclosed one
    // leaves xml11 false although it says 1.1, and one after the root is ignored. A "?>" inside a
    // quoted value does not close it, so the encoding there reads as "x?>".
    const Row rows[] = {
        {"bare", "<a/>", 0, false, "", "\n", false},
        {"LF", "<a>\n</a>\n", 0, false, "", "\n", true},
        {"CRLF", "<?xml version='1.0'?>\r\n<a/>\r\n", 0, false, "", "\r\n", true},
        {"CR", "<a>\r</a>\r", 0, false, "", "\r", true},
        {"first line end counts", "<a>\r\n\n</a>", 0, false, "", "\r\n", false},
        {"BOM and 1.1", "\xEF\xBB\xBF<?xml version=\"1.1\" encoding='UTF-8'?>\n<a/>", 3, true,
         "UTF-8", "\n", false},
        {"1.1 in single quotes with spaces", "<?xml version = '1.1' ?><a/>", 0, true, "", "\n",
         false},
        {"a processing instruction named xml-like", "<?xml-stylesheet version='1.1'?><a/>", 0,
         false, "", "\n", false},
        {"end of the declaration inside a value", "<?xml version='1.1' encoding=\"x?>\"?><a/>", 0,
         true, "x?>", "\n", false},
        {"declaration not closed", "<?xml version='1.1'", 0, false, "", "\n", false},
        {"version of a later processing instruction", "<a/><?xml version='1.1'?>", 0, false, "",
         "\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        targetdb::source::TextFacts facts = targetdb::source::ReadFacts(row.text);
        EXPECT_EQ(row.bomSize, facts.bomSize);
        EXPECT_EQ(row.xml11, facts.xml11);
        EXPECT_EQ(row.encoding, facts.encoding);
        EXPECT_EQ(row.lineEnd, facts.lineEnd);
        // A lone carriage return at the end counts as a final newline too.
        EXPECT_EQ(row.finalNewline, facts.finalNewline);
    }
}

// --- One scan, many lookups --------------------------------------------------------------------

// A file of 100,000 elements on one line: the scan reads it once and every
// element is then found by its site (a lookup that rescanned or walked the
// line would take minutes here).
TEST(ScannedFile, FindsEveryElementOfALargeFileAfterOneScan) {
    constexpr int kCount = 100000;
    std::string text = "<r>";
    std::vector<std::uint32_t> columns;
    for (int i = 0; i < kCount; ++i) {
        text += "<e i='" + std::to_string(i) + "'/>";
        // The text is ASCII on one line, so the byte count plus one is the column after the tag.
        // The first element makes the text 3 + 10 = 13 bytes long, and its site is column 14.
        columns.push_back(static_cast<std::uint32_t>(text.size() + 1));
    }
    text += "</r>";
    // The time covers the scan and the lookups together. It is only printed and no limit is
    // checked, so a slow machine does not fail the test.
    auto start = std::chrono::steady_clock::now();
    ScannedFile file(text);
    ASSERT_TRUE(file.ok()) << file.error();
    for (int i = 0; i < kCount; ++i) {
        auto tag = file.FindStartTag(1, columns[static_cast<std::size_t>(i)], nullptr);
        ASSERT_TRUE(tag.has_value()) << i;
        // The value proves that the lookup gave the element of this site and not a neighbour, as
        // all of them share one name.
        ASSERT_EQ(std::to_string(i), AttrValue(text, *tag, "i"));
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ measure  ] %d elements, %zu bytes: one scan and %d lookups in %.3f s\n", kCount,
                text.size(), kCount, seconds);
}

} // namespace
