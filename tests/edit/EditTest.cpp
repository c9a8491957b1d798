// Adding nodes and setting attributes: what is created, what is found, what
// is marked modified, and that the sentinels and the tree stay as they are
// when the arguments are missing.
#include <string>
#include <vector>

#include "EditSupport.h"

namespace edittest {
namespace {

// Adds the two children that board has in example.xml, in file order: cpu with id c0, then regs
// without an id. Tests compare against these pointers to tell an existing node from a new one.
class EditTest : public ExampleTest {
protected:
    void SetUp() override {
        ExampleTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function. Without this check
        // the code below would go on with board still null.
        if (HasFatalFailure())
            return;
        cpu = board->FindChild("cpu", "c0");
        // regs carries no "id" attribute, and an empty id is how FindChild asks for such a child.
        regs = board->FindChild("regs", "");
        ASSERT_NE(Null(), cpu);
        ASSERT_NE(Null(), regs);
    }

    // Walks the sibling list to the null-node sentinel, which ends it in place of nullptr. The cap
    // of 100 makes a list that loops back on itself end as a failed comparison instead of a hang.
    std::vector<DBNode*> Children(DBNode* node) {
        std::vector<DBNode*> out;
        for (DBNode* c = node->GetFirstChild(); c != Null() && out.size() < 100;
             c = c->GetNextSibling())
            out.push_back(c);
        return out;
    }

    // The same capped walk for attributes, which end at their own sentinel. It returns pointers,
    // so comparing two results checks identity and order, not text.
    std::vector<DBAttribute*> Attributes(DBNode* node) {
        std::vector<DBAttribute*> out;
        for (DBAttribute* a = node->GetFirstAttribute(); a != NullAttr() && out.size() < 100;
             a = a->GetNext())
            out.push_back(a);
        return out;
    }

