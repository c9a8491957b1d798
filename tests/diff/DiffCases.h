// The table of comparison cases shared by the tests of the library (C++ and
// the C table) and of the tool: pairs of small databases in tests/data/diff,
// the flags of the comparison and the changes expected, in order, with the
// text the tool writes for them.
#ifndef TARGETDB_TESTS_DIFF_DIFFCASES_H
#define TARGETDB_TESTS_DIFF_DIFFCASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "CaseName.h"
#include "targetdb/TargetDBChanges.h"

namespace difftest {

using testsupport::operator<<;

// One expected change. Sites are "FILE@MARKER": the start tag on the first
// line of FILE (relative to tests/data/diff) that holds MARKER; "" for none.
struct Expected {
    std::int32_t kind;
    std::string address; // on the new side, or the old one for a removal
    std::string name;
    std::string oldValue;
    std::string newValue;
    std::uint32_t count;
    std::string oldSite;
    std::string newSite;
};

struct Case {
    const char* name;
    std::string oldFile; // relative to tests/data/diff
    std::string newFile;
    std::uint32_t flags;
    std::vector<std::string> ignored;
    std::vector<Expected> changes;
    // What the tool writes below its "--- A" and "+++ B" lines.
    std::string text;
};

const std::vector<Case>& Cases();

// tests/data/diff
std::string DataDir();
// "FILE:LINE:COLUMN" of a "FILE@MARKER" site, with the full name of FILE as
// the library resolves it; "" for "".
std::string SiteOf(const std::string& site);

} // namespace difftest

#endif
