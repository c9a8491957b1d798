// What SaveFile writes for a tree without includes: the declaration, the
// layout of elements and attributes for both forms and any indent step, the
// escaping of values, and which part of the tree is written.
#include <unistd.h>

#include <string>
#include <vector>

#include "EditSupport.h"

namespace edittest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Body expected, after the declaration, when edit/example.xml is saved with indent 2 in the
// compact form. The title is held in the tree with a plain ampersand and escaped on writing.
// AttributeValuesAreEscaped searches this text for the cpu element, so a change to that line must
// be made there too.
const char* const kExampleCompact = "<board id=\"b1\" title=\"A&amp;B\">\n"
                                    "  <cpu id=\"c0\"/>\n"
                                    "  <regs>\n"
                                    "    <reg id=\"r0\"/>\n"
                                    "  </regs>\n"
                                    "</board>\n";

using SaveTest = DatabaseTest;

// The indent is the number of spaces per depth, and 0 still leaves each element on a line of its
// own. In the form that is not compact, attributes go one to a line, one step deeper than their
// element: with indent 2, reg at depth 2 starts after 4 spaces and its id after 6.
TEST_F(SaveTest, WorkedExampleInBothFormsAndSeveralIndentSteps) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    struct Case {
        std::uint32_t indent;
        bool compact;
        std::string body;
    };
    const Case cases[] = {
        {2, true, kExampleCompact},
        {2, false,
         "<board\n"
         "  id = \"b1\"\n"
         "  title = \"A&amp;B\">\n"
         "  <cpu\n"
         "    id = \"c0\"/>\n"
         "  <regs>\n"
         "    <reg\n"
         "      id = \"r0\"/>\n"
         "  </regs>\n"
         "</board>\n"},
        {0, true,
         "<board id=\"b1\" title=\"A&amp;B\">\n"
         "<cpu id=\"c0\"/>\n"
         "<regs>\n"
         "<reg id=\"r0\"/>\n"
         "</regs>\n"
         "</board>\n"},
        {0, false,
         "<board\n"
         "id = \"b1\"\n"
         "title = \"A&amp;B\">\n"
         "<cpu\n"
         "id = \"c0\"/>\n"
         "<regs>\n"
         "<reg\n"
         "id = \"r0\"/>\n"
         "</regs>\n"
         "</board>\n"},
        {3, true,
         "<board id=\"b1\" title=\"A&amp;B\">\n"
         "   <cpu id=\"c0\"/>\n"
         "   <regs>\n"
         "      <reg id=\"r0\"/>\n"
         "   </regs>\n"
         "</board>\n"},
    };
    // One parse serves all ten saves, so a save that altered the tree would show up as a mismatch
    // in a later round.
    for (const Case& c : cases) {
        for (bool keepIncludes : {false, true}) {
            SCOPED_TRACE("indent " + std::to_string(c.indent) +
                         (c.compact ? ", compact" : ", not compact") +
                         (keepIncludes ? ", keeping includes" : ""));
            // Without includes, keeping them changes nothing.
            EXPECT_EQ(kDeclaration + c.body, SaveText(c.indent, c.compact, keepIncludes));
        }
    }
}

// The input is on one line, so the line breaks expected here come from the writer. The character
// data in box does not reach the output, and without attributes both forms give the same text.
TEST_F(SaveTest, ElementsWithoutAttributesOrChildren) {
    const std::string file = dir + "/plain.xml";
    WriteFile(file, "<top><empty/><box>text<inner/></box></top>\n");
    ASSERT_EQ(0, db->ParseFile(file.c_str(), false));
    const std::string body = "<top>\n"
                             "  <empty/>\n"
                             "  <box>\n"
                             "    <inner/>\n"
                             "  </box>\n"
                             "</top>\n";
    EXPECT_EQ(kDeclaration + body, SaveText(2, true, false));
    EXPECT_EQ(kDeclaration + body, SaveText(2, false, false));
}

