// Exact addresses through the C++ interface of the library loaded as a
// caller loads it: every row of the shared address table holds for an
// independent object, a caller's array gets no more nodes than it has room
// for while the count tells them all, a malformed address writes nothing and
// says why, and the shared object answers too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddressTable.h"
#include "Library.h"
#include "targetdb/TargetDBAddresses.h"
#include "targetdb/TargetDBExtension.h"

using testsupport::AddressRow;
using testsupport::Library;

namespace {

struct Deleter {
    void operator()(TargetDBExtension* db) const { delete db; }
};
using Object = std::unique_ptr<TargetDBExtension, Deleter>;

Object MakeObject() {
    TargetDB* shared = Library::Get().CreateParserCPP();
    Object made(static_cast<TargetDBExtension*>(shared)->CreateDatabase());
    Library::Get().DestroyParserCPP();
    return made;
}

TargetDBAddresses* Addresses(const Object& db) {
    return static_cast<TargetDBAddresses*>(db.get());
}

// Every node of `db`'s tree, in document order, by the links callers see.
std::vector<DBNode*> DocumentOrder(TargetDB* db) {
    std::vector<DBNode*> nodes;
    DBNode* null = db->GetNullNode();
    DBNode* n = db->GetRoot();
    while (n != null) {
        nodes.push_back(n);
        if (n->GetFirstChild() != null) {
            n = n->GetFirstChild();
            continue;
        }
        while (n != null && n->GetNextSibling() == null)
            n = n->GetParent();
        if (n != null)
            n = n->GetNextSibling();
    }
    return nodes;
}

class AddressTable : public ::testing::Test {
protected:
    void SetUp() override { rows = testsupport::ReadAddressTable(TARGETDB_TEST_DATA); }

    std::vector<DBNode*> Load(const Object& db, const std::string& fixture) {
        const std::string file = std::string(TARGETDB_TEST_DATA) + "/" + fixture;
        EXPECT_EQ(db->ParseFile(file.c_str(), true), 0) << file;
        return DocumentOrder(db.get());
    }

    // All the nodes `address` names (-1 for a malformed one).
    static int Resolve(TargetDBAddresses* db, const std::string& address,
                       std::vector<DBNode*>& nodes, bool anyId = false) {
        nodes.assign(64, nullptr);
        int count = db->ResolveAddress(address.c_str(), nodes.data(), 64, anyId);
        nodes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        return count;
    }

