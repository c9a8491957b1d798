// Comparisons of very long sibling lists and very deep trees: they must not
// recurse along the lists or down the levels, nor take memory growing faster
// than the trees, and one inserted sibling among 100,000 without an id is
// one change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DiffCases.h"
#include "Files.h"
#include "Library.h"
#include "Resources.h"
#include "targetdb/TargetDBCompare.h"

namespace difftest {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::ResidentKiB;
using testsupport::RunOnSmallStack;

class LargeCompare : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::Library& lib = testsupport::Library::Get();
        auto* shared = static_cast<TargetDBExtension*>(lib.CreateParserCPP());
        a = static_cast<TargetDBCompare*>(shared->CreateDatabase());
        b = static_cast<TargetDBCompare*>(shared->CreateDatabase());
        lib.DestroyParserCPP();
    }
    void TearDown() override {
        delete a;
        delete b;
    }
    // Loads both files and compares them on a small stack; the change count.
    std::int32_t LoadAndCompare(std::uint32_t maxDepth, long* grownKiB = nullptr) {
        std::int32_t count = -2;
        RunOnSmallStack([&] {
            a->SetMaxDepth(maxDepth);
            b->SetMaxDepth(maxDepth);
            ASSERT_EQ(a->ParseFile((temp / "a.xml").c_str(), true), 0);
            ASSERT_EQ(b->ParseFile((temp / "b.xml").c_str(), true), 0);
            long before = ResidentKiB();
            count = a->Compare(b, 0, nullptr, 0);
            if (grownKiB)
                *grownKiB = ResidentKiB() - before;
        });
        return count;
    }
    TargetDBChange Change(std::uint32_t index) {
        TargetDBChange c{};
        EXPECT_EQ(a->GetChange(index, &c), 0);
        return c;
    }

    TempDir temp;
    TargetDBCompare* a = nullptr;
    TargetDBCompare* b = nullptr;
};

std::string List(int count, int insertAt) {
    std::string text = "<list>\n";
    for (int i = 0; i < count; ++i) {
        if (i == insertAt)
            text += "<e v=\"inserted\"/>\n";
        text += "<e v=\"" + std::to_string(i) + "\"/>\n";
    }
    return text + "</list>\n";
}

TEST_F(LargeCompare, OneInsertedAmongHundredThousandIdlessSiblingsIsOneChange) {
    constexpr int kCount = 100000;
    WriteFile(temp / "a.xml", List(kCount, -1));
    WriteFile(temp / "b.xml", List(kCount, kCount / 2));
    long grown = 0;
    ASSERT_EQ(LoadAndCompare(0, &grown), 1);
    TargetDBChange c = Change(0);
    EXPECT_EQ(c.kind, TARGETDB_CHANGE_NODE_ADDED);
    EXPECT_STREQ(c.newAddress, "/DB_ROOT/list/e[50001]");
    EXPECT_STREQ(c.newValue, "v=inserted");
    EXPECT_EQ(c.newSite.line, static_cast<std::uint32_t>(kCount / 2 + 2));
    // An alignment table of the two lists would take 10^10 cells.
    EXPECT_LT(grown, 256 * 1024) << "KiB";
}

TEST_F(LargeCompare, ListsWithNothingInCommonArePairedInOrder) {
    // Past the bound on differences the alignment is no longer the
    // shortest, but every node still has one counterpart or one change.
    constexpr int kCount = 20000;
    std::string a1 = "<list>\n", b1 = "<list>\n";
    for (int i = 0; i < kCount; ++i) {
        a1 += "<e v=\"a" + std::to_string(i) + "\"/>\n";
        b1 += "<e v=\"b" + std::to_string(i) + "\"/>\n";
    }
    WriteFile(temp / "a.xml", a1 + "</list>\n");
    WriteFile(temp / "b.xml", b1 + "</list>\n");
    ASSERT_EQ(LoadAndCompare(0), kCount);
    for (std::uint32_t i = 0; i < kCount; i += 997) {
        TargetDBChange c = Change(i);
        EXPECT_EQ(c.kind, TARGETDB_CHANGE_ATTRIBUTE_CHANGED);
        EXPECT_EQ(std::string(c.oldValue), "a" + std::to_string(i));
        EXPECT_EQ(std::string(c.newValue), "b" + std::to_string(i));
        EXPECT_EQ(std::string(c.newAddress), "/DB_ROOT/list/e[" + std::to_string(i + 1) + "]");
    }
}

TEST_F(LargeCompare, HundredThousandLevelsWithOneChangeAtTheBottom) {
    constexpr int kDepth = 100000;
    auto deep = [&](const char* value) {
        std::string text;
        text.reserve(static_cast<std::size_t>(kDepth) * 8);
        for (int i = 1; i < kDepth; ++i)
            text += "<d>";
        text += std::string("<leaf id=\"bottom\" v=\"") + value + "\"/>";
        for (int i = 1; i < kDepth; ++i)
            text += "</d>";
        return text + "\n";
    };
    WriteFile(temp / "a.xml", deep("1"));
    WriteFile(temp / "b.xml", deep("2"));
    long grown = 0;
    ASSERT_EQ(LoadAndCompare(kDepth, &grown), 1);
    TargetDBChange c = Change(0);
    EXPECT_EQ(c.kind, TARGETDB_CHANGE_ATTRIBUTE_CHANGED);
    std::string expected = "/DB_ROOT";
    for (int i = 1; i < kDepth; ++i)
        expected += "/d";
    expected += "/leaf:bottom";
    EXPECT_EQ(std::string(c.newAddress), expected);
    EXPECT_STREQ(c.oldValue, "1");
    EXPECT_STREQ(c.newValue, "2");
    EXPECT_STREQ(c.subtree, "/DB_ROOT/d/d");
    // A path kept per level would be gigabytes.
    EXPECT_LT(grown, 256 * 1024) << "KiB";
}

} // namespace
} // namespace difftest
