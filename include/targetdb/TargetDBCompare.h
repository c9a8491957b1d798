// What changed between two loaded databases, node by node, with the file and
// line of each side.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBSourceEdits. Reach them with
//   static_cast<TargetDBCompare*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names. The change records are described in
// targetdb/TargetDBChanges.h, with the lifetime of every text they hand out.
//
// Threads. A comparison reads the trees of both objects: neither may be
// used by another thread while it runs. A caller that locks each object
// takes the two locks in one fixed order whichever side is which.
#ifndef TARGETDB_TARGETDBCOMPARE_H
#define TARGETDB_TARGETDBCOMPARE_H

#include <cstdint>

#include "targetdb/TargetDBSourceEdits.h"
#include "targetdb/TargetDBChanges.h"

class TargetDBCompare : public TargetDBSourceEdits {
public:
    // Compares this object's tree, the old side, with the tree of `other`,
    // the new side (another database object of this library; it may be this
    // object itself), with `flags` (TARGETDB_COMPARE_...) and leaving out
    // the attributes named in `ignored` (`ignoredCount` texts) on both sides.
    // Keeps the list of changes in this object, replacing the previous one,
    // and returns how many there are: 0 when the trees are the same. -1 (and
    // no list) when `other` is null or no object of this library, or
    // `ignored` is null while `ignoredCount` is not 0. Runs without
    // recursion, in memory linear in the size of the trees.
    virtual std::int32_t Compare(TargetDB* other, std::uint32_t flags, const char* const* ignored,
                                 std::uint32_t ignoredCount) = 0;
    // The number of changes the last Compare found; 0 before any.
    virtual std::uint32_t GetChangeCount() = 0;
    // Fills `change` with change `index` and returns 0; -1 (and `change`
    // untouched) when there is no such change or `change` is null.
    virtual std::int32_t GetChange(std::uint32_t index, TargetDBChange* change) = 0;
    // How many elements of each side's last ParseFile had character data,
    // which the trees do not hold and the comparison therefore did not see:
    // `newSide` false for this object's, true for the other's, as they were
    // when the last Compare ran. 0 before any.
    virtual std::uint32_t GetCompareDroppedText(bool newSide) = 0;
};

#endif
