// The comparison through the library as callers reach it: the C++ interface
// of two independent objects and the table of independent objects, over the
// table of fixture pairs; and what a comparison refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "DiffCases.h"
#include "Library.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBCompare.h"

namespace difftest {
namespace {

// An empty file name means that this side has no site and gives ""; otherwise file, line and
// column are joined, as in "board.xml:3:5".
std::string SiteText(const TargetDBSite& site) {
    if (site.file[0] == '\0')
        return "";
    return std::string(site.file) + ":" + std::to_string(site.line) + ":" +
           std::to_string(site.column);
}

// A change read back, in the terms of Expected with its sites resolved.
struct Read {
    std::int32_t kind;
    // Strings of its own, so a Read does not depend on the object that made the comparison. One
    // address is enough, as FromRecord has already checked the other.
    std::string address, name, oldValue, newValue;
    std::uint32_t count;
    std::string oldSite, newSite;
    bool operator==(const Read& o) const {
        return kind == o.kind && address == o.address && name == o.name && oldValue == o.oldValue &&
               newValue == o.newValue && count == o.count && oldSite == o.oldSite &&
               newSite == o.newSite;
    }
};

// Lets a failed comparison of lists print the changes in readable form.
std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << "{" << r.kind << " " << r.address << " [" << r.name << "] '" << r.oldValue
              << "' -> '" << r.newValue << "' n=" << r.count << " " << r.oldSite << " | "
              << r.newSite << "}";
}

// Checks the address rule of each kind before dropping one address: a removal must have an empty
// new address, an addition an empty old one, and an attribute change the same address twice.
Read FromRecord(const TargetDBChange& c) {
    bool removed = c.kind == TARGETDB_CHANGE_NODE_REMOVED;
    // A removal has no address on the new side, an addition none on the old.
    EXPECT_STREQ(removed ? c.newAddress : c.oldAddress,
                 removed || c.kind == TARGETDB_CHANGE_NODE_ADDED ? "" : c.newAddress);
    // Takes the address of the side where the node exists: the old one for a removal, the new one
    // for everything else.
    return Read{c.kind,
                removed ? c.oldAddress : c.newAddress,
                c.name,
                c.oldValue,
                c.newValue,
                c.nodeCount,
                SiteText(c.oldSite),
                SiteText(c.newSite)};
}

// Keeps the order of the case table, so the comparison with the changes found checks their order
// too.
std::vector<Read> Expectations(const Case& c) {
    std::vector<Read> out;
    for (const Expected& e : c.changes)
        out.push_back(Read{e.kind, e.address, e.name, e.oldValue, e.newValue, e.count,
                           SiteOf(e.oldSite), SiteOf(e.newSite)});
    return out;
}

class CompareCase : public ::testing::TestWithParam<Case> {};

TEST_P(CompareCase, ThroughTheObjectInterface) {
    const Case& c = GetParam();
    testsupport::Library& lib = testsupport::Library::Get();
    // Needed only to create the two databases, which go on working after the shared object is
    // given back.
    auto* shared = static_cast<TargetDBExtension*>(lib.CreateParserCPP());
    auto* a = static_cast<TargetDBCompare*>(shared->CreateDatabase());
    auto* b = static_cast<TargetDBCompare*>(shared->CreateDatabase());
    lib.DestroyParserCPP();
    ASSERT_EQ(a->ParseFile((DataDir() + "/" + c.oldFile).c_str(), true), 0);
    ASSERT_EQ(b->ParseFile((DataDir() + "/" + c.newFile).c_str(), true), 0);
    std::vector<const char*> ignored;
    // Only pointers are stored. They stay valid because the names belong to the test parameter,
    // which outlives the test body.
    for (const std::string& name : c.ignored)
        ignored.push_back(name.c_str());
    std::int32_t count =
        a->Compare(b, c.flags, ignored.data(), static_cast<std::uint32_t>(ignored.size()));
    std::vector<Read> found;
    for (std::uint32_t i = 0; i < a->GetChangeCount(); ++i) {
        TargetDBChange change;
        ASSERT_EQ(a->GetChange(i, &change), 0);
        found.push_back(FromRecord(change));
    }
    // The return value and the length of the list have to agree; a refused comparison would return
    // -1.
    EXPECT_EQ(count, static_cast<std::int32_t>(found.size()));
    EXPECT_EQ(found, Expectations(c));

    // The other way round, every change turns into its opposite, in the
    // same number.
    ASSERT_EQ(b->Compare(a, c.flags, ignored.data(), static_cast<std::uint32_t>(ignored.size())),
              count);
    for (std::uint32_t i = 0; i < b->GetChangeCount(); ++i) {
        TargetDBChange change;
        ASSERT_EQ(b->GetChange(i, &change), 0);
        if (change.kind == TARGETDB_CHANGE_ATTRIBUTE_CHANGED) {
            // A change from A to B must come back as B to A, so the values are matched crosswise,
            // and the old site of the first run is the new site of this one. Additions and
            // removals are covered only by the equal count above.
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Read& r) {
                return r.kind == change.kind && r.oldValue == change.newValue &&
                       r.newValue == change.oldValue && r.oldSite == SiteText(change.newSite);
            })) << FromRecord(change);
        }
    }
    // A tree compared with itself has no changes.
    EXPECT_EQ(a->Compare(a, c.flags, nullptr, 0), 0);
    // Objects from CreateDatabase belong to the caller, who deletes them.
    delete a;
    delete b;
}

