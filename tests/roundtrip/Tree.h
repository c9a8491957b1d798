// A database tree copied out through the public interface, so that a tree
// can be compared with the tree another load gives.
#ifndef TARGETDB_TESTS_ROUNDTRIP_TREE_H
#define TARGETDB_TESTS_ROUNDTRIP_TREE_H

#include <string>
#include <utility>
#include <vector>

#include "targetdb/TargetDB.h"

namespace roundtrip {

struct Tree {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Tree> children;
};

// An include or instance element that was followed: it has an href.
bool IsIncludeNode(TargetDB* db, DBNode* node);

// The tree of `node`; include nodes are left out unless `includeNodes`.
Tree Snapshot(TargetDB* db, DBNode* node, bool includeNodes);

// What a file that holds `tree` as it stands loads as: a child with an "id"
// attribute merges into the first earlier sibling with its tag and "id" (a
// missing "id" reads as empty), its values overwriting in place or appended,
// its children following that sibling's.
void MergeAsALoadDoes(Tree& tree);

// "" when the trees are the same, else where they first differ.
std::string FirstDifference(const Tree& expected, const Tree& actual);

// The number of nodes of the tree.
std::size_t NodeCount(const Tree& tree);

} // namespace roundtrip

#endif