    DBNode* cpu = nullptr;
    DBNode* regs = nullptr;
};

TEST_F(EditTest, AddNodeAppendsAMarkedChildWithOnlyItsId) {
    DBNode* dma = db->AddNode(board, "dma", "d0");
    ASSERT_NE(Null(), dma);
    EXPECT_STREQ("dma", dma->GetTag());
    EXPECT_EQ(board, dma->GetParent());
    EXPECT_EQ(Null(), dma->GetFirstChild());
    EXPECT_EQ(Null(), dma->GetNextSibling());
    // Comparing pointers shows that dma went to the end and that cpu and regs are still the same
    // objects.
    EXPECT_EQ((std::vector<DBNode*>{cpu, regs, dma}), Children(board));
    std::vector<DBAttribute*> attributes = Attributes(dma);
    ASSERT_EQ(1u, attributes.size());
    EXPECT_STREQ("id", attributes[0]->GetName());
    EXPECT_STREQ("d0", attributes[0]->GetValue());
    EXPECT_STREQ("/DB_ROOT/board:b1/dma:d0", dma->GetPath());
    // The new node and its "id" are marked, the parent is not.
    EXPECT_EQ("Tag: board\n"
              "    id = b1\n"
              "    title = A&B\n"
              "  Tag: cpu\n"
              "      id = c0\n"
              "  Tag: regs\n"
              "    Tag: reg\n"
              "        id = r0\n"
              "  Tag: dma <modified>\n"
              "      id = d0 <modified>\n",
              Dump(board, 0));
}

TEST_F(EditTest, AddNodeReturnsAnExistingChildUnchanged) {
    // The dump prints the modified marks as well as the content, so comparing it later catches a
    // mark left by a call that only looked a node up.
    const std::string before = Dump(Root(), 0);
    EXPECT_EQ(cpu, db->AddNode(board, "cpu", "c0"));
    // regs has no "id" attribute: an empty id finds it.
    EXPECT_EQ(regs, db->AddNode(board, "regs", ""));
    EXPECT_EQ(before, Dump(Root(), 0)) << "nothing created, nothing marked";

    // The lookup must also find nodes made by an edit, not just parsed ones: the second call
    // returns the first call's dma, and board ends with three children, not four.
    DBNode* dma = db->AddNode(board, "dma", "d0");
    EXPECT_EQ(dma, db->AddNode(board, "dma", "d0"));
    EXPECT_EQ((std::vector<DBNode*>{cpu, regs, dma}), Children(board));
}

TEST_F(EditTest, AddNodeComparesTagAndIdExactly) {
    // Each call differs from the existing cpu:c0 in letter case alone, once in the id and once in
    // the tag. Both must create a node, which leaves board with four children.
    DBNode* upperId = db->AddNode(board, "cpu", "C0");
    DBNode* upperTag = db->AddNode(board, "CPU", "c0");
    EXPECT_NE(cpu, upperId);
    EXPECT_NE(cpu, upperTag);
    EXPECT_NE(upperId, upperTag);
    EXPECT_EQ((std::vector<DBNode*>{cpu, regs, upperId, upperTag}), Children(board));
}

TEST_F(EditTest, AddNodeWithAnEmptyIdCreatesAnEmptyIdAttribute) {
    DBNode* fifo = db->AddNode(board, "fifo", "");
    ASSERT_NE(Null(), fifo);
    EXPECT_STREQ("/DB_ROOT/board:b1/fifo", fifo->GetPath()) << "no \":\" for an empty id";
    // The "id" attribute exists with an empty value, hence the two spaces before its mark. The
    // path leaves the id out, so only the dump shows the attribute.
    EXPECT_EQ("Tag: fifo <modified>\n    id =  <modified>\n", Dump(fifo, 0));
    // An empty id finds a child whose "id" is empty, just as it finds regs, which has none.
    // Otherwise each repeat of this call would add another fifo.
    EXPECT_EQ(fifo, db->AddNode(board, "fifo", ""));
}

TEST_F(EditTest, SetAttributeChangesAnExistingValueInPlace) {
    DBAttribute* title = board->FindAttribute("title");
    std::vector<DBAttribute*> before = Attributes(board);
    EXPECT_EQ(title, db->SetAttribute(board, "title", "New"));
    EXPECT_EQ(before, Attributes(board)) << "same attributes, same order";
    EXPECT_STREQ("New", board->GetAttributeValue("title"));
    EXPECT_EQ("Tag: board <modified>\n"
              "    id = b1\n"
              "    title = New <modified>\n"
              "  Tag: cpu\n"
              "      id = c0\n"
              "  Tag: regs\n"
              "    Tag: reg\n"
              "        id = r0\n",
              Dump(board, 0));
}

TEST_F(EditTest, SetAttributeWithTheSameValueStillMarks) {
    DBAttribute* id = cpu->FindAttribute("id");
    // Setting c0 over c0 is not skipped as a non-change: both the attribute and its node get the
    // mark.
    EXPECT_EQ(id, db->SetAttribute(cpu, "id", "c0"));
    EXPECT_EQ("Tag: cpu <modified>\n    id = c0 <modified>\n", Dump(cpu, 0));
}

TEST_F(EditTest, SetAttributeAppendsANewAttributeLast) {
    DBAttribute* size = db->SetAttribute(board, "size", "4K");
    ASSERT_NE(NullAttr(), size);
    EXPECT_STREQ("size", size->GetName());
    EXPECT_STREQ("4K", size->GetValue());
    std::vector<DBAttribute*> attributes = Attributes(board);
    ASSERT_EQ(3u, attributes.size());
    EXPECT_EQ(size, attributes[2]);
    EXPECT_EQ("Tag: board <modified>\n"
              "    id = b1\n"
              "    title = A&B\n"
              "    size = 4K <modified>\n"
              "  Tag: cpu\n"
              "      id = c0\n"
              "  Tag: regs\n"
              "    Tag: reg\n"
              "        id = r0\n",
              Dump(board, 0));
}

// Values are kept in place up to a short length and on the heap beyond it;
// every change across that line, and a value set from its own text, must
// keep the text exactly.
TEST_F(EditTest, SetAttributeKeepsEveryValueLengthExactly) {
    const std::string longText(300, 'v');
    // The lengths run 0, 1, 9, 10, 11, 10, 0, 300, 11, 1 and 16. All go into the one attribute
    // "v", so each step replaces the value before it, growing and shrinking between short and long
    // in both directions.
    const char* const values[] = {"",
                                  "a",
                                  "123456789",
                                  "1234567890",
                                  "12345678901",
                                  "1234567890",
                                  "",
                                  longText.c_str(),
                                  "12345678901",
                                  "x",
                                  "0x4000_0000_0000"};
    DBAttribute* attr = NullAttr();
    for (const char* value : values) {
        SCOPED_TRACE(std::to_string(std::string(value).size()) + " characters");
        attr = db->SetAttribute(board, "v", value);
        ASSERT_NE(NullAttr(), attr);
        EXPECT_STREQ(value, attr->GetValue());
        // Reading the value again by name checks that the returned attribute is the one the node
        // holds.
        EXPECT_STREQ(value, board->GetAttributeValue("v"));
    }
    struct Case {
        const char* start;
        std::size_t skip; // set the value from its own text after this many characters
        const char* expected;
    };
    // The cases cover a short value shortened, a long one kept whole, one cut from 11 to 10
    // characters, and one cut from 15 to 13 that stays above that.
    const Case fromItself[] = {
        {"1234567890", 0, "1234567890"},         {"1234567890", 3, "4567890"},
        {"12345678901", 0, "12345678901"},       {"12345678901", 1, "2345678901"},
        {"123456789012345", 2, "3456789012345"},
    };
    for (const Case& c : fromItself) {
        SCOPED_TRACE(std::string(c.start) + " from character " + std::to_string(c.skip));
        attr = db->SetAttribute(board, "v", c.start);
        // The argument points into the text being replaced, so the library must not free or
        // overwrite the old value before it has taken the new one. The result must also be the
        // same attribute, not a second "v".
        EXPECT_EQ(attr, db->SetAttribute(board, "v", attr->GetValue() + c.skip));
        EXPECT_STREQ(c.expected, attr->GetValue());
    }
}

TEST_F(EditTest, SettingTheIdMovesTheNodeForEverySearch) {
    // The id is part of the key in every lookup below: by parent, over the whole tree, by path and
    // in AddNode. The new key must find the node and the old one must not, so no lookup may hold
    // on to c0.
    db->SetAttribute(cpu, "id", "c5");
    EXPECT_STREQ("/DB_ROOT/board:b1/cpu:c5", cpu->GetPath());
    EXPECT_EQ(cpu, board->FindChild("cpu", "c5"));
    EXPECT_EQ(Null(), board->FindChild("cpu", "c0"));
    EXPECT_EQ(cpu, db->FindNode(Root(), "cpu", "c5"));
    EXPECT_EQ(Null(), db->FindNode(Root(), "cpu", "c0"));
    EXPECT_EQ(cpu, db->FindNodeByPath("board:b1/cpu:c5"));
    // Had AddNode missed the renamed node, it would have created a second cpu with id c5.
    EXPECT_EQ(cpu, db->AddNode(board, "cpu", "c5"));
}

TEST_F(EditTest, EditsOnTheSentinelsChangeNothing) {
    DBNode* null = Null();
    DBAttribute* nullAttr = NullAttr();
    // The sentinels stand for "not found" throughout the interface, so a child or attribute
    // attached to one would show up in the result of every failed search. Each edit must therefore
    // return the matching sentinel and attach nothing.
    EXPECT_EQ(null, db->AddNode(null, "cpu", "c1"));
    EXPECT_EQ(nullAttr, db->SetAttribute(null, "id", "x"));
    EXPECT_EQ(nullAttr, db->SetAttribute(null, "title", "x"));

    EXPECT_STREQ("NULL_NODE", null->GetTag());
    EXPECT_EQ(null, null->GetParent());
    EXPECT_EQ(null, null->GetFirstChild());
    EXPECT_EQ(null, null->GetNextSibling());
    EXPECT_EQ(nullAttr, null->GetFirstAttribute());
    EXPECT_EQ(null, null->FindChild("cpu", "c1"));
    EXPECT_STREQ("", null->GetAttributeValue("title"));
    EXPECT_STREQ("", null->GetPath());
    EXPECT_EQ("Tag: NULL_NODE\n", Dump(null, 0)) << "no mark, no attribute, no child";
    EXPECT_STREQ("NULL_ATTRIBUTE", nullAttr->GetName());
    EXPECT_STREQ("", nullAttr->GetValue());
    EXPECT_EQ(nullAttr, nullAttr->GetNext());
    EXPECT_EQ(null, db->GetNullNode()) << "still the same sentinels";
    EXPECT_EQ(nullAttr, db->GetNullAttribute());
}

TEST_F(EditTest, MissingArgumentsGiveTheSentinelsAndChangeNothing) {
    // Two snapshots are taken because the dump also carries the modified marks, which a refused
    // call must not set either.
    const std::string tree = Outline(db);
    const std::string dump = Dump(Root(), 0);
    EXPECT_EQ(Null(), db->AddNode(nullptr, "cpu", "c1"));
    EXPECT_EQ(Null(), db->AddNode(board, nullptr, "c1"));
    EXPECT_EQ(Null(), db->AddNode(board, "cpu", nullptr));
    EXPECT_EQ(Null(), db->AddNode(board, nullptr, nullptr));
    EXPECT_EQ(NullAttr(), db->SetAttribute(nullptr, "title", "x"));
    EXPECT_EQ(NullAttr(), db->SetAttribute(board, nullptr, "x"));
    // A null value is tried on title, which exists, and on fresh, which does not: it must neither
    // clear the one nor create the other.
    EXPECT_EQ(NullAttr(), db->SetAttribute(board, "title", nullptr));
    EXPECT_EQ(NullAttr(), db->SetAttribute(board, "fresh", nullptr));
    EXPECT_EQ(NullAttr(), db->SetAttribute(board, nullptr, nullptr));
    EXPECT_EQ(tree, Outline(db));
    EXPECT_EQ(dump, Dump(Root(), 0)) << "no node or attribute marked modified";
    // The sentinel is not part of the tree under the root, so the dumps above would not show a
    // change to it.
    EXPECT_EQ("Tag: NULL_NODE\n", Dump(Null(), 0));
}

} // namespace
} // namespace edittest
