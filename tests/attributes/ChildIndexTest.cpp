// The index of a long child list answers what a scan of the list would, the
// first child with a tag and "id", through every sequence of additions and
// removals of entries: entries that collided and wrapped around the end of
// the table stay found when one before them goes, and the table grows
// without losing any.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/CDBNode.h"
#include "model/ChildIndex.h"
#include "model/DBNodeMgr.h"

using namespace targetdb;

namespace {

class ChildIndexTest : public ::testing::Test {
protected:
    void TearDown() override { delete parent; }

    // A child of `parent` with tag "r" and `id`, appended after all others.
    CDBNode* Add(const std::string& id) {
        CDBNode* n = DBNodeMgr::CreateNode(*storage);
        n->SetTag("r");
        CDBAttribute* a = new (*storage) CDBAttribute();
        a->SetName("id");
        a->SetValue(id.c_str());
        n->AppendAttribute(a);
        parent->AppendChild(n);
        n->SetParent(parent);
        return n;
    }

    StorageRef storage = StorageRef::Adopt(TreeStorage::Make());
    CDBNode* parent = DBNodeMgr::CreateNode(*storage);
    NameId tag = storage->names.Intern("r");
};

TEST_F(ChildIndexTest, FindsTheFirstChildOfEveryKeyThroughRemovals) {
    std::vector<CDBNode*> children;
    for (int i = 0; i < 200; ++i)
        children.push_back(Add("c" + std::to_string(i)));
    CDBNode* repeated = Add("c7"); // a later child with a key taken: never the entry
    ChildIndex index(parent);
    EXPECT_EQ(index.Find(tag, "c7"), children[7]);
    EXPECT_FALSE(index.IsEntry(repeated));

    // Entries leave in a scattered order, as the last child's key changes
    // would take them out; each time every other entry is still found.
    std::mt19937 random(12345);
    std::vector<int> order(200);
    for (int i = 0; i < 200; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<bool> gone(200, false);
    for (int k = 0; k < 150; ++k) {
        int i = order[k];
        ASSERT_TRUE(index.IsEntry(children[i])) << i;
        index.RemoveLast(children[i]);
        gone[i] = true;
        for (int j = 0; j < 200; ++j) {
            std::string id = "c" + std::to_string(j);
            CDBNode* expected = gone[j] ? nullptr : children[j];
            ASSERT_EQ(index.Find(tag, id), expected) << "after " << k + 1 << " removals, " << id;
        }
    }
    // A removed key can come back, for another child.
    CDBNode* back = Add("c" + std::to_string(order[0]));
    index.AddLast(back);
    EXPECT_EQ(index.Find(tag, "c" + std::to_string(order[0])), back);
    EXPECT_EQ(index.FindOrAddLast(back, "c" + std::to_string(order[0])), back);
}

TEST_F(ChildIndexTest, AddsWhatIsNotThereAndKeepsTheFirst) {
    ChildIndex index(parent);
    std::vector<CDBNode*> children;
    for (int i = 0; i < 1000; ++i) { // grows several times
        CDBNode* c = Add("k" + std::to_string(i));
        ASSERT_EQ(index.FindOrAddLast(c, "k" + std::to_string(i)), nullptr) << i;
        children.push_back(c);
    }
    for (int i = 0; i < 1000; ++i) {
        CDBNode* later = Add("k" + std::to_string(i));
        EXPECT_EQ(index.FindOrAddLast(later, "k" + std::to_string(i)), children[i]) << i;
        index.AddLast(later);
        EXPECT_EQ(index.Find(tag, "k" + std::to_string(i)), children[i]) << i;
    }
    EXPECT_EQ(index.Find(tag, "k1000"), nullptr);
    EXPECT_EQ(index.Find(storage->names.Intern("other"), "k1"), nullptr);
}

} // namespace
