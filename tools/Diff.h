// targetdb diff: what changed between two databases, node by node, with the
// file and line of each side; also between two revisions of a database in a
// git repository.
#ifndef TARGETDB_TOOLS_DIFF_H
#define TARGETDB_TOOLS_DIFF_H

#include <string>
#include <vector>

namespace tool {

struct Settings;

// The exit statuses of diff, as diff(1) has them.
enum DiffStatus { kSame = 0, kDifferent = 1, kTrouble = 2 };

struct DiffOptions {
    std::vector<std::string> files; // A B, or with --git: REV[..REV] FILE
    bool git = false;
    bool ignoreIncludes = false;
    bool order = false;
    std::vector<std::string> ignored; // --ignore-attr
    bool json = false;
    bool stat = false;
    bool allowErrors = false;
};

// Compares the two databases of settings.diff with the load options of
// `settings` applied to both; returns a DiffStatus.
int RunDiff(const Settings& settings);

} // namespace tool

#endif
