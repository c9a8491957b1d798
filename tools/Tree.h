// Walks over a loaded tree: counts, the include structure and the JSON form.
// Every one of them, here and elsewhere in the tool, is WalkTree below: it
// follows the nodes' links, so deep trees and long sibling lists cost neither
// memory nor call depth.
#ifndef TARGETDB_TOOLS_TREE_H
#define TARGETDB_TOOLS_TREE_H

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"

namespace tool {

struct TreeCounts {
    std::size_t elements = 0;   // nodes below the root
    std::size_t attributes = 0; // attributes of those nodes
};

TreeCounts CountTree(Database& database);

// Whether `node` stands for an include or instance element: such a tag and
// an href (without one the element is an ordinary one).
bool IsIncludeElement(Database& database, DBNode* node);

// The node that the include node `element` loaded and grafted after itself:
// its next sibling when that carries the same href and is no include node;
// null when it loaded nothing.
DBNode* LoadedBy(Database& database, DBNode* element);

// One include or instance element of the loaded tree.
struct IncludeLink {
    int depth = 0;    // 0 for an element of the top file
    std::string tag;  // "include" or "instance"
    std::string href; // as written in the element
    std::string id;   // the element's "id", when it has one
    bool hasId = false;
    std::string from;          // full name of the file that holds the element
    std::string target;        // full name of the file it loaded; "" when none
    DBNode* element = nullptr; // the include node
    DBNode* loaded = nullptr;  // the node grafted from `target`; null when none
    // The file that was read but left out because the root filter refused
    // its first element; "" otherwise.
    std::string filtered;
};

// Marks the links of `links` whose file was found and read without a
// report but grafted nothing: the root filter of `options` refused it.
void MarkFiltered(Database& database, const LoadOptions& options, const LoadResult& result,
                  std::vector<IncludeLink>& links);

// What a WalkTree visitor's enter asks of the walk.
enum class WalkNext {
    kChildren,     // go on into the node's children
    kSkipChildren, // leave the node's subtree unvisited
    kStop,         // end the walk here, with no more calls
};

// The tool's one walk: `top` and its subtree in document order, through the
// nodes' first-child, next-sibling and parent links. enter(node, depth) is
// called when the walk reaches a node (`top` at depth 0) and answers what it
// does next; leave(node, depth) when the node's subtree is done, after the
// leave of its last child, also when its children were skipped.
template <class Enter, class Leave>
void WalkTree(Database& database, DBNode* top, Enter&& enter, Leave&& leave) {
    if (database.IsNull(top))
        return;
    DBNode* node = top;
    int depth = 0;
    for (;;) {
        WalkNext next = enter(node, depth);
        if (next == WalkNext::kStop)
            return;
        DBNode* child = next == WalkNext::kChildren ? node->GetFirstChild() : nullptr;
        if (!database.IsNull(child)) {
            node = child;
            ++depth;
            continue;
        }
        for (;;) {
            leave(node, depth);
            if (depth == 0)
                return;
            DBNode* sibling = node->GetNextSibling();
            if (!database.IsNull(sibling)) {
                node = sibling;
                break;
            }
            node = node->GetParent();
            --depth;
            if (database.IsNull(node))
                return;
        }
    }
}

// WalkTree with enter only.
template <class Enter> void WalkTree(Database& database, DBNode* top, Enter&& enter) {
    WalkTree(database, top, enter, [](DBNode*, int) {});
}

// Calls `visit` with every node of the tree, the root (depth 0) first, in
// document order, without recursion.
void ForEachInDocumentOrder(Database& database, const std::function<void(DBNode*, int)>& visit);

// The include and instance elements in document order. With `expanded`
// (includes followed), the node that follows an include node, carries the
// same href and is no include node itself is the file it loaded; its
// subtree comes from that file.
std::vector<IncludeLink> CollectIncludes(Database& database, const std::string& topFile,
                                         bool expanded);

// One node of a snapshot: the tree in document order, copied out of the
// library so that it can be compared with a later load.
struct SnapshotEntry {
    std::size_t parent; // index of the parent entry; the root is its own parent
    int depth;
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The tree from the root. With `asExpanded`, as a fully expanded save
// writes it: the include elements of followed includes are left out with
// what is below them.
std::vector<SnapshotEntry> TakeSnapshot(Database& database, bool asExpanded = false);

// The include whose loaded content holds `node` (the innermost one), or
// null when `node` is content of the loaded file itself.
const IncludeLink* IncludedFrom(Database& database, const std::vector<IncludeLink>& links,
                                DBNode* node);

// "" when both snapshots hold the same tree, else where and how `actual`
// first differs from `expected`, in words.
std::string CompareSnapshots(const std::vector<SnapshotEntry>& expected,
                             const std::vector<SnapshotEntry>& actual);

// Writes the tree from the root as JSON: {"tag", "attributes" (in order),
// "children"}, each level indented by `indent` blanks, or on one line
// without any whitespace when `indent` is negative. The layout is that of
// nlohmann::json::dump; the writer streams, so no depth of tree needs stack.
// Each node's object also has its "path" (unless `paths` is false: a tree N
// levels deep has paths of N steps), as find prints it, and its "source",
// the creating site as "FILE:LINE:COLUMN" (null for the root).
void WriteJson(Database& database, std::ostream& out, int indent, bool paths);

// Writes the dump of the library's DBNode::Print from the root, with
// `sites` each node's line followed by a tab and its creating site. Texts
// from the database are written as Shown(out, ...) gives them.
void WriteDump(Database& database, std::ostream& out, bool sites);

} // namespace tool

#endif
