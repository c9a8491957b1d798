// Independent database objects made through the extension interface: each
// holds its own tree, settings and status, is released with delete, and
// leaves the shared objects of both export families as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBLimits.h"

namespace {

using testsupport::Library;
using Owned = std::unique_ptr<TargetDBLimits>;

std::string Data(const char* relative) {
    return std::string(TARGETDB_TEST_DATA) + "/" + relative;
}

const std::string kBoard = Data("edit/example.xml");
const std::string kSystem = Data("load/include/top.xml"); // instances cpu.xml twice

// Each call takes one counted reference, which has to be given back with DestroyParserCPP.
TargetDBLimits* Shared() {
    return static_cast<TargetDBLimits*>(Library::Get().CreateParserCPP());
}

// A path that leads nowhere yields the null node sentinel, which is the same for every database
// object, so any of them can be asked for it.
bool Has(TargetDB* db, const char* path) {
    return db->FindNodeByPath(path) != db->GetNullNode();
}

// Holds one reference to the shared C++ object, emptied before and after.
class IndependentTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = Shared();
        shared->Reset();
    }
    // Empties the tree before giving up the reference. The pointer must still be valid here, so a
    // test that destroys the shared object has to store a new one in the member.
    void TearDown() override {
        shared->Reset();
        Library::Get().DestroyParserCPP();
    }
    TargetDBLimits* shared = nullptr;
};

TEST_F(IndependentTest, TwoObjectsAtOnceHoldTheirOwnTrees) {
    Owned a(shared->CreateDatabase());
    ASSERT_NE(nullptr, a);
    Owned b(a->CreateDatabase()); // an independent object makes further ones too
    ASSERT_NE(nullptr, b);
    // Three distinct objects are needed for the rest of the test to mean anything.
    EXPECT_NE(static_cast<TargetDBLimits*>(shared), a.get());
    EXPECT_NE(a.get(), b.get());
    EXPECT_STREQ("DB_ROOT", a->GetRoot()->GetTag());
    EXPECT_EQ(a->GetNullNode(), a->GetRoot()->GetFirstChild());
    EXPECT_EQ(shared->GetNullNode(), a->GetNullNode()) << "the sentinels are library-wide";

    ASSERT_EQ(0, a->ParseFile(kBoard.c_str(), true));
    ASSERT_EQ(0, b->ParseFile(kSystem.c_str(), true));
    EXPECT_TRUE(Has(a.get(), "board:b1/cpu:c0"));
    EXPECT_FALSE(Has(a.get(), "system:S"));
    EXPECT_TRUE(Has(b.get(), "system:S/cpu:c0/reg:r0"));
    EXPECT_FALSE(Has(b.get(), "board:b1"));
    EXPECT_EQ(shared->GetNullNode(), shared->GetRoot()->GetFirstChild())
        << "the shared object saw neither parse";
    EXPECT_EQ(kBoard, a->GetFileName());
    EXPECT_EQ(kSystem, b->GetFileName());
    EXPECT_STREQ("", shared->GetFileName());

    // The edit is made in one tree and looked for in the other; the save below then shows that it
    // did reach its own tree.
    DBNode* dma = a->AddNode(a->FindNodeByPath("board:b1"), "dma", "d0");
    a->SetAttribute(dma, "channels", "8");
    EXPECT_EQ(b->GetNullNode(), b->FindNode(b->GetRoot(), "dma", ""));

    // The failing parse runs on b alone, after both had succeeded, so a status kept in common
    // would turn a's 0 into -2.
    EXPECT_EQ(-2, b->ParseFile(Data("no/such/file.xml").c_str(), true));
    EXPECT_EQ(-2, b->GetStatus());
    EXPECT_EQ(0, a->GetStatus()) << "each object keeps the status of its own last parse";

    testsupport::TempDir temp;
    const std::string dir = temp.path();
    ASSERT_EQ(0, a->SaveFile((dir + "/a.xml").c_str(), 2, true, false));
    const std::string saved = testsupport::ReadFile(dir + "/a.xml");
    EXPECT_NE(std::string::npos, saved.find("<dma id=\"d0\" channels=\"8\"/>")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("system")) << saved;
}

