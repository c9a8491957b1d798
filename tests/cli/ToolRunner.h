// Runs the built targetdb tool in a child process and collects what it wrote.
#ifndef TARGETDB_TESTS_CLI_TOOLRUNNER_H
#define TARGETDB_TESTS_CLI_TOOLRUNNER_H

#include <string>
#include <vector>

#include "Child.h"

namespace cli {

// The directory, environment and limits of the run; its exit status (128 plus
// the signal when one ended it), standard output and standard error.
using RunOptions = testsupport::ChildOptions;
using RunResult = testsupport::ChildResult;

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
