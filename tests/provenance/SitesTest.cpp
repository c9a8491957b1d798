// The sites of nodes: the element that created a node, then each element
// merged into it; included files, include nodes and files included twice;
// and which site last wrote each attribute, also after edits.
#include <string>
#include <vector>

#include "ProvenanceFixture.h"

namespace provenance {
namespace {

using List = std::vector<std::string>;

// The parser reports the position just past an element's start tag.
TEST_F(ProvenanceTest, NodesOfTheTopFileHaveTheirStartTags) {
    Write("board.xml", "<board id=\"b\">\n"
                       "  <cpu id=\"c0\"/>\n"
                       "  <cpu id=\"c1\"\n"
                       "       clock=\"8\"/>\n"
                       "</board>\n");
    ASSERT_EQ(Parse("board.xml"), 0);
    EXPECT_EQ(Sites(Node("board:b")), List({"board.xml:1:15"}));
    EXPECT_EQ(Sites(Node("board:b/cpu:c0")), List({"board.xml:2:17"}));
    EXPECT_EQ(Sites(Node("board:b/cpu:c1")), List({"board.xml:4:19"}));
    // The root and the null node come from no element.
    EXPECT_EQ(Sites(db->GetRoot()), List());
    EXPECT_EQ(Sites(db->GetNullNode()), List());
    EXPECT_EQ(AttributeSite(Node("board:b/cpu:c1"), "clock"), "board.xml:4:19");
}

TEST_F(ProvenanceTest, IncludedNodesKeepTheirFileAndGainTheIncludeElement) {
    Write("board.xml", "<board id=\"b\">\n"
                       "  <instance href=\"uart.xml\" id=\"u0\" base=\"1\"/>\n"
                       "  <instance href=\"uart.xml\" id=\"u1\" base=\"2\"/>\n"
                       "  <include href=\"sub/regs.xml\"/>\n"
                       "</board>\n");
    Write("uart.xml", "<uart id=\"U\" name=\"UART\" base=\"0\">\n"
                      "  <ctrl/>\n"
                      "</uart>\n");
    Write("sub/regs.xml", "<regs>\n"
                          "  <reg id=\"r\"/>\n"
                          "</regs>\n");
    ASSERT_EQ(Parse("board.xml"), 0);

    // Each include node has its element's site; each grafted copy has its
    // element in the included file, then the include element laid over it.
    EXPECT_EQ(Sites(Node("board:b/instance:u0")), List({"board.xml:2:47"}));
    EXPECT_EQ(Sites(Node("board:b/uart:u0")), List({"uart.xml:1:35", "board.xml:2:47"}));
    EXPECT_EQ(Sites(Node("board:b/uart:u1")), List({"uart.xml:1:35", "board.xml:3:47"}));
    EXPECT_EQ(Sites(Node("board:b/uart:u0/ctrl")), List({"uart.xml:2:10"}));
    EXPECT_EQ(Sites(Node("board:b/uart:u1/ctrl")), List({"uart.xml:2:10"}));
    EXPECT_EQ(Sites(Node("board:b/regs")), List({"sub/regs.xml:1:7", "board.xml:4:33"}));
    EXPECT_EQ(Sites(Node("board:b/regs/reg:r")), List({"sub/regs.xml:2:16"}));

    // What the include element lays over the node is its writing.
    DBNode* u1 = Node("board:b/uart:u1");
    EXPECT_EQ(AttributeSite(u1, "name"), "uart.xml:1:35");
    EXPECT_EQ(AttributeSite(u1, "base"), "board.xml:3:47");
    EXPECT_EQ(AttributeSite(u1, "id"), "board.xml:3:47");
    EXPECT_EQ(AttributeSite(u1, "href"), "board.xml:3:47");
    EXPECT_EQ(AttributeSite(Node("board:b/instance:u1"), "base"), "board.xml:3:47");

    // A file's name is stored once, whichever node names it.
    TargetDBSite first{}, second{};
    ASSERT_EQ(db->GetSite(Node("board:b/uart:u0/ctrl"), 0, &first), 0);
    ASSERT_EQ(db->GetSite(u1, 0, &second), 0);
    EXPECT_EQ(first.file, second.file);
    EXPECT_EQ(std::string(first.file), dir + "/uart.xml");
}

TEST_F(ProvenanceTest, MergedElementsAddTheirSitesInOrder) {
    Write("board.xml", "<board id=\"b\">\n"
                       "  <cpu id=\"c\" a=\"1\" b=\"1\"/>\n"
                       "  <cpu id=\"c\" b=\"2\" d=\"2\"/>\n"
                       "  <cpu id=\"c\" d=\"3\"/>\n"
                       "</board>\n");
    ASSERT_EQ(Parse("board.xml"), 0);
    DBNode* cpu = Node("board:b/cpu:c");
    EXPECT_EQ(Sites(cpu), List({"board.xml:2:28", "board.xml:3:28", "board.xml:4:22"}));
    EXPECT_EQ(AttributeSite(cpu, "a"), "board.xml:2:28");
    EXPECT_EQ(AttributeSite(cpu, "b"), "board.xml:3:28");
    EXPECT_EQ(AttributeSite(cpu, "d"), "board.xml:4:22");
    EXPECT_EQ(AttributeSite(cpu, "id"), "board.xml:4:22");
}

TEST_F(ProvenanceTest, EditsWriteWithoutASiteUntilAParseWritesAgain) {
    Write("board.xml", "<board id=\"b\">\n"
                       "  <cpu id=\"c\" a=\"1\" b=\"1\"/>\n"
                       "  <cpu id=\"c\" b=\"2\"/>\n"
                       "</board>\n");
    Write("more.xml", "<board id=\"b\">\n"
                      "  <led id=\"D1\" color=\"g\"/>\n"
                      "  <cpu id=\"c\" b=\"3\"/>\n"
                      "</board>\n");
    ASSERT_EQ(Parse("board.xml"), 0);
    DBNode* cpu = Node("board:b/cpu:c");
    ASSERT_NE(db->SetAttribute(cpu, "a", "9"), db->GetNullAttribute());
    ASSERT_NE(db->SetAttribute(cpu, "new", "x"), db->GetNullAttribute());
    EXPECT_EQ(AttributeSite(cpu, "a"), "none");
    EXPECT_EQ(AttributeSite(cpu, "new"), "none");
    EXPECT_EQ(AttributeSite(cpu, "b"), "board.xml:3:22");
    EXPECT_EQ(Sites(cpu), List({"board.xml:2:28", "board.xml:3:22"}));

    DBNode* led = db->AddNode(Node("board:b"), "led", "D1");
    EXPECT_EQ(Sites(led), List());
    EXPECT_EQ(AttributeSite(led, "id"), "none");

    // A parse into the same tree merges into the edited and the added nodes.
    ASSERT_EQ(Parse("more.xml"), 0);
    EXPECT_EQ(Sites(Node("board:b")), List({"board.xml:1:15", "more.xml:1:15"}));
    EXPECT_EQ(Sites(led), List({"more.xml:2:27"}));
    EXPECT_EQ(AttributeSite(led, "id"), "more.xml:2:27");
    EXPECT_EQ(AttributeSite(led, "color"), "more.xml:2:27");
    EXPECT_EQ(Sites(cpu), List({"board.xml:2:28", "board.xml:3:22", "more.xml:3:22"}));
    EXPECT_EQ(AttributeSite(cpu, "b"), "more.xml:3:22");
    EXPECT_EQ(AttributeSite(cpu, "a"), "none");
}

// A column beyond what a node keeps in place is recorded all the same.
TEST_F(ProvenanceTest, LargePositionsAreKeptExactly) {
    std::string pad(1 << 21, 'x');
    Write("wide.xml", "<board id=\"b\" pad=\"" + pad + "\">\n  <cpu/>\n</board>\n");
    ASSERT_EQ(Parse("wide.xml"), 0);
    EXPECT_EQ(Sites(Node("board:b")), List({"wide.xml:1:" + std::to_string(pad.size() + 22)}));
    EXPECT_EQ(AttributeSite(Node("board:b"), "pad"),
              "wide.xml:1:" + std::to_string(pad.size() + 22));
    EXPECT_EQ(Sites(Node("board:b/cpu")), List({"wide.xml:2:9"}));
}

TEST_F(ProvenanceTest, QueriesOutsideTheRecordsFail) {
    Write("board.xml", "<board id=\"b\">\n  <cpu id=\"c\"/>\n</board>\n");
    ASSERT_EQ(Parse("board.xml"), 0);
    DBNode* board = Node("board:b");
    DBNode* cpu = Node("board:b/cpu:c");
    EXPECT_EQ(db->GetSite(board, 0, nullptr), -1);
    EXPECT_EQ(db->GetSite(nullptr, 0, nullptr), -1);
    EXPECT_EQ(db->GetSiteCount(nullptr), 0u);
    // An attribute of another node, the null attribute and no attribute.
    EXPECT_EQ(db->GetAttributeSite(board, cpu->GetFirstAttribute()), -1);
    EXPECT_EQ(db->GetAttributeSite(board, db->GetNullAttribute()), -1);
    EXPECT_EQ(db->GetAttributeSite(board, nullptr), -1);
    EXPECT_EQ(db->GetAttributeSite(db->GetNullNode(), cpu->GetFirstAttribute()), -1);
}

} // namespace
} // namespace provenance
