/*
 * Gives the command line tests one way to start the tool and to find or prepare its input. Paths
 * come from macros set by the build, and running is left to testsupport::RunProgram, so limits and
 * result collection are the same for every caller.
 */
#include "ToolRunner.h"

#include <filesystem>

namespace cli {

namespace fs = std::filesystem;

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not expanded again. The pattern must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv{TARGETDB_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram(argv, options);
}

std::string SourceDir() {
    return SOURCE_DIR;
}
std::string DataDir() {
    return CLI_DATA_DIR;
}
std::string ExamplesDir() {
    return EXAMPLES_DIR;
}

std::vector<std::string> Expand(const std::vector<std::string>& texts, const std::string& tmp) {
    std::vector<std::string> result;
    for (std::string text : texts) {
        ReplaceAll(text, "@DATA@", DataDir());
        ReplaceAll(text, "@EX@", ExamplesDir());
        ReplaceAll(text, "@SRC@", SourceDir());
        ReplaceAll(text, "@TMP@", tmp);
        result.push_back(text);
    }
    return result;
}

void CopyTree(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    // Files already in the target are overwritten, but ones that the source lacks stay.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace cli
