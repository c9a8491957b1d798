// Very long sibling lists and very deep nesting: loading, searching and
// releasing them must not recurse along the lists or down the levels.
#include <string>

#include "LoadFixture.h"
#include "Resources.h"
#include "targetdb/TargetDBSettings.h"

namespace loadtest {
namespace {

using testsupport::WriteFile;

using testsupport::ResidentKiB;
using testsupport::RunOnSmallStack;

class LargeTree : public LoadTest {};

// Element number n carries the id "i" followed by n, so the walk can check position and id against
// each other.
TEST_F(LargeTree, MillionSiblingsLoadSearchAndRelease) {
    constexpr int kCount = 1000000;
    TempDir temp;
    std::string text = "<list>\n";
    // The longest line, the one for i999999, has 18 characters. Reserving 20 per element leaves
    // room for the list tags and the two repeats, so the text is not reallocated while it grows.
    text.reserve(static_cast<std::size_t>(kCount) * 20);
    for (int i = 0; i < kCount; ++i)
        text += "<e id=\"i" + std::to_string(i) + "\"/>\n";
    // Repeats the first and the last: merged, not added.
    text += "<e id=\"i0\" again=\"1\"/><e id=\"i999999\" again=\"2\"/>\n</list>\n";
    WriteFile(temp / "siblings.xml", text);
    // clear() alone keeps the capacity; shrink_to_fit() asks for the roughly 20 MB to be given
    // back before the tree is built.
    text.clear();
    text.shrink_to_fit();

    // Reset() is called inside the lambda so that the release runs on the small stack as well. A
    // failing ASSERT leaves just the lambda, which must return void for that.
    RunOnSmallStack([&] {
        ASSERT_EQ(db->ParseFile((temp / "siblings.xml").c_str(), true), 0);
        DBNode* nullNode = db->GetNullNode();
        DBNode* list = db->GetRoot()->GetFirstChild();
        ASSERT_STREQ(list->GetTag(), "list");
        EXPECT_EQ(list->GetNextSibling(), nullNode);

        int count = 0;
        int misplaced = 0;
        DBNode* last = nullNode;
        // count may reach kCount + 1: one sibling too many then fails the count check, and a list
        // looping back on itself still ends the walk.
        for (DBNode* n = list->GetFirstChild(); n != nullNode && count <= kCount;
             n = n->GetNextSibling()) {
            // Mismatches are summed up, so a broken list gives one failure instead of up to a
            // million.
            if (n->GetParent() != list ||
                std::string(n->GetAttributeValue("id")) != "i" + std::to_string(count))
                ++misplaced;
            last = n;
            ++count;
        }
        EXPECT_EQ(count, kCount);
        EXPECT_EQ(misplaced, 0);
        EXPECT_STREQ(last->GetAttributeValue("again"), "2");
        EXPECT_STREQ(list->GetFirstChild()->GetAttributeValue("again"), "1");

        EXPECT_EQ(db->GetRoot()->FindDescendant("e", "i999999"), last);
        EXPECT_EQ(list->FindChild("e", "i999999"), last);
        // An empty tag is expected to match by id alone, here a node from the middle of the list.
        EXPECT_STREQ(db->GetRoot()->FindDescendant("", "i500000")->GetAttributeValue("id"),
                     "i500000");
        EXPECT_EQ(db->GetRoot()->FindDescendant("absent", nullptr), nullNode);
        EXPECT_EQ(list->GetFirstChild()->FindDescendant("e", "absent"), nullNode);
        EXPECT_STREQ(last->GetPath(), "/DB_ROOT/list/e:i999999");

        db->Reset();
        EXPECT_EQ(db->GetRoot()->GetFirstChild(), nullNode);
    });
}

TEST_F(LargeTree, HundredThousandLevelsLoadSearchAndRelease) {
    constexpr int kDepth = 100000;
    TempDir temp;
    std::string text;
    text.reserve(static_cast<std::size_t>(kDepth) * 8);
    // Counting from 1 gives 99,999 d elements; the leaf below them is level 100,000, so the depth
    // is exactly kDepth.
    for (int i = 1; i < kDepth; ++i)
        text += "<d>";
    text += "<leaf id=\"bottom\"/>";
    for (int i = 1; i < kDepth; ++i)
        text += "</d>";
    text += "\n";
    WriteFile(temp / "deep.xml", text);

    RunOnSmallStack([&] {
        static_cast<TargetDBSettings*>(db)->SetMaxDepth(kDepth); // past the default
        ASSERT_EQ(db->ParseFile((temp / "deep.xml").c_str(), true), 0);
        DBNode* nullNode = db->GetNullNode();
        int depth = 0;
        int misplaced = 0;
        DBNode* parent = db->GetRoot();
        DBNode* bottom = nullNode;
        // parent takes the old n before n steps down, so each node is compared with the one just
        // left. bottom ends up as the last real node, not the null node.
        for (DBNode* n = parent->GetFirstChild(); n != nullNode && depth <= kDepth;
             parent = n, n = n->GetFirstChild()) {
            if (n->GetParent() != parent || n->GetNextSibling() != nullNode)
                ++misplaced;
            bottom = n;
            ++depth;
        }
        EXPECT_EQ(depth, kDepth);
        EXPECT_EQ(misplaced, 0);
        EXPECT_STREQ(bottom->GetTag(), "leaf");

        EXPECT_EQ(db->GetRoot()->FindDescendant("leaf", "bottom"), bottom);
        EXPECT_EQ(db->GetRoot()->FindDescendant(nullptr, "bottom"), bottom);
        EXPECT_EQ(db->GetRoot()->FindDescendant("absent", ""), nullNode);

        // A path is as long as the depth; making it must not take memory
        // growing with the square of the depth (a path kept per ancestor
        // would be about 10 GB here).
        std::string expected = "/DB_ROOT";
        // The finished text has 8 + 99,999 * 2 + 12 = 200,018 characters.
        for (int i = 1; i < kDepth; ++i)
            expected += "/d";
        expected += "/leaf:bottom";
        // Measured after expected is built, so that its memory is not counted. The limit below is
        // in KiB: 64 * 1024 is 64 MiB.
        long before = ResidentKiB();
        EXPECT_EQ(std::string(bottom->GetPath()), expected);
        // The three steps match only the end of the full path: a leading slash does not tie the
        // search to the root.
        EXPECT_EQ(db->FindNodeByPath("/d/d/leaf:bottom"), bottom);
        EXPECT_LT(ResidentKiB() - before, 64L * 1024);

        db->Reset();
        EXPECT_EQ(db->GetRoot()->GetFirstChild(), nullNode);
    });
}

// Paths with and without "id" steps, of a deep node and of its ancestors
// asked afterwards.
TEST_F(LargeTree, PathOfAThousandLevels) {
    constexpr int kDepth = 1000;
    TempDir temp;
    std::string text;
    std::string expected = "/DB_ROOT";
    for (int i = 0; i < kDepth; ++i) {
        // Even levels get an id and odd ones none, so the path starts /DB_ROOT/n:0/n/n:2/n and its
        // last step, level 999, is a plain /n.
        if (i % 2 == 0) {
            text += "<n id=\"" + std::to_string(i) + "\">";
            expected += "/n:" + std::to_string(i);
        } else {
            text += "<n>";
            expected += "/n";
        }
    }
    for (int i = 0; i < kDepth; ++i)
        text += "</n>";
    WriteFile(temp / "path.xml", text);

    RunOnSmallStack([&] {
        ASSERT_EQ(db->ParseFile((temp / "path.xml").c_str(), true), 0);
        DBNode* bottom = db->GetRoot();
        for (int i = 0; i < kDepth; ++i)
            bottom = bottom->GetFirstChild();
        EXPECT_EQ(std::string(bottom->GetPath()), expected);
        EXPECT_STREQ(db->GetRoot()->GetFirstChild()->GetPath(), "/DB_ROOT/n:0");
        // Cutting at the last slash drops the final /n, which leaves the parent's path ending in
        // /n:998.
        EXPECT_STREQ(bottom->GetParent()->GetPath(),
                     expected.substr(0, expected.rfind('/')).c_str());
    });
}

} // namespace
} // namespace loadtest