TEST_P(CompareCase, ThroughTheTableOfIndependentObjects) {
    const Case& c = GetParam();
    testsupport::Library& lib = testsupport::Library::Get();
    TargetDBCApi* api = lib.CreateParserC();
    const TargetDBCObjectApi* t = TargetDBGetObjectApi(api);
    // The size tells how far the table reaches, so it is checked before the comparison entries are
    // called.
    ASSERT_GE(t->size, offsetof(TargetDBCObjectApi, GetCompareDroppedText) + sizeof(void*));
    TargetDBObject* a = t->Create();
    TargetDBObject* b = t->Create();
    ASSERT_EQ(t->ParseFile(a, (DataDir() + "/" + c.oldFile).c_str(), 1), 0);
    ASSERT_EQ(t->ParseFile(b, (DataDir() + "/" + c.newFile).c_str(), 1), 0);
    std::vector<const char*> ignored;
    for (const std::string& name : c.ignored)
        ignored.push_back(name.c_str());
    std::int32_t count =
        t->Compare(a, b, c.flags, ignored.data(), static_cast<std::uint32_t>(ignored.size()));
    // Cast to unsigned, a failed comparison of -1 becomes 4294967295 and cannot match the count,
    // so the test stops here.
    ASSERT_EQ(static_cast<std::uint32_t>(count), t->GetChangeCount(a));
    std::vector<Read> found;
    for (std::uint32_t i = 0; i < t->GetChangeCount(a); ++i) {
        TargetDBChange change;
        ASSERT_EQ(t->GetChange(a, i, &change), 0);
        found.push_back(FromRecord(change));
    }
    EXPECT_EQ(found, Expectations(c));
    // Both objects are released before the reference to the shared parser is given back.
    t->Release(a);
    t->Release(b);
    lib.DestroyParserC();
}

INSTANTIATE_TEST_SUITE_P(Pairs, CompareCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The test framework accepts only letters, digits and underscores
                             // here, and each name must be unique, so the names in the case table
                             // have to follow that.
                             return std::string(info.param.name);
                         });