TEST_F(SaveTest, AttributeValuesAreEscaped) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    DBNode* cpu = Root()->GetFirstChild()->FindChild("cpu", "c0");
    ASSERT_NE(Null(), cpu);
    struct Case {
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {"&\"'<>", "&amp;&quot;&apos;&lt;&gt;"},
        {"&amp;", "&amp;amp;"}, // nine characters: entities are not recognised
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"&lt;&gt;", "&amp;lt;&amp;gt;"},
        {"''\"\"", "&apos;&apos;&quot;&quot;"},
        {"plain", "plain"},
        {"", ""},
    };
    // Setting v again replaces the value of the round before, so each expected text holds a single
    // v. An empty value is still written, as v="".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value ") + c.value);
        db->SetAttribute(cpu, "v", c.value);
        std::string expected = kExampleCompact;
        // 14 is the length of the searched cpu element, so the two must change together. For
        // a<b>&c the element becomes <cpu id="c0" v="a&lt;b&gt;&amp;c"/>.
        expected.replace(expected.find("<cpu id=\"c0\"/>"), 14,
                         std::string("<cpu id=\"c0\" v=\"") + c.written + "\"/>");
        EXPECT_EQ(kDeclaration + expected, SaveText(2, true, false));
    }
}

TEST_F(SaveTest, TagsAndAttributeNamesAreWrittenAsStored) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    DBNode* board = Root()->GetFirstChild();
    // Names XML allows beyond letters: digits, "-", "." and "_" after the
    // start, letters of other scripts, and the reserved prefix "xml".
    db->SetAttribute(board->FindChild("cpu", "c0"), "a-b.c_1", "1");
    db->SetAttribute(board->FindChild("cpu", "c0"), "xml:lang", "en");
    // The third argument becomes the id, which is escaped like other values, while the UTF-8 bytes
    // of the tag are written unchanged. The new node follows the existing children.
    db->AddNode(board, "_t\xc3\xa9\xe6\x97\xa5", "q\"");
    EXPECT_EQ(std::string(kDeclaration) + "<board id=\"b1\" title=\"A&amp;B\">\n" +
                  "  <cpu id=\"c0\" a-b.c_1=\"1\" xml:lang=\"en\"/>\n" + "  <regs>\n" +
                  "    <reg id=\"r0\"/>\n" + "  </regs>\n" +
                  "  <_t\xc3\xa9\xe6\x97\xa5 id=\"q&quot;\"/>\n" + "</board>\n",
              SaveText(2, true, false));
}

TEST_F(SaveTest, OnlyTheFirstChildOfTheRootIsSaved) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    DBNode* second = db->AddNode(Root(), "extra", "e");
    ASSERT_NE(Null(), second);
    // Shows that the extra node really is a second child of the root; otherwise its absence from
    // the output would prove nothing.
    EXPECT_EQ(second, Root()->GetFirstChild()->GetNextSibling());
    for (bool keepIncludes : {false, true}) {
        SCOPED_TRACE(keepIncludes ? "keeping includes" : "expanded");
        EXPECT_EQ(kDeclaration + std::string(kExampleCompact), SaveText(2, true, keepIncludes));
    }
}

TEST_F(SaveTest, SavingReplacesTheFileAndLeavesNothingElse) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    // The old content is longer than the new text, so overwriting without truncating would leave a
    // tail of x characters. The second save then replaces the output of the first.
    WriteFile(OutPath(), std::string(5000, 'x'));
    const std::string expected = kDeclaration + std::string(kExampleCompact);
    EXPECT_EQ(expected, SaveText(2, true, false));
    EXPECT_EQ(expected, SaveText(2, true, false));
    EXPECT_EQ(std::vector<std::string>{"out.xml"}, ListDir(dir));
}

TEST_F(SaveTest, ARelativeNameIsTakenFromTheCurrentDirectory) {
    ASSERT_EQ(0, Parse("edit/example.xml"));
    const std::string before = testsupport::CurrentDir();
    ASSERT_EQ(0, chdir(dir.c_str()));
    // The working directory belongs to the whole process, so the result is only stored here and
    // checked once the old directory is restored.
    const std::int32_t result = db->SaveFile("relative.xml", 2, true, false);
    ASSERT_EQ(0, chdir(before.c_str()));
    EXPECT_EQ(0, result);
    EXPECT_EQ(kDeclaration + std::string(kExampleCompact), ReadFile(dir + "/relative.xml"));
}

} // namespace
} // namespace edittest
