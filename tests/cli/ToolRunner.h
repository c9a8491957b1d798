// Runs the built targetdb tool in a child process and collects what it wrote.
#ifndef TARGETDB_TESTS_CLI_TOOLRUNNER_H
#define TARGETDB_TESTS_CLI_TOOLRUNNER_H

#include <string>
#include <utility>
#include <vector>

namespace cli {

struct RunOptions {
    std::string cwd;                                      // "" keeps the test's directory
    std::vector<std::pair<std::string, std::string>> env; // added to the environment
    long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes for the child; -1 for none
    long stackLimit = -1;    // RLIMIT_STACK in bytes for the child; -1 for none
};

struct RunResult {
    int exitCode = -1; // the exit status, or 128 + signal number
    std::string out;
    std::string err;
};

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});

// Directories of the sources, the fixtures and the examples.
std::string SourceDir();
std::string DataDir();
std::string ExamplesDir();

// Replaces "@DATA@", "@EX@", "@SRC@" and "@TMP@" (with `tmp`) in each text.
std::vector<std::string> Expand(const std::vector<std::string>& texts, const std::string& tmp = "");

// Copies the directory tree `from` into `to`.
void CopyTree(const std::string& from, const std::string& to);

} // namespace cli

#endif
