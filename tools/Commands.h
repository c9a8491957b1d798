// The subcommands of the targetdb tool. Each returns the process's exit
// status: kOk, kFailed (the operation failed) or kUsage (a usage error).
#ifndef TARGETDB_TOOLS_COMMANDS_H
#define TARGETDB_TOOLS_COMMANDS_H

#include <string>
#include <vector>

#include "Database.h"

namespace tool {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

// Everything the command line can set; each subcommand reads its part.
struct Settings {
    LoadOptions load;
    unsigned indent = 2;
    bool attributeLines = false; // XML: each attribute on a line of its own
    bool compact = false;        // JSON: no whitespace
    bool expand = false;         // set/add/rm: save fully expanded
    bool force = false;          // expanded saves: write siblings that merge on reload
    bool dot = false;            // includes: Graphviz output
    bool first = false;          // a path naming several nodes takes the first
    bool where = false;          // find, dump: the creating site of each node
    bool noPaths = false;        // export: leave out each node's path
    std::vector<std::string> files;
    std::string file;
    std::string path;
    std::string query;                    // find: [TAG][:ID]
    std::vector<std::string> attributes;  // find --attr NAME[=VALUE]
    std::string attribute;                // get
    std::vector<std::string> names;       // rm: attribute names
    std::string node;                     // add: TAG[:ID]
    std::vector<std::string> assignments; // NAME=VALUE
    std::string output;                   // "-" for standard output
};

int RunCheck(const Settings& settings);
int RunDump(const Settings& settings);
int RunFind(const Settings& settings);
int RunGet(const Settings& settings);
int RunWhere(const Settings& settings);
int RunSet(const Settings& settings);
int RunAdd(const Settings& settings);
int RunFlatten(const Settings& settings);
int RunIncludes(const Settings& settings);
int RunExport(const Settings& settings);
int RunRemove(const Settings& settings);

// Prints "targetdb: SUBJECT: CAUSE" on standard error.
void Error(const std::string& subject, const std::string& cause);

// Splits "TAG:ID" at its first colon; without a colon the whole text is the tag.
void SplitTagId(const std::string& text, std::string& tag, std::string& id);

} // namespace tool

#endif
