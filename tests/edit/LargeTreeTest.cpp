// Searching, saving and dumping trees far wider and deeper than any stack:
// a million siblings and a hundred thousand nested elements, generated here;
// and removing from them.
#include <fstream>
#include <string>

#include "EditSupport.h"
#include "targetdb/TargetDBLimits.h"
#include "targetdb/TargetDBSettings.h"

namespace edittest {
namespace {

using testsupport::ReadFile;

constexpr int kSiblings = 1000000;
constexpr int kDepth = 100000;

class LargeTreeTest : public DatabaseTest {
protected:
    // Writes `text` to a file in the temporary directory and parses it.
    void Load(const std::string& text) {
        const std::string path = dir + "/large.xml";
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        ASSERT_EQ(0, db->ParseFile(path.c_str(), false));
    }

    static std::string Repeat(const std::string& piece, int count) {
        std::string out;
        out.reserve(piece.size() * static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            out += piece;
        return out;
    }
};

TEST_F(LargeTreeTest, AMillionSiblings) {
    const std::string body =
        "<list>\n" + Repeat("<n/>\n", kSiblings - 1) + "<n id=\"last\"/>\n</list>\n";
    ASSERT_NO_FATAL_FAILURE(Load(body));

    DBNode* last = db->FindNode(Root(), "n", "last");
    ASSERT_NE(Null(), last);
    EXPECT_EQ(Null(), last->GetNextSibling());
    EXPECT_EQ(Null(), db->FindNode(Root(), "missing", ""));
    int count = 0;
    for (DBNode* n = db->FindNode(Root(), "n", ""); n != Null(); n = db->FindNode(n, "n", ""))
        ++count;
    EXPECT_EQ(kSiblings, count);

    EXPECT_EQ(kDeclaration + body, SaveText(0, true, false));
    db->SetAttribute(last, "v", "1");
    std::string marked = body;
    marked.replace(marked.rfind("<n id=\"last\"/>"), 14, "<n id=\"last\" v=\"1\"/>");
    EXPECT_EQ(kDeclaration + marked, SaveText(0, true, true));

    const std::string dump = "Tag: DB_ROOT <save-root>\n"
                             "  Tag: list <save-root>\n" +
                             Repeat("    Tag: n\n", kSiblings - 1) +
                             "    Tag: n <modified> <save-root>\n"
                             "        id = last\n"
                             "        v = 1 <modified>\n";
    EXPECT_EQ(dump, Dump(Root(), 0));

    // The last of a million siblings is removed, and the list still ends.
    auto* ext = static_cast<TargetDBLimits*>(db);
    ASSERT_EQ(0, ext->RemoveNode(last));
    EXPECT_EQ(Null(), db->FindNode(Root(), "n", "last"));
}

TEST_F(LargeTreeTest, AHundredThousandLevels) {
    const std::string text =
        Repeat("<d>", kDepth - 1) + "<d id=\"bottom\"/>" + Repeat("</d>", kDepth - 1) + "\n";
    // Deeper than the default limit on nesting.
    static_cast<TargetDBSettings*>(db)->SetMaxDepth(kDepth);
    ASSERT_NO_FATAL_FAILURE(Load(text));

    DBNode* bottom = db->FindNode(Root(), "d", "bottom");
    ASSERT_NE(Null(), bottom);
    EXPECT_EQ(Null(), bottom->GetFirstChild());
    EXPECT_EQ(Null(), db->FindNode(Root(), "missing", ""));
    int count = 0;
    for (DBNode* n = db->FindNode(Root(), "d", ""); n != Null(); n = db->FindNode(n, "d", ""))
        ++count;
    EXPECT_EQ(kDepth, count);

    const std::string opening = Repeat("<d>\n", kDepth - 1);
    const std::string closing = Repeat("</d>\n", kDepth - 1);
    EXPECT_EQ(kDeclaration + opening + "<d id=\"bottom\"/>\n" + closing, SaveText(0, true, false));
    db->SetAttribute(bottom, "v", "1");
    EXPECT_EQ(kDeclaration + opening + "<d id=\"bottom\" v=\"1\"/>\n" + closing,
              SaveText(0, true, true));

    // The dump indents by two per level; starting this far below zero keeps
    // every line unindented.
    const std::string dump = "Tag: DB_ROOT <save-root>\n" +
                             Repeat("Tag: d <save-root>\n", kDepth - 1) +
                             "Tag: d <modified> <save-root>\n"
                             "  id = bottom\n"
                             "  v = 1 <modified>\n";
    EXPECT_EQ(dump, Dump(Root(), -2 * kDepth - 4));

    // Removing the top releases all the levels below it without recursion.
    auto* ext = static_cast<TargetDBLimits*>(db);
    ASSERT_EQ(0, ext->RemoveNode(Root()->GetFirstChild()));
    EXPECT_EQ(Null(), Root()->GetFirstChild());
}

} // namespace
} // namespace edittest
