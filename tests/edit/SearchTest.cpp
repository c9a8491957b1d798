// Finding nodes by tag and "id" onward from a node, and by slash paths.
#include <cstring>
#include <string>
#include <vector>

#include "EditSupport.h"

namespace edittest {
namespace {

// Paths of the nodes of search.xml, in document order.
const char* const kSoc = "/DB_ROOT/soc:s";
const char* const kB1 = "/DB_ROOT/soc:s/board:b1";
const char* const kB1C0 = "/DB_ROOT/soc:s/board:b1/cpu:c0";
const char* const kK0 = "/DB_ROOT/soc:s/board:b1/cpu:c0/core:k0";
const char* const kDeep = "/DB_ROOT/soc:s/board:b1/cpu:c0/core:k0/cpu:c0";
const char* const kC1 = "/DB_ROOT/soc:s/board:b1/cpu:c1";
const char* const kB2 = "/DB_ROOT/soc:s/board:b2";
const char* const kB2C0 = "/DB_ROOT/soc:s/board:b2/cpu:c0";
const char* const kC9 = "/DB_ROOT/soc:s/cpu:c9";

class SearchTest : public DatabaseTest {
protected:
    // The node at a full path, reached with FindChild step by step (ids here
    // hold no ":"), so that the searches under test are not used to get there.
    DBNode* At(const std::string& path) {
        DBNode* node = Root();
        size_t pos = std::strlen("/DB_ROOT");
        while (node != Null() && pos < path.size()) {
            size_t end = path.find('/', pos + 1);
            std::string step = path.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
            size_t colon = step.find(':');
            std::string tag = step.substr(0, colon);
            std::string id = colon == std::string::npos ? "" : step.substr(colon + 1);
            node = node->FindChild(tag.c_str(), id.c_str());
            pos = end == std::string::npos ? path.size() : end;
        }
        EXPECT_NE(node, Null()) << "no node at " << path;
        return node;
    }

