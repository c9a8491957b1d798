// The comparison of two loaded trees: the changes from an old tree to a new
// one, in document order, each with the sites of both sides.
//
// Nodes are matched among the children of two matched nodes by tag and "id".
// Children that share both (nodes without an id above all) are aligned as
// `diff` aligns lines: a longest common subsequence of them, nodes being
// equal when their compared attributes are; the unmatched ones between two
// matched pairs are then paired in order, as diff shows a changed block, and
// what is left over on one side is added or removed. The subsequence is
// found with Myers' linear-space method, so memory stays linear in the
// length of the sibling lists; its time is the lists' length times the
// number of differences, which is bounded: past kMaxEditCost differences
// between two lists the alignment takes the furthest-reaching path found and
// is no longer minimal (still valid: every node is matched, added or
// removed once).
//
// The walk over both trees keeps an explicit stack of matched pairs, one
// entry per level, so it needs no call depth however deep the trees are.
#ifndef TARGETDB_DATABASE_COMPARE_H
#define TARGETDB_DATABASE_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/CDBNode.h"
#include "model/Provenance.h"

namespace targetdb {

namespace compare {

// One tree to compare: its root and where its nodes came from.
struct Side {
    CDBNode* root;
    const Provenance* provenance;
};

struct Options {
    bool ignoreIncludes = false;
    bool order = false;
    std::vector<std::string> ignored; // attribute names left out on both sides
};

struct SiteText {
    std::string file; // "" for no site
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// One change; the kinds and the meaning of each field are those of
// TargetDBChange (targetdb/TargetDBChanges.h).
struct Change {
    std::int32_t kind = 0;
    std::string oldAddress;
    std::string newAddress;
    std::string subtree;
    std::string name;
    std::string oldValue;
    std::string newValue;
    std::uint32_t nodeCount = 0;
    SiteText oldSite;
    SiteText newSite;
};

// What a database object keeps of its last comparison.
struct Result {
    std::vector<Change> changes;
    std::uint32_t droppedText[2] = {0, 0}; // old side, new side
};

// Past this many differences between two sibling lists the alignment stops
// looking for the shortest edit script.
constexpr std::size_t kMaxEditCost = 4096;

// The changes from `oldSide` to `newSide`, in document order.
std::vector<Change> Run(const Side& oldSide, const Side& newSide, const Options& options);

// An alignment of two sequences of `oldCount` and `newCount` items by a
// longest common subsequence (bounded as above), for `equal(i, j)` telling
// whether old item i equals new item j. Fills `match` with, for each old
// item, the new item it is aligned with, or SIZE_MAX; pairs are in
// increasing order on both sides.
template <class Equal>
void AlignSequences(std::size_t oldCount, std::size_t newCount, Equal&& equal,
                    std::vector<std::size_t>& match);

} // namespace compare

} // namespace targetdb

#include "database/CompareAlign.h"

#endif
