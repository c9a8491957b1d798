// Saving a database split over several files: expanded, it equals its flat
// twin; keeping the includes, it writes the loaded file's own elements and,
// of the included content, only the way to what was edited.
#include <string>

#include "EditSupport.h"

namespace edittest {
namespace {

using testsupport::ReadFile;

// board.xml includes parts/cpu.xml, which includes parts/regs.xml, and
// instances uart.xml twice.
const char* const kSplit = "golden/split/board.xml";
// The same content written as one file. An expanded save of the split database must reproduce it
// byte for byte.
const char* const kFlat = "golden/flat.xml";

// The include and instance elements keep their own attributes, but nothing from the files they
// name appears. The declaration is not part of this text, so the comparison puts it in front.
const char* const kKeptWithoutEdits =
    "<board id=\"eval1\" title=\"Eval &amp; Test\" vendor=\"Acme\">\n"
    "  <include href=\"parts/cpu.xml\" id=\"c0\"/>\n"
    "  <instance href=\"uart.xml\" id=\"uart0\" base=\"0x40001000\"/>\n"
    "  <instance href=\"uart.xml\" id=\"uart1\" base=\"0x40002000\"/>\n"
    "  <memory id=\"sram\" size=\"0x10000\" access=\"rw\"/>\n"
    "</board>\n";

// Replaces the last occurrence of `from` in `text`.
void ReplaceLast(std::string& text, const std::string& from, const std::string& to) {
    // The assertion needs a void function and only leaves this helper. When the text is missing
    // the caller carries on with the string unchanged, and its comparison fails too.
    size_t pos = text.rfind(from);
    ASSERT_NE(std::string::npos, pos) << from;
    text.replace(pos, from.size(), to);
}

// Loads the split database afresh for each test, because edits and the marks made by saves stay in
// the tree.
class IncludeSaveTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_EQ(0, Parse(kSplit));
    }

    // Edits two files deep (regs.xml), in an instanced file and in the loaded
    // file itself.
    void Edit() {
        // The path starts at regs, not at the top element, so a lookup path may begin at an inner
        // node.
        DBNode* r1 = db->FindNodeByPath("regs:core/reg:r1");
        ASSERT_NE(Null(), r1);
        ASSERT_NE(NullAttr(), db->SetAttribute(r1, "offset", "0x08"));
        // r2 is created by the edit, so unlike its siblings it comes from no file.
        ASSERT_NE(Null(), db->AddNode(r1->GetParent(), "reg", "r2"));
        DBNode* status = db->FindNodeByPath("uart:uart1/reg:status");
        ASSERT_NE(Null(), status);
        // Only uart1 is edited. uart0 comes from the same uart.xml and stays as it was, which
        // later shows that each instance has nodes and marks of its own.
        ASSERT_NE(NullAttr(), db->SetAttribute(status, "reset", "0x00"));
        DBNode* memory = db->FindNodeByPath("board:eval1/memory:sram");
        ASSERT_NE(Null(), memory);
        ASSERT_NE(NullAttr(), db->SetAttribute(memory, "size", "0x20000"));
    }
};

TEST_F(IncludeSaveTest, ExpandedSplitDatabaseEqualsItsFlatTwin) {
    EXPECT_EQ(ReadFile(DataPath(kFlat)), SaveText(2, true, false));
}

TEST_F(IncludeSaveTest, FlatTwinLoadsAsTheSameTree) {
    // The include and instance nodes are the only nodes the flat twin lacks.
    const std::string split = Outline(db, Root(), true);
    // Makes sure the outline holds content from two includes down before it is used as the
    // reference; two empty outlines would also be equal. The six spaces are two for each of board,
    // cpu and regs.
    ASSERT_NE(std::string::npos, split.find("      reg id=\"r1\" offset=\"0x04\"\n")) << split;
    db->Reset();
    ASSERT_EQ(0, Parse(kFlat));
    // The outline is a string, so it outlives the reset that dropped the split tree.
    EXPECT_EQ(split, Outline(db));
    EXPECT_EQ(ReadFile(DataPath(kFlat)), SaveText(2, true, false));
}

TEST_F(IncludeSaveTest, KeepingIncludesWithoutEditsWritesNoIncludedContent) {
    EXPECT_EQ(kDeclaration + std::string(kKeptWithoutEdits), SaveText(2, true, true));
    // The dump is taken after a save that keeps includes, so it shows that such a save marks
    // nothing when no node was edited.
    EXPECT_EQ(std::string::npos, Dump(Root(), 0).find("<save-root>")) << "nothing is marked";
}

