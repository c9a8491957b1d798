// The subcommands of the targetdb tool. Each returns the process's exit
// status: kOk, kFailed (the operation failed) or kUsage (a usage error).
#ifndef TARGETDB_TOOLS_COMMANDS_H
#define TARGETDB_TOOLS_COMMANDS_H

#include <string>
#include <vector>

#include "Database.h"
#include "Diff.h"

namespace tool {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

// Everything the command line can set; each subcommand reads its part.
struct Settings {
    LoadOptions load;
    unsigned indent = 2;
    bool attributeLines = false; // XML: each attribute on a line of its own
    bool compact = false;        // JSON: no whitespace
    bool expand = false;         // set/add/rm: save fully expanded
    bool force = false;          // -o: write what a check refuses (lost text, merging siblings)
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
    bool inPlace = false;                 // set/add/rm: write the edits at their source
    bool shared = false;                  // -i: also into files loaded more than once
    bool dryRun = false;                  // -i: print the change as a diff, write nothing
    DiffOptions diff;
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

// Checks the settings that need the file system before anything is loaded,
// saying what is wrong on standard error.
bool CheckLoadOptions(const LoadOptions& options);

// The warnings of a load, on standard error: the parser's, and character
// data that was not kept; none with --quiet.
void PrintWarnings(const std::string& file, const LoadResult& result, const LoadOptions& options);

// Prints "targetdb: SUBJECT: CAUSE" on standard error.
void Error(const std::string& subject, const std::string& cause);

// Splits "TAG:ID" at its first colon; without a colon the whole text is the tag.
void SplitTagId(const std::string& text, std::string& tag, std::string& id);

} // namespace tool

#endif
