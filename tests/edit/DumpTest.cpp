// The console dump of nodes and attributes: indentation, the line formats and
// the modified and save-root markers.
#include <cstdio>
#include <string>

#include "Capture.h"
#include "EditSupport.h"

namespace edittest {
namespace {

// Calls the attribute's own Print, so the indentation tested is the attribute's and not one a node
// passed down.
std::string DumpAttribute(DBAttribute* attribute, std::int32_t indent) {
    return testsupport::Printed([&](FILE* stream) { attribute->Print(stream, indent); });
}

using DumpTest = ExampleTest;

// A node at indentation n passes n + 2 to its attributes and children, and an attribute line adds
// two fixed blanks. From -4, board's attributes get -2 and show only the fixed two, while reg is
// at 0 and its id at 2 + 2 = 4.
TEST_F(DumpTest, NodesIndentByTwoAndAttributesByFour) {
    EXPECT_EQ("Tag: DB_ROOT\n"
              "  Tag: board\n"
              "      id = b1\n"
              "      title = A&B\n"
              "    Tag: cpu\n"
              "        id = c0\n"
              "    Tag: regs\n"
              "      Tag: reg\n"
              "          id = r0\n",
              Dump(Root(), 0));
    EXPECT_EQ("   Tag: cpu\n"
              "       id = c0\n",
              Dump(board->FindChild("cpu", "c0"), 3));
    // Blanks are left out while the indentation is not positive.
    EXPECT_EQ("Tag: board\n"
              "  id = b1\n"
              "  title = A&B\n"
              "Tag: cpu\n"
              "  id = c0\n"
              "Tag: regs\n"
              "Tag: reg\n"
              "    id = r0\n",
              Dump(board, -4));
}

TEST_F(DumpTest, AttributeLines) {
    DBAttribute* title = board->FindAttribute("title");
    EXPECT_EQ("  title = A&B\n", DumpAttribute(title, 0));
    EXPECT_EQ("     title = A&B\n", DumpAttribute(title, 3));
    // A negative indentation counts as zero; the two fixed blanks stay.
    EXPECT_EQ("  title = A&B\n", DumpAttribute(title, -3));
    db->SetAttribute(board, "title", "<\"x\">");
    EXPECT_EQ("  title = <\"x\"> <modified>\n", DumpAttribute(title, 0)) << "unescaped, unquoted";
    // The null attribute has an empty value, so its line ends in the blank after the equals sign.
    EXPECT_EQ("  NULL_ATTRIBUTE = \n", DumpAttribute(NullAttr(), 0));
}

TEST_F(DumpTest, MarkersForModifiedAndSaveRootNodes) {
    DBNode* cpu = board->FindChild("cpu", "c0");
    db->SetAttribute(cpu, "freq", "100");
    // Before any save there is no save-root mark, and id stays unmarked because only freq was set.
    EXPECT_EQ("Tag: cpu <modified>\n"
              "    id = c0\n"
              "    freq = 100 <modified>\n",
              Dump(cpu, 0));
    // A save that keeps includes marks the edited node and its ancestors.
    ASSERT_EQ(0, db->SaveFile(OutPath().c_str(), 2, true, true));
    // Saving leaves the modified marks in place. regs and reg are neither edited nor above an
    // edit, so they get no mark.
    EXPECT_EQ("Tag: DB_ROOT <save-root>\n"
              "  Tag: board <save-root>\n"
              "      id = b1\n"
              "      title = A&B\n"
              "    Tag: cpu <modified> <save-root>\n"
              "        id = c0\n"
              "        freq = 100 <modified>\n"
              "    Tag: regs\n"
              "      Tag: reg\n"
              "          id = r0\n",
              Dump(Root(), 0));
}

TEST_F(DumpTest, ANodeWithAnEmptyTagWritesOnlyItsBlanks) {
    // An empty tag is accepted, and the id argument becomes a modified id attribute. Dumped at 2,
    // the node writes two blanks without a line end, then the attribute adds 4 + 2, giving eight
    // blanks before id.
    ASSERT_NE(Null(), db->AddNode(board->FindChild("regs", ""), "", "e"));
    // The node's two blanks and its attribute's line share one line.
    EXPECT_EQ("Tag: regs\n"
              "  Tag: reg\n"
              "      id = r0\n"
              "        id = e <modified>\n",
              Dump(board->FindChild("regs", ""), 0));
}

TEST_F(DumpTest, TheNullNodeDumpsItsTag) {
    EXPECT_EQ("Tag: NULL_NODE\n", Dump(Null(), 0));
    EXPECT_EQ("  Tag: NULL_NODE\n", Dump(Null(), 2));
}

} // namespace
} // namespace edittest
