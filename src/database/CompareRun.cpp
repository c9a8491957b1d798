// The comparison operations of the database object: both trees are read as
// they stand, and the changes kept with texts of their own.

#include "database/CTargetDB.h"

namespace compare = targetdb::compare;

// Returns the number of changes, or -1 when `other` is null or not a CTargetDB, or when `ignored`
// is null with a nonzero count.
std::int32_t CTargetDB::Compare(TargetDB* other, std::uint32_t flags, const char* const* ignored,
                                std::uint32_t ignoredCount) {
    auto* newSide = dynamic_cast<CTargetDB*>(other);
    // Cleared before the arguments are checked, so a failed call leaves no changes from an earlier
    // comparison behind.
    comparison = compare::Result();
    if (newSide == nullptr || (ignored == nullptr && ignoredCount != 0))
        return -1;
    compare::Options options;
    options.ignoreIncludes = (flags & TARGETDB_COMPARE_IGNORE_INCLUDES) != 0;
    options.order = (flags & TARGETDB_COMPARE_ORDER) != 0;
    // Null entries in the list are skipped rather than ending it.
    for (std::uint32_t i = 0; i < ignoredCount; ++i)
        if (ignored[i] != nullptr)
            options.ignored.emplace_back(ignored[i]);
    // This object is the old side and `other` the new one, so a node found only in `other` counts
    // as added.
    compare::Side oldTree{static_cast<CDBNode*>(root), &provenance};
    compare::Side newTree{static_cast<CDBNode*>(newSide->root), &newSide->provenance};
    comparison.changes = compare::Run(oldTree, newTree, options);
    // Copied now, so reading the counts later does not need `other`.
    comparison.droppedText[0] = diagnostics.droppedText;
    comparison.droppedText[1] = newSide->diagnostics.droppedText;
    return static_cast<std::int32_t>(comparison.changes.size());
}

std::uint32_t CTargetDB::GetChangeCount() {
    return static_cast<std::uint32_t>(comparison.changes.size());
}

// On -1 `*change` is left untouched. The strings handed out point into `comparison`, so they last
// only until the next Compare or the end of this object.
std::int32_t CTargetDB::GetChange(std::uint32_t index, TargetDBChange* change) {
    if (change == nullptr || index >= comparison.changes.size())
        return -1;
    const compare::Change& c = comparison.changes[index];
    *change =
        TargetDBChange{c.kind,
                       c.oldAddress.c_str(),
                       c.newAddress.c_str(),
                       c.subtree.c_str(),
                       c.name.c_str(),
                       c.oldValue.c_str(),
                       c.newValue.c_str(),
                       c.nodeCount,
                       TargetDBSite{c.oldSite.file.c_str(), c.oldSite.line, c.oldSite.column},
                       TargetDBSite{c.newSite.file.c_str(), c.newSite.line, c.newSite.column}};
    return 0;
}

std::uint32_t CTargetDB::GetCompareDroppedText(bool newSide) {
    return comparison.droppedText[newSide ? 1 : 0];
}
