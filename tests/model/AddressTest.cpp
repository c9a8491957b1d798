// Exact addresses inside the library: every node of each fixture of the
// shared address table gets the address of its row and resolves back to
// itself alone; the other rows name their nodes, with and without ids
// matching loosely, and malformed addresses give their reasons. Trees built
// by hand add what no file can hold: a tag that needs escapes and a tree
// wider than any fixture, where one Namer numbers each sibling list once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddressTable.h"
#include "database/CTargetDB.h"
#include "model/Address.h"
#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Walk.h"

using namespace targetdb;
using testsupport::AddressRow;

namespace {

// Every node of `root`'s tree, in document order.
std::vector<CDBNode*> DocumentOrder(CDBNode* root) {
    std::vector<CDBNode*> nodes;
    walk::Subtree(root, [&](CDBNode* n, std::size_t) {
        nodes.push_back(n);
        return walk::Next::kChildren;
    });
    return nodes;
}

class AddressTableTest : public ::testing::Test {
protected:
    void SetUp() override { rows = testsupport::ReadAddressTable(TARGETDB_TEST_DATA); }

    // The nodes of `fixture` loaded into `db`.
    std::vector<CDBNode*> Load(CTargetDB& db, const std::string& fixture) {
        const std::string file = std::string(TARGETDB_TEST_DATA) + "/" + fixture;
        EXPECT_EQ(db.ParseFile(file.c_str(), true), 0) << file;
        return DocumentOrder(static_cast<CDBNode*>(db.GetRoot()));
    }

