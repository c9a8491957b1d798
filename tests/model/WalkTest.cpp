// The walk every part of the library visits nodes with: enter and leave
// events in document order with the depth of each node, a skip of a node's
// children that still leaves the node, a stop after which nothing more is
// heard, a chain that goes on to the siblings of its first node, and the
// onward walk of the searches, which never climbs out of its bound. Trees far
// deeper than any call stack could recurse through are walked and released.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Walk.h"

using namespace targetdb;

namespace {

using walk::Next;

class WalkTest : public ::testing::Test {
protected:
    void TearDown() override { delete root; }

    // Builds the outline under `root`: names, each optionally followed by
    // its children in parentheses, e.g. "a(b(c d) e) f".
    void Build(const std::string& outline) {
        std::vector<CDBNode*> open{root};
        CDBNode* last = nullptr;
        std::string name;
        auto flush = [&] {
            if (name.empty())
                return;
            last = Add(open.back(), name);
            name.clear();
        };
        for (char c : outline) {
            if (c == '(') {
                flush();
                open.push_back(last);
            } else if (c == ')') {
                flush();
                open.pop_back();
            } else if (c == ' ') {
                flush();
            } else {
                name += c;
            }
        }
        flush();
    }

    CDBNode* Add(CDBNode* parent, const std::string& tag) {
        CDBNode* n = DBNodeMgr::CreateNode(*storage);
        parent->AppendChild(n);
        n->SetParent(parent);
        n->SetTag(tag.c_str());
        nodes[tag] = n;
        return n;
    }