    std::vector<AddressRow> rows;
};

TEST_F(AddressTable, EveryRowHoldsForAnIndependentObject) {
    for (const std::string& fixture : testsupport::AddressFixtures(rows)) {
        Object db = MakeObject();
        TargetDBAddresses* a = Addresses(db);
        std::vector<DBNode*> nodes = Load(db, fixture);
        std::vector<bool> seen(nodes.size(), false);
        for (const AddressRow& row : rows) {
            if (row.fixture != fixture)
                continue;
            SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
            std::vector<DBNode*> found;
            if (row.kind == AddressRow::kNode) {
                ASSERT_LT(row.node, nodes.size());
                seen[row.node] = true;
                EXPECT_STREQ(a->GetAddress(nodes[row.node]), row.address.c_str());
                EXPECT_EQ(Resolve(a, row.address, found), 1);
                EXPECT_EQ(found, std::vector<DBNode*>{nodes[row.node]});
            } else {
                std::vector<DBNode*> expected;
                for (std::size_t n : row.matches) {
                    ASSERT_LT(n, nodes.size());
                    expected.push_back(nodes[n]);
                }
                EXPECT_EQ(Resolve(a, row.address, found, row.kind == AddressRow::kNear),
                          static_cast<int>(expected.size()));
                EXPECT_EQ(found, expected);
            }
            EXPECT_STREQ(a->GetAddressError(), "");
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
            EXPECT_TRUE(seen[i]) << fixture << ": node " << i << " (" << a->GetAddress(nodes[i])
                                 << ") has no row";
    }
}

TEST_F(AddressTable, MalformedAddressesWriteNothingAndSayWhy) {
    Object db = MakeObject();
    TargetDBAddresses* a = Addresses(db);
    Load(db, "cli/addresses.xml");
    DBNode* untouched = db->GetNullNode();
    for (const AddressRow& row : rows) {
        if (row.kind != AddressRow::kError)
            continue;
        SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
        DBNode* slot = untouched;
        EXPECT_EQ(a->ResolveAddress(row.address.c_str(), &slot, 1, false), -1);
        EXPECT_EQ(slot, untouched);
        EXPECT_STREQ(a->GetAddressError(), row.error.c_str());
    }
    // A null address is an empty one; the next good address clears the reason.
    EXPECT_EQ(a->ResolveAddress(nullptr, nullptr, 0, false), -1);
    EXPECT_STREQ(a->GetAddressError(), "the path is empty");
    EXPECT_EQ(a->ResolveAddress("register", nullptr, 0, false), 3);
    EXPECT_STREQ(a->GetAddressError(), "");
}

// The count is of every node named; only as many as there is room for are
// written, in document order.
TEST_F(AddressTable, TheArrayGetsNoMoreThanItsCapacity) {
    Object db = MakeObject();
    TargetDBAddresses* a = Addresses(db);
    std::vector<DBNode*> nodes = Load(db, "cli/addresses.xml");
    DBNode* fence = db->GetRoot();
    DBNode* slots[3] = {fence, fence, fence};
    EXPECT_EQ(a->ResolveAddress("register", slots, 2, false), 3);
    EXPECT_EQ(slots[0], nodes[3]);
    EXPECT_EQ(slots[1], nodes[4]);
    EXPECT_EQ(slots[2], fence);
    EXPECT_EQ(a->ResolveAddress("register", nullptr, 0, false), 3);
    EXPECT_EQ(a->ResolveAddress("nothing", slots, 3, false), 0);
    EXPECT_EQ(slots[0], nodes[3]);
}

TEST_F(AddressTable, TheTextBelongsToTheObjectAndEachCallWritesItAfresh) {
    Object db = MakeObject();
    TargetDBAddresses* a = Addresses(db);
    std::vector<DBNode*> nodes = Load(db, "cli/addresses.xml");
    EXPECT_STREQ(a->GetAddress(nodes[4]), "/DB_ROOT/device:d\\/1/registers/register[2]");
    EXPECT_STREQ(a->GetAddress(nodes[0]), "/DB_ROOT");
    EXPECT_STREQ(a->GetAddress(db->GetNullNode()), "");
    EXPECT_STREQ(a->GetAddress(nullptr), "");
    // An attribute handle is no node.
    EXPECT_STREQ(a->GetAddress(reinterpret_cast<DBNode*>(nodes[1]->GetFirstAttribute())), "");
}

// An edit shows in the next address, also after the addresses of every node
// were read (which the object keeps while the tree does not change): a node
// whose id goes joins its siblings' count, a twin that goes or gets an id of
// its own leaves the other without [N].
struct EditRow {
    const char* name;
    // Returns the node it made, or null.
    DBNode* (*edit)(TargetDBExtension& db, const std::vector<DBNode*>& nodes);
    std::vector<std::pair<std::size_t, std::string>> after; // node number, address
    std::string made = "";                                  // the address of the node made
};

const std::string kDevice = "/DB_ROOT/device:d\\/1";

const EditRow kEditRows[] = {
    {"IdSetEmpty",
     [](TargetDBExtension& db, const std::vector<DBNode*>& n) -> DBNode* {
         db.SetAttribute(n[6], "id", "");
         return nullptr;
     },
     {{2, kDevice + "/registers[1]"}, {6, kDevice + "/registers[2]"}}},
    {"IdRemoved",
     [](TargetDBExtension& db, const std::vector<DBNode*>& n) -> DBNode* {
         db.RemoveAttribute(n[6], "id");
         return nullptr;
     },
     {{2, kDevice + "/registers[1]"}, {6, kDevice + "/registers[2]"}}},
    {"TwinRemoved",
     [](TargetDBExtension& db, const std::vector<DBNode*>& n) -> DBNode* {
         db.RemoveNode(n[13]);
         return nullptr;
     },
     {{10, kDevice + "/part:p"}, {11, kDevice + "/part:p/pin:1"}}},
    {"TwinGivenAnId",
     [](TargetDBExtension& db, const std::vector<DBNode*>& n) -> DBNode* {
         db.SetAttribute(n[13], "id", "q");
         return nullptr;
     },
     {{10, kDevice + "/part:p"}, {13, kDevice + "/part:q"}, {14, kDevice + "/part:q/pin:1"}}},
    {"NewNodeWithANewId",
     [](TargetDBExtension& db, const std::vector<DBNode*>& n) -> DBNode* {
         DBNode* added = db.AddNode(n[6], "register", "");
         db.SetAttribute(added, "id", "new\nline");
         return added;
     },
     {{6, kDevice + "/registers:b\\[2\\]"}},
     kDevice + "/registers:b\\[2\\]/register:new\\nline"},
};

class AddressEdits : public AddressTable, public ::testing::WithParamInterface<EditRow> {};

TEST_P(AddressEdits, ShowInTheNextAddress) {
    const EditRow& row = GetParam();
    Object db = MakeObject();
    TargetDBAddresses* a = Addresses(db);
    std::vector<DBNode*> nodes = Load(db, "cli/addresses.xml");
    for (DBNode* node : nodes)
        a->GetAddress(node);
    DBNode* made = row.edit(*db, nodes);
    for (const auto& [n, expected] : row.after) {
        EXPECT_STREQ(a->GetAddress(nodes[n]), expected.c_str()) << "node " << n;
        DBNode* found = nullptr;
        EXPECT_EQ(a->ResolveAddress(expected.c_str(), &found, 1, false), 1) << expected;
        EXPECT_EQ(found, nodes[n]) << expected;
    }
    if (made != nullptr) {
        EXPECT_STREQ(a->GetAddress(made), row.made.c_str());
        DBNode* found = nullptr;
        EXPECT_EQ(a->ResolveAddress(row.made.c_str(), &found, 1, false), 1);
        EXPECT_EQ(found, made);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AddressEdits, ::testing::ValuesIn(kEditRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedObject, ImplementsTheAddresses) {
    TargetDB* db = Library::Get().CreateParserCPP();
    auto* a = static_cast<TargetDBAddresses*>(db);
    db->Reset();
    EXPECT_STREQ(a->GetAddress(db->GetRoot()), "/DB_ROOT");
    DBNode* found = nullptr;
    EXPECT_EQ(a->ResolveAddress("/DB_ROOT", &found, 1, false), 1);
    EXPECT_EQ(found, db->GetRoot());
    Library::Get().DestroyParserCPP();
}

} // namespace