    // The path of a search result, "" for the null node.
    std::string PathOf(DBNode* node) {
        if (node == Null())
            return "";
        EXPECT_NE(node, Root()) << "the root is never a search result";
        return node->GetPath();
    }
};

TEST_F(SearchTest, RepeatedFindNodeFromTheRootReturnsEveryMatchOnceInDocumentOrder) {
    ASSERT_EQ(0, Parse("edit/search.xml"));
    struct Case {
        const char* tag;
        const char* id;
        std::vector<std::string> paths;
    };
    const std::vector<std::string> everything = {kSoc, kB1, kB1C0, kK0, kDeep,
                                                 kC1,  kB2, kB2C0, kC9};
    // After the deep cpu, cpu c1 is the next sibling of one of its ancestors,
    // and board b2 and cpu c9 are next siblings of ancestors further up.
    const Case cases[] = {
        {"cpu", "", {kB1C0, kDeep, kC1, kB2C0, kC9}},
        {"cpu", nullptr, {kB1C0, kDeep, kC1, kB2C0, kC9}},
        {"cpu", "c0", {kB1C0, kDeep, kB2C0}},
        {"", "c0", {kB1C0, kDeep, kB2C0}},
        {"board", "", {kB1, kB2}},
        {"core", "k0", {kK0}},
        {"", "", everything},
        {nullptr, nullptr, everything},
        {"Cpu", "", {}},
        {"cpu", "C0", {}},
        {"cpu", "c", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tag ") + (c.tag ? c.tag : "(null)") + ", id " +
                     (c.id ? c.id : "(null)"));
        std::vector<std::string> found;
        DBNode* node = Root();
        // More results than nodes in the tree would mean the search repeats itself.
        for (int guard = 0; guard < 20; ++guard) {
            node = db->FindNode(node, c.tag, c.id);
            if (node == Null())
                break;
            found.push_back(PathOf(node));
        }
        EXPECT_EQ(c.paths, found);
    }
}

TEST_F(SearchTest, FindNodeOnlyLooksAfterItsStart) {
    ASSERT_EQ(0, Parse("edit/search.xml"));
    struct Case {
        const char* start;
        const char* tag;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        // Empty tag and id: the node that follows in document order.
        {kSoc, "", "", kB1},  // the first child
        {kB1C0, "", "", kK0}, // the first child
        {kDeep, "", "", kC1}, // no child, no sibling: the nearest ancestor's next sibling
        {kC1, "", "", kB2},   // no child, no sibling: the parent's next sibling
        {kB2C0, "", "", kC9}, // the same one level further up
        {kC9, "", "", ""},    // the last node of the document
        {kB1, "cpu", "c0", kB1C0},   {kC1, "cpu", "c0", kB2C0}, // never a match before the start
        {kK0, "board", "b1", ""},                               // never an ancestor
        {kSoc, "soc", "s", ""},                                 // never the start itself
        {kDeep, "cpu", "c0", kB2C0},                            // a match of its own tag and id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + c.start + ", tag " + c.tag + ", id " + c.id);
        DBNode* start = At(c.start);
        EXPECT_EQ(c.expected, PathOf(db->FindNode(start, c.tag, c.id)));
    }
}

TEST_F(SearchTest, FindNodeWithoutAStartOrTreeFindsNothing) {
    EXPECT_EQ(Null(), db->FindNode(Root(), "", "")) << "the empty tree";
    ASSERT_EQ(0, Parse("edit/search.xml"));
    EXPECT_EQ(Null(), db->FindNode(nullptr, "cpu", ""));
    EXPECT_EQ(Null(), db->FindNode(Null(), "cpu", ""));
    EXPECT_EQ(Null(), db->FindNode(Null(), "", ""));
}

TEST_F(SearchTest, FindNodeByPathMatchesTheLastStepAndTheWholePathAsText) {
    ASSERT_EQ(0, Parse("edit/paths.xml"));
    const char* const b0c0 = "/DB_ROOT/soc:s/board:b0/cpu:c0";
    const char* const b1c0x = "/DB_ROOT/soc:s/board:b1/cpu:c0:x";
    const char* const b1c0 = "/DB_ROOT/soc:s/board:b1/cpu:c0";
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        // b0's c0 comes first, and c0:x's path also holds the text.
        {"board:b1/cpu:c0", b1c0},
        {"cpu", b0c0},           // no colon: the first cpu, whatever its id
        {"cpu:c0:x", b1c0x},     // the id runs to the end of the step
        {"board:b1/", b1c0x},    // any tag and id: the first node below board b1
        {"", "/DB_ROOT/soc:s"},  // the document element
        {"ard:b1/cpu:c0", b1c0}, // earlier steps are plain text
        {"/DB_ROOT/soc:s/board:b1/cpu:c0", b1c0},
        {"soc:s/board:b1", "/DB_ROOT/soc:s/board:b1"},
        {"board:b0/cpu:c0:x", ""}, // tag and id exist, the path does not
        {"cpu:c7", ""},
        {"board:b1/cpu:C0", ""}, // case-sensitive
        {"/DB_ROOT", ""},        // the root is never a candidate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("path \"") + c.path + "\"");
        DBNode* found = db->FindNodeByPath(c.path);
        EXPECT_EQ(c.expected, PathOf(found));
        if (*c.expected == '\0') {
            EXPECT_EQ(Null(), found);
        }
    }
}

TEST_F(SearchTest, FindNodeByPathWithoutPathOrTreeGivesTheNullNode) {
    EXPECT_EQ(Null(), db->FindNodeByPath("")) << "the empty tree has no document element";
    EXPECT_EQ(Null(), db->FindNodeByPath("cpu"));
    EXPECT_EQ(Null(), db->FindNodeByPath(nullptr));
    ASSERT_EQ(0, Parse("edit/paths.xml"));
    EXPECT_EQ(Null(), db->FindNodeByPath(nullptr));
}

} // namespace
} // namespace edittest