TEST(CompareRefusals, BadArgumentsGiveMinusOneAndNoList) {
    testsupport::Library& lib = testsupport::Library::Get();
    TargetDBCApi* api = lib.CreateParserC();
    const TargetDBCObjectApi* t = TargetDBGetObjectApi(api);
    TargetDBObject* a = t->Create();
    TargetDBObject* b = t->Create();
    ASSERT_EQ(t->ParseFile(a, (DataDir() + "/attributes/a/board.xml").c_str(), 1), 0);
    ASSERT_EQ(t->ParseFile(b, (DataDir() + "/attributes/b/board.xml").c_str(), 1), 0);
    // Leaves a list of two changes behind, so that the first refusal below has something to drop.
    ASSERT_EQ(t->Compare(a, b, 0, nullptr, 0), 2);

    TargetDBObject* released = t->Create();
    // The handle is kept after its release so that a row can pass it in; the library must
    // recognise it as no longer valid.
    t->Release(released);
    struct Row {
        const char* name;
        TargetDBObject* object;
        TargetDBObject* other;
        // A count of 1 together with the null name array makes the "names missing" row; with 0 the
        // null array is accepted.
        std::uint32_t ignoredCount;
    } rows[] = {{"null other", a, nullptr, 0},
                {"released other", a, released, 0},
                {"null object", nullptr, b, 0},
                {"names missing", a, b, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(t->Compare(r.object, r.other, 0, nullptr, r.ignoredCount), -1) << r.name;
        // The row with the null object has no list to look at.
        if (r.object == a) {
            EXPECT_EQ(t->GetChangeCount(a), 0u) << r.name << ": the earlier list is dropped";
        }
    }
    TargetDBChange change{};
    EXPECT_EQ(t->GetChange(a, 0, &change), -1);
    EXPECT_EQ(t->GetChange(nullptr, 0, &change), -1);
    EXPECT_EQ(t->GetChangeCount(nullptr), 0u);

    // A foreign implementation of the interface is no object of the library.
    auto* shared = static_cast<TargetDBExtension*>(lib.CreateParserCPP());
    auto* own = static_cast<TargetDBCompare*>(shared->CreateDatabase());
    lib.DestroyParserCPP();
    EXPECT_EQ(own->Compare(nullptr, 0, nullptr, 0), -1);
    // An object without a loaded file can be compared with itself: 0 means no changes, not a
    // refusal.
    ASSERT_EQ(own->Compare(own, 0, nullptr, 0), 0);
    // The list is empty after that comparison, so even index 0 is out of range.
    EXPECT_EQ(own->GetChange(0, &change), -1);
    EXPECT_EQ(own->GetChange(0, nullptr), -1);
    delete own;
    t->Release(a);
    t->Release(b);
    lib.DestroyParserC();
}

TEST(CompareDroppedText, EachSideCountedOnce) {
    testsupport::Library& lib = testsupport::Library::Get();
    auto* shared = static_cast<TargetDBExtension*>(lib.CreateParserCPP());
    auto* a = static_cast<TargetDBCompare*>(shared->CreateDatabase());
    auto* b = static_cast<TargetDBCompare*>(shared->CreateDatabase());
    lib.DestroyParserCPP();
    ASSERT_EQ(a->ParseFile((DataDir() + "/text/a.xml").c_str(), true), 0);
    ASSERT_EQ(b->ParseFile((DataDir() + "/text/b.xml").c_str(), true), 0);
    // Nothing is counted at load time as far as this entry shows; the numbers appear with the
    // first comparison.
    EXPECT_EQ(a->GetCompareDroppedText(false), 0u);
    // Only the character data differs, and the trees do not hold it.
    EXPECT_EQ(a->Compare(b, 0, nullptr, 0), 0);
    // The two files give different counts, 1 and 2, so mixing up the sides or adding them together
    // would show.
    EXPECT_EQ(a->GetCompareDroppedText(false), 1u);
    EXPECT_EQ(a->GetCompareDroppedText(true), 2u);
    // Reset also drops the results of the last comparison, both the list and the counts of dropped
    // text.
    a->Reset();
    EXPECT_EQ(a->GetChangeCount(), 0u);
    EXPECT_EQ(a->GetCompareDroppedText(true), 0u);
    delete a;
    delete b;
}

} // namespace
} // namespace difftest