    std::vector<AddressRow> rows;
};

TEST_F(AddressTableTest, EveryNodeHasItsRowsAddressAndResolvesToItselfAlone) {
    for (const std::string& fixture : testsupport::AddressFixtures(rows)) {
        CTargetDB db;
        std::vector<CDBNode*> nodes = Load(db, fixture);
        std::vector<bool> seen(nodes.size(), false);
        for (const AddressRow& row : rows) {
            if (row.kind != AddressRow::kNode || row.fixture != fixture)
                continue;
            SCOPED_TRACE("table line " + std::to_string(row.line));
            ASSERT_LT(row.node, nodes.size());
            seen[row.node] = true;
            CDBNode* node = nodes[row.node];
            EXPECT_EQ(address::Exact(node), row.address);
            std::string error = "not cleared";
            std::vector<CDBNode*> back =
                address::Resolve(static_cast<CDBNode*>(db.GetRoot()), row.address, &error);
            EXPECT_EQ(back, std::vector<CDBNode*>{node});
            EXPECT_EQ(error, "");
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_TRUE(seen[i]) << fixture << ": node " << i << " (" << address::Exact(nodes[i])
                                 << ") has no row";
    }
}

TEST_F(AddressTableTest, AddressesNameTheirRowsNodes) {
    for (const std::string& fixture : testsupport::AddressFixtures(rows)) {
        CTargetDB db;
        std::vector<CDBNode*> nodes = Load(db, fixture);
        for (const AddressRow& row : rows) {
            if ((row.kind != AddressRow::kNames && row.kind != AddressRow::kNear) ||
                row.fixture != fixture)
                continue;
            SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
            std::vector<CDBNode*> expected;
            for (std::size_t n : row.matches) {
                ASSERT_LT(n, nodes.size());
                expected.push_back(nodes[n]);
            }
            std::string error;
            EXPECT_EQ(address::Resolve(static_cast<CDBNode*>(db.GetRoot()), row.address, &error,
                                       row.kind == AddressRow::kNear),
                      expected);
            EXPECT_EQ(error, "");
        }
    }
}

TEST_F(AddressTableTest, MalformedAddressesNameNothingAndSayWhy) {
    CTargetDB db;
    Load(db, "cli/addresses.xml");
    for (const AddressRow& row : rows) {
        if (row.kind != AddressRow::kError)
            continue;
        SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
        std::string error;
        EXPECT_TRUE(
            address::Resolve(static_cast<CDBNode*>(db.GetRoot()), row.address, &error).empty());
        EXPECT_EQ(error, row.error);
        address::Parsed parsed;
        EXPECT_FALSE(address::Parse(row.address, parsed, nullptr));
    }
}

class BuiltTreeTest : public ::testing::Test {
protected:
    void TearDown() override { delete root; }

    CDBNode* Add(CDBNode* parent, const char* tag, const char* id) {
        CDBNode* n = DBNodeMgr::CreateNode(*storage);
        n->SetTag(tag);
        if (id != nullptr)
            AttrAppender(n).Append(names::kId, id, std::char_traits<char>::length(id));
        parent->AppendChild(n);
        n->SetParent(parent);
        return n;
    }

    StorageRef storage = StorageRef::Adopt(TreeStorage::Make());
    CDBNode* root = [this] {
        CDBNode* r = DBNodeMgr::CreateNode(*storage);
        r->SetTag(address::kRootTag);
        return r;
    }();
};

// Tags come from files as XML names, but a tree can be given any tag; every
// character an address gives a meaning to is escaped in a tag too.
TEST_F(BuiltTreeTest, TagsWithEveryEscapedCharacterRoundTrip) {
    const char* tags[] = {"a/b", "a:b", "a[1]", "a\\b", "a\nb", "a\tb", "DB_ROOT"};
    std::vector<CDBNode*> made;
    for (const char* tag : tags)
        made.push_back(Add(root, tag, "x"));
    EXPECT_EQ(address::Exact(made[0]), "/DB_ROOT/a\\/b:x");
    EXPECT_EQ(address::Exact(made[1]), "/DB_ROOT/a\\:b:x");
    EXPECT_EQ(address::Exact(made[2]), "/DB_ROOT/a\\[1\\]:x");
    EXPECT_EQ(address::Exact(made[4]), "/DB_ROOT/a\\nb:x");
    EXPECT_EQ(address::Exact(made[5]), "/DB_ROOT/a\\x09b:x");
    for (CDBNode* node : made) {
        std::string error;
        EXPECT_EQ(address::Resolve(root, address::Exact(node), &error), std::vector<CDBNode*>{node})
            << address::Exact(node) << ": " << error;
    }
}

// The root's own step is only the anchor at the start of an absolute
// address; a document element called DB_ROOT is a step like any other.
TEST_F(BuiltTreeTest, AnElementCalledLikeTheRootIsAStepBelowIt) {
    CDBNode* top = Add(root, "DB_ROOT", nullptr);
    CDBNode* child = Add(top, "c", nullptr);
    EXPECT_EQ(address::Exact(top), "/DB_ROOT/DB_ROOT");
    EXPECT_EQ(address::Resolve(root, "/DB_ROOT", nullptr), std::vector<CDBNode*>{root});
    EXPECT_EQ(address::Resolve(root, "/DB_ROOT/c", nullptr), std::vector<CDBNode*>{});
    EXPECT_EQ(address::Resolve(root, "/DB_ROOT/DB_ROOT/c", nullptr), std::vector<CDBNode*>{child});
    EXPECT_EQ(address::Resolve(root, "DB_ROOT/c", nullptr), std::vector<CDBNode*>{child});
}

TEST_F(BuiltTreeTest, TheNullNodeHasNoAddressAndANullRootNamesNothing) {
    EXPECT_EQ(address::Exact(NULL_NODE), "");
    EXPECT_EQ(address::Exact(nullptr), "");
    EXPECT_TRUE(address::Resolve(NULL_NODE, "/DB_ROOT", nullptr).empty());
}

// One Namer over a wide sibling list: every sibling's address is right and
// resolves back, which a numbering that went wrong after the first list
// read would break.
TEST_F(BuiltTreeTest, ANamerNumbersAWideSiblingList) {
    CDBNode* top = Add(root, "regs", nullptr);
    std::vector<CDBNode*> made;
    for (int i = 0; i < 3000; ++i)
        made.push_back(Add(top, "r", i % 3 == 0 ? nullptr : (i % 3 == 1 ? "a" : "b")));
    address::Namer namer;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::string id = i % 3 == 0 ? "" : (i % 3 == 1 ? ":a" : ":b");
        ASSERT_EQ(namer.Exact(made[i]),
                  "/DB_ROOT/regs/r" + id + "[" + std::to_string(i / 3 + 1) + "]");
    }
    address::Parsed parsed;
    ASSERT_TRUE(address::Parse("regs/r:b[1000]", parsed, nullptr));
    EXPECT_EQ(namer.Resolve(root, parsed), std::vector<CDBNode*>{made[2999]});
}

} // namespace