TEST_F(IndependentTest, SettingsStayWithTheirObject) {
    Owned a(shared->CreateDatabase());
    Owned b(shared->CreateDatabase());
    // Every value differs from the default checked below, such as limits 3 and 7 against 64 and
    // 100000, so a setting that leaked would be seen.
    a->SetVerbose(true);
    a->SetExpandIncludes(false);
    a->SetRootFilter("system/");
    a->SetSchemaLocation("board.xsd");
    a->SetIncludeLimits(3, 7);
    // The C table has a shared object of its own, which must keep its defaults too. The reference
    // is given back once it has been checked.
    TargetDBCApi* table = Library::Get().CreateParserC();
    for (TargetDBLimits* other : {b.get(), shared}) {
        SCOPED_TRACE(other == shared ? "shared" : "independent");
        EXPECT_FALSE(other->GetVerbose());
        EXPECT_TRUE(other->GetExpandIncludes());
        EXPECT_STREQ("", other->GetRootFilter());
        EXPECT_STREQ("", other->GetSchemaLocation());
        EXPECT_EQ(64u, other->GetMaxIncludeDepth());
        EXPECT_EQ(100000u, other->GetMaxIncludedFiles());
    }
    EXPECT_EQ(0, table->GetVerbose());
    EXPECT_STREQ("", table->GetSchemaLocation());
    Library::Get().DestroyParserC();

    // The settings act on their own object's parse only.
    a->SetSchemaLocation("");
    // The first capture is finished before the second starts, so each string holds the output of
    // one parse. The root filter "system/" is still set on a and lets this file's top element
    // through.
    testsupport::StdoutCapture quietA;
    ASSERT_EQ(0, a->ParseFile(kSystem.c_str(), true));
    const std::string traceA = quietA.Finish();
    testsupport::StdoutCapture quietB;
    ASSERT_EQ(0, b->ParseFile(kSystem.c_str(), true));
    const std::string traceB = quietB.Finish();
    EXPECT_NE("", traceA) << "verbose on: trace lines";
    EXPECT_EQ("", traceB);
    EXPECT_TRUE(Has(a.get(), "system:S/instance:c0"));
    EXPECT_FALSE(Has(a.get(), "system:S/cpu:c0/reg:r0")) << "includes not followed";
    EXPECT_TRUE(Has(b.get(), "system:S/cpu:c0/reg:r0"));

    // Parses add to the tree, so without the reset the system element of the parse above would
    // still be there and hide the effect of the new filter. A file filtered out completely still
    // parses with status 0.
    a->Reset();
    a->SetRootFilter("board/");
    ASSERT_EQ(0, a->ParseFile(kSystem.c_str(), true));
    EXPECT_EQ(a->GetNullNode(), a->GetRoot()->GetFirstChild()) << "filtered out";
}

TEST_F(IndependentTest, ReleasingOneLeavesTheOthers) {
    Owned a(shared->CreateDatabase());
    // A plain pointer, since the test itself deletes this object halfway through.
    TargetDBLimits* b = shared->CreateDatabase();
    ASSERT_EQ(0, a->ParseFile(kBoard.c_str(), true));
    ASSERT_EQ(0, b->ParseFile(kSystem.c_str(), true));
    ASSERT_EQ(0, shared->ParseFile(kSystem.c_str(), true));
    delete b;
    EXPECT_TRUE(Has(a.get(), "board:b1/regs/reg:r0"));
    EXPECT_TRUE(Has(shared, "system:S/cpu:c1/reg:r1"));
    // The tree already held the board file; this shows that parsing, and not just lookup, still
    // works once another object is gone.
    ASSERT_EQ(0, a->ParseFile(kSystem.c_str(), true)) << "a parse after the release";
    EXPECT_TRUE(Has(a.get(), "system:S/cpu:c0/reg:r0"));
}

TEST_F(IndependentTest, IndependentObjectsAreNotCountedAndOutliveTheSharedOne) {
    // Takes a second reference besides the one from SetUp, and gets the same object back.
    ASSERT_EQ(static_cast<TargetDB*>(shared), Library::Get().CreateParserCPP());
    Owned x(shared->CreateDatabase());
    ASSERT_EQ(0, shared->ParseFile(kBoard.c_str(), true));
    // Two references were taken; giving both back destroys the shared object
    // whatever independent objects exist.
    Library::Get().DestroyParserCPP();
    // The count reaches zero here, and the member points at a destroyed object until the next line
    // replaces it. That new reference is the one TearDown gives back.
    Library::Get().DestroyParserCPP();
    shared = Shared();
    // An empty tree is what proves the object new, because the old one had the board file loaded.
    // Comparing addresses would prove nothing, as memory can be reused.
    EXPECT_EQ(shared->GetNullNode(), shared->GetRoot()->GetFirstChild()) << "a fresh shared object";
    // The object that made x no longer exists, yet x still parses.
    ASSERT_EQ(0, x->ParseFile(kSystem.c_str(), true));
    EXPECT_TRUE(Has(x.get(), "system:S/cpu:c0/reg:r0"));
    EXPECT_EQ(shared->GetNullNode(), shared->GetRoot()->GetFirstChild());
}

// The C table checks object handles against the objects it made, so a
// handle of anything else reaches no object.
TEST_F(IndependentTest, CTableRefusesHandlesItDidNotMake) {
    ASSERT_EQ(0, shared->ParseFile(kBoard.c_str(), true));
    TargetDBCApi* table = Library::Get().CreateParserC();
    const TargetDBCObjectApi* objects = TargetDBGetObjectApi(table);
    ASSERT_NE(nullptr, objects);
    // The pointer leads to a live database object, so the refusal rests on who made it and not on
    // whether it is valid.
    auto* foreign = reinterpret_cast<TargetDBObject*>(static_cast<TargetDB*>(shared));
    EXPECT_EQ(table->GetNullNode(), objects->GetRoot(foreign));
    EXPECT_EQ(-1, objects->ParseFile(foreign, kSystem.c_str(), 1));
    // Must do nothing. If it released the object, the lookup below and TearDown would use a
    // destroyed one.
    objects->Release(foreign);
    EXPECT_TRUE(Has(shared, "board:b1/cpu:c0")) << "not released";

    TargetDBObject* made = objects->Create();
    ASSERT_NE(nullptr, made);
    // A made object shares its tree with neither shared object, the C one or the C++ one.
    EXPECT_NE(table->GetRoot(), objects->GetRoot(made));
    EXPECT_NE(shared->GetRoot(), objects->GetRoot(made));
    objects->Release(made);
    EXPECT_EQ(table->GetNullNode(), objects->GetRoot(made)) << "released";
    Library::Get().DestroyParserC();
}

} // namespace