    StorageRef storage = StorageRef::Adopt(TreeStorage::Make());
    CDBNode* root = DBNodeMgr::CreateNode(*storage);
    std::map<std::string, CDBNode*> nodes;
};

// Records the events of a walk as "+tag depth" and "-tag depth", answering
// Enter with kSkipChildren at `skip` and kStop at `stop`.
struct Recorder {
    std::string skip, stop;
    std::string events;
    Next Enter(CDBNode* n, std::size_t depth) {
        events += " +" + std::string(n->TagText()) + std::to_string(depth);
        if (n->TagText() == stop)
            return Next::kStop;
        return n->TagText() == skip ? Next::kSkipChildren : Next::kChildren;
    }
    void Leave(CDBNode* n, std::size_t depth) {
        events += " -" + std::string(n->TagText()) + std::to_string(depth);
    }
};

const char kTree[] = "a(b(c d) e(f)) g(h)";

struct EventCase {
    const char* name;
    bool chain; // walk::Chain rather than walk::Subtree, from "a"
    const char* skip;
    const char* stop;
    const char* events;
    const char* stoppedAt; // "" when the walk runs to its end
};

TEST_F(WalkTest, EventsComeInDocumentOrderWithLeavesAfterChildren) {
    const EventCase cases[] = {
        {"subtree", false, "", "", " +a0 +b1 +c2 -c2 +d2 -d2 -b1 +e1 +f2 -f2 -e1 -a0", ""},
        {"chain", true, "", "", " +a0 +b1 +c2 -c2 +d2 -d2 -b1 +e1 +f2 -f2 -e1 -a0 +g0 +h1 -h1 -g0",
         ""},
        {"skip", false, "b", "", " +a0 +b1 -b1 +e1 +f2 -f2 -e1 -a0", ""},
        {"skipTop", true, "a", "", " +a0 -a0 +g0 +h1 -h1 -g0", ""},
        {"stopInside", false, "", "d", " +a0 +b1 +c2 -c2 +d2", "d"},
        {"stopAtSibling", true, "", "g", " +a0 +b1 +c2 -c2 +d2 -d2 -b1 +e1 +f2 -f2 -e1 -a0 +g0",
         "g"},
    };
    Build(kTree);
    for (const EventCase& c : cases) {
        Recorder r{c.skip, c.stop, ""};
        auto enter = [&r](CDBNode* n, std::size_t d) { return r.Enter(n, d); };
        auto leave = [&r](CDBNode* n, std::size_t d) { r.Leave(n, d); };
        CDBNode* at = c.chain ? walk::Chain(nodes["a"], enter, leave)
                              : walk::Subtree(nodes["a"], enter, leave);
        EXPECT_EQ(r.events, c.events) << c.name;
        EXPECT_EQ(at, *c.stoppedAt ? nodes[c.stoppedAt] : nullptr) << c.name;
    }
}

TEST_F(WalkTest, ASentinelOrANullStartIsWalkedAlone) {
    Recorder r;
    auto enter = [&r](CDBNode* n, std::size_t d) { return r.Enter(n, d); };
    auto leave = [&r](CDBNode* n, std::size_t d) { r.Leave(n, d); };
    walk::Chain(NULL_NODE, enter, leave);
    std::string tag = NULL_NODE->TagText();
    EXPECT_EQ(r.events, " +" + tag + "0 -" + tag + "0");
    r.events.clear();
    walk::Subtree(nullptr, enter, leave);
    EXPECT_EQ(r.events, "");
}

struct OnwardCase {
    const char* from;
    const char* bound; // "" for the root
    const char* entered;
};

TEST_F(WalkTest, OnwardGoesOnThroughTheAncestorsSiblingsUpToItsBound) {
    const OnwardCase cases[] = {
        {"b", "", " c d e f g h"},
        {"c", "", " d e f g h"},
        {"c", "a", " d e f"},
        {"c", "b", " d"},
        {"d", "b", ""},
        {"a", "a", " b c d e f"},
        {"h", "", ""},
        {"f", "e", ""},
    };
    Build(kTree);
    for (const OnwardCase& c : cases) {
        std::string entered;
        const DBNode* bound = *c.bound ? nodes[c.bound] : root;
        walk::Onward(nodes[c.from], bound, [&entered](CDBNode* n) {
            entered += " " + std::string(n->TagText());
            return Next::kChildren;
        });
        EXPECT_EQ(entered, c.entered) << "from " << c.from << " below " << c.bound;
    }
    // A skip leaves the node's children out; a stop ends the walk there.
    std::string entered;
    CDBNode* at = walk::Onward(nodes["b"], root, [&entered](CDBNode* n) {
        entered += " " + std::string(n->TagText());
        if (std::string(n->TagText()) == "g")
            return Next::kStop;
        return std::string(n->TagText()) == "e" ? Next::kSkipChildren : Next::kChildren;
    });
    EXPECT_EQ(entered, " c d e g");
    EXPECT_EQ(at, nodes["g"]);
}

// A tree deeper than the call stack could hold frames for, with a sibling at
// every level: the walk's depth counts every level, and the release of the
// tree completes.
TEST_F(WalkTest, DeepTreesAreWalkedAndReleasedWithoutRecursion) {
    constexpr std::size_t kDepth = 500000;
    CDBNode* parent = root;
    for (std::size_t i = 0; i < kDepth; ++i) {
        CDBNode* n = DBNodeMgr::CreateNode(*storage);
        parent->AppendChild(n);
        n->SetParent(parent);
        Add(parent, "leaf"); // a sibling after the deep chain at every level
        parent = n;
    }
    std::size_t entered = 0, deepest = 0, left = 0;
    walk::Subtree(
        root,
        [&](CDBNode*, std::size_t depth) {
            ++entered;
            deepest = depth > deepest ? depth : deepest;
            return Next::kChildren;
        },
        [&](CDBNode*, std::size_t) { ++left; });
    EXPECT_EQ(entered, 2 * kDepth + 1);
    EXPECT_EQ(left, entered);
    EXPECT_EQ(deepest, kDepth);
    // TearDown releases the tree, the library's own walk deleting each node
    // on its leave event; the sanitizer build sees any read of a deleted node.
}

} // namespace