TEST_F(IncludeSaveTest, KeepingIncludesWritesTheChainToEachEdit) {
    // The assertions inside Edit only return from Edit, so this wrapper is what stops the test
    // when one of the edits failed.
    ASSERT_NO_FATAL_FAILURE(Edit());
    EXPECT_EQ(std::string::npos, Dump(Root(), 0).find("<save-root>"))
        << "marks are made by a save that keeps includes";
    // Included nodes on the way carry their "id" and modified attributes only;
    // the added reg came from no file and the loaded file's nodes are whole.
    const std::string kept = "<board id=\"eval1\" title=\"Eval &amp; Test\" vendor=\"Acme\">\n"
                             "  <include href=\"parts/cpu.xml\" id=\"c0\"/>\n"
                             "  <cpu id=\"c0\">\n"
                             "    <regs id=\"core\">\n"
                             "      <reg id=\"r1\" offset=\"0x08\"/>\n"
                             "      <reg id=\"r2\"/>\n"
                             "    </regs>\n"
                             "  </cpu>\n"
                             "  <instance href=\"uart.xml\" id=\"uart0\" base=\"0x40001000\"/>\n"
                             "  <instance href=\"uart.xml\" id=\"uart1\" base=\"0x40002000\"/>\n"
                             "  <uart id=\"uart1\">\n"
                             "    <reg id=\"status\" reset=\"0x00\"/>\n"
                             "  </uart>\n"
                             "  <memory id=\"sram\" size=\"0x20000\" access=\"rw\"/>\n"
                             "</board>\n";
    EXPECT_EQ(kDeclaration + kept, SaveText(2, true, true));
    // The first save has left its marks in the tree by now. Writing the same text again shows that
    // neither those marks nor the edits are used up or added to by saving.
    EXPECT_EQ(kDeclaration + kept, SaveText(2, true, true)) << "a save keeps the edits";

    // The loose form writes the same elements with each attribute on its own line, one step deeper
    // than its element: reg stands at six spaces and its id at eight.
    const std::string keptLoose = "<board\n"
                                  "  id = \"eval1\"\n"
                                  "  title = \"Eval &amp; Test\"\n"
                                  "  vendor = \"Acme\">\n"
                                  "  <include\n"
                                  "    href = \"parts/cpu.xml\"\n"
                                  "    id = \"c0\"/>\n"
                                  "  <cpu\n"
                                  "    id = \"c0\">\n"
                                  "    <regs\n"
                                  "      id = \"core\">\n"
                                  "      <reg\n"
                                  "        id = \"r1\"\n"
                                  "        offset = \"0x08\"/>\n"
                                  "      <reg\n"
                                  "        id = \"r2\"/>\n"
                                  "    </regs>\n"
                                  "  </cpu>\n"
                                  "  <instance\n"
                                  "    href = \"uart.xml\"\n"
                                  "    id = \"uart0\"\n"
                                  "    base = \"0x40001000\"/>\n"
                                  "  <instance\n"
                                  "    href = \"uart.xml\"\n"
                                  "    id = \"uart1\"\n"
                                  "    base = \"0x40002000\"/>\n"
                                  "  <uart\n"
                                  "    id = \"uart1\">\n"
                                  "    <reg\n"
                                  "      id = \"status\"\n"
                                  "      reset = \"0x00\"/>\n"
                                  "  </uart>\n"
                                  "  <memory\n"
                                  "    id = \"sram\"\n"
                                  "    size = \"0x20000\"\n"
                                  "    access = \"rw\"/>\n"
                                  "</board>\n";
    EXPECT_EQ(kDeclaration + keptLoose, SaveText(2, false, true));

    // The two marks differ: regs is only on the way to an edit and gets the save mark alone, r1
    // and r2 were edited and get both, and r0 gets neither, which is why the saves above leave it
    // out. The href of regs is in the tree, but those saves skip it because it is neither the id
    // nor modified.
    const std::string regsDump = "Tag: regs <save-root>\n"
                                 "    id = core\n"
                                 "    href = regs.xml\n"
                                 "  Tag: reg\n"
                                 "      id = r0\n"
                                 "      offset = 0x00\n"
                                 "      desc = control <ctl>\n"
                                 "  Tag: reg <modified> <save-root>\n"
                                 "      id = r1\n"
                                 "      offset = 0x08 <modified>\n"
                                 "  Tag: reg <modified> <save-root>\n"
                                 "      id = r2 <modified>\n";
    EXPECT_EQ(regsDump, Dump(db->FindNodeByPath("cpu:c0/regs:core"), 0));
    const std::string rootDump = Dump(Root(), 0);
    const std::string rootLines = "Tag: DB_ROOT <save-root>\n"
                                  "  Tag: board <save-root>\n"
                                  "      id = eval1\n";
    // Only the start of the dump is compared. The root and board lead to edits without being
    // edited, so they carry the save mark but not the modified one.
    EXPECT_EQ(rootLines, rootDump.substr(0, rootLines.size()));
    EXPECT_NE(std::string::npos, rootDump.find("    Tag: memory <modified> <save-root>\n"
                                               "        id = sram\n"
                                               "        size = 0x20000 <modified>\n"
                                               "        access = rw\n"));
    EXPECT_NE(std::string::npos, rootDump.find("    Tag: uart <save-root>\n"
                                               "        id = uart1\n"));
    // The tag line must end right after the tag, so this text matches only if uart0 has no mark at
    // all.
    EXPECT_NE(std::string::npos, rootDump.find("    Tag: uart\n"
                                               "        id = uart0\n"))
        << "the unedited instance is not marked";

    // An expanded save writes everything whatever the marks say, and leaves them.
    std::string expanded = ReadFile(DataPath(kFlat));
    // The match begins after the indentation of r1, so that line keeps its own, while the added r2
    // line has to bring its six spaces.
    ReplaceLast(expanded, "<reg id=\"r1\" offset=\"0x04\"/>\n",
                "<reg id=\"r1\" offset=\"0x08\"/>\n      <reg id=\"r2\"/>\n");
    // The two uart instances are expanded in order, so the last occurrence belongs to uart1, the
    // one that was edited.
    ReplaceLast(expanded, "reset=\"0x60\"", "reset=\"0x00\"");
    ReplaceLast(expanded, "size=\"0x10000\"", "size=\"0x20000\"");
    EXPECT_EQ(expanded, SaveText(2, true, false));
    // The earlier dump includes the save marks, so equality means that the expanded save neither
    // cleared nor added any.
    EXPECT_EQ(rootDump, Dump(Root(), 0));
}

} // namespace
} // namespace edittest
