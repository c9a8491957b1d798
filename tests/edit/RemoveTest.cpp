// Removing nodes and attributes through the extension interface: what is
// left of the tree, the lookups by tag and "id" afterwards (also through the
// index that long child lists get), and what may not be removed.
#include <string>

#include "EditSupport.h"
#include "targetdb/TargetDBLimits.h"

namespace edittest {
namespace {

class RemoveTest : public ExampleTest {
protected:
    void SetUp() override {
        ExampleTest::SetUp();
        ext = static_cast<TargetDBLimits*>(db);
    }
    DBNode* LastChild(DBNode* node) const {
        DBNode* last = node->GetFirstChild();
        while (last->GetNextSibling() != Null())
            last = last->GetNextSibling();
        return last;
    }
    // The tree below the root, one line per node.
    std::string Tree() { return testsupport::Outline(db); }

    TargetDBLimits* ext = nullptr;
};

TEST_F(RemoveTest, NodeWithItsSubtree) {
    ASSERT_EQ(0, ext->RemoveNode(board->FindChild("regs", "")));
    EXPECT_EQ("board id=\"b1\" title=\"A&B\"\n  cpu id=\"c0\"\n", Tree());
    EXPECT_EQ(Null(), db->FindNode(Root(), "reg", "r0"));
    EXPECT_EQ(kDeclaration + std::string("<board id=\"b1\" title=\"A&amp;B\">\n  <cpu id=\"c0\"/>\n"
                                         "</board>\n"),
              SaveText(2, true, false));
}

// The first, a middle and the last child, each leaving the others in order.
TEST_F(RemoveTest, AnyPlaceInTheChildList) {
    for (const char* id : {"a", "b", "c"})
        db->AddNode(board, "led", id);
    struct Case {
        const char* id;
        const char* left;
    } cases[] = {{"b", "a c"}, {"c", "a"}, {"a", ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, ext->RemoveNode(board->FindChild("led", c.id))) << c.id;
        std::string left;
        for (DBNode* n = board->GetFirstChild(); n != Null(); n = n->GetNextSibling())
            if (std::string(n->GetTag()) == "led")
                left += (left.empty() ? "" : " ") + std::string(n->GetAttributeValue("id"));
        EXPECT_EQ(c.left, left) << c.id;
    }
    ASSERT_EQ(0, ext->RemoveNode(board->GetFirstChild()));
    EXPECT_STREQ("regs", board->GetFirstChild()->GetTag());
    ASSERT_EQ(0, ext->RemoveNode(board->GetFirstChild()));
    EXPECT_EQ(Null(), board->GetFirstChild());
    // An emptied child list takes new children as before.
    DBNode* added = db->AddNode(board, "cpu", "c1");
    EXPECT_EQ(added, board->GetFirstChild());
    EXPECT_EQ(added, board->FindChild("cpu", "c1"));
}

// A long child list is searched through an index: a removed child is not
// found through it, a later sibling with the same key is, and a child whose
// "id" goes is found by its new key.
TEST_F(RemoveTest, LongChildListsFindWhatIsLeft) {
    std::string text = "<list>";
    for (int i = 0; i < 20; ++i)
        text += "<pin id=\"" + std::to_string(i) + "\"/>";
    for (int i = 0; i < 40; ++i)
        text += "<pin n=\"" + std::to_string(i) + "\"/>";
    text += "</list>";
    testsupport::WriteFile(dir + "/list.xml", text);
    db->Reset();
    ASSERT_EQ(0, db->ParseFile((dir + "/list.xml").c_str(), false));
    DBNode* list = Root()->GetFirstChild();
    auto n = [](DBNode* node) { return std::string(node->GetAttributeValue("n")); };

    ASSERT_EQ("0", n(list->FindChild("pin", "")));
    ASSERT_EQ(0, ext->RemoveNode(list->FindChild("pin", "")));
    EXPECT_EQ("1", n(list->FindChild("pin", "")));

    ASSERT_EQ(0, ext->RemoveNode(list->FindChild("pin", "7")));
    EXPECT_EQ(Null(), list->FindChild("pin", "7"));
    DBNode* again = db->AddNode(list, "pin", "7");
    EXPECT_EQ(again, list->FindChild("pin", "7"));
    EXPECT_EQ(again, LastChild(list)) << "added after all others";

    DBNode* pin9 = list->FindChild("pin", "9");
    ASSERT_EQ(0, ext->RemoveAttribute(pin9, "id"));
    EXPECT_EQ(Null(), list->FindChild("pin", "9"));
    EXPECT_EQ(pin9, list->FindChild("pin", "")) << "now the first pin without an id";
}

TEST_F(RemoveTest, Attributes) {
    DBNode* cpu = board->FindChild("cpu", "c0");
    db->SetAttribute(cpu, "freq", "100");
    db->SetAttribute(cpu, "cores", "2");
    struct Case {
        const char* name;
        const char* left;
    } cases[] = {{"freq", "id=c0 cores=2"}, {"cores", "id=c0"}, {"id", ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, ext->RemoveAttribute(cpu, c.name)) << c.name;
        std::string left;
        for (DBAttribute* a = cpu->GetFirstAttribute(); a != NullAttr(); a = a->GetNext())
            left += (left.empty() ? "" : " ") + std::string(a->GetName()) + "=" + a->GetValue();
        EXPECT_EQ(c.left, left) << c.name;
    }
    // Without its id the node is found as a cpu without one.
    EXPECT_EQ(Null(), board->FindChild("cpu", "c0"));
    EXPECT_EQ(cpu, board->FindChild("cpu", ""));
    EXPECT_STREQ("/DB_ROOT/board:b1/cpu", cpu->GetPath());
    // Set again, an attribute comes back at the end of the list.
    db->SetAttribute(cpu, "id", "c0");
    EXPECT_EQ(cpu, board->FindChild("cpu", "c0"));
}

TEST_F(RemoveTest, RefusedWithNothingChanged) {
    const std::string before = Tree();
    TargetDBCApi* table = testsupport::Library::Get().CreateParserC();
    ASSERT_EQ(0, table->ParseFile(DataPath("edit/example.xml").c_str(), 1));
    DBNode* foreign = table->NodeGetFirstChild(table->GetRoot());
    EXPECT_EQ(-1, ext->RemoveNode(nullptr));
    EXPECT_EQ(-1, ext->RemoveNode(Null()));
    EXPECT_EQ(-1, ext->RemoveNode(Root()));
    EXPECT_EQ(-1, ext->RemoveNode(foreign)) << "a node of the other family's tree";
    EXPECT_EQ(-1, ext->RemoveAttribute(board, "missing"));
    EXPECT_EQ(-1, ext->RemoveAttribute(board, nullptr));
    EXPECT_EQ(-1, ext->RemoveAttribute(nullptr, "id"));
    EXPECT_EQ(-1, ext->RemoveAttribute(Null(), "id"));
    EXPECT_EQ(-1, ext->RemoveAttribute(foreign, "id"));
    EXPECT_EQ(before, Tree());
    EXPECT_STREQ("b1", foreign->GetAttributeValue("id"));
    EXPECT_STREQ("NULL_NODE", Null()->GetTag());
    EXPECT_EQ(NullAttr(), Null()->GetFirstAttribute());
    testsupport::Library::Get().DestroyParserC();
    // A node that was removed is no longer in the tree.
    DBNode* cpu = board->FindChild("cpu", "c0");
    ASSERT_EQ(0, ext->RemoveNode(board));
    EXPECT_EQ(Null(), Root()->GetFirstChild());
    EXPECT_EQ(-1, ext->RemoveNode(Root()->GetFirstChild()));
    (void)cpu; // released with the board; never touched again
}

} // namespace
} // namespace edittest
