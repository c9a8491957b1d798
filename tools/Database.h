// The tool's use of the library: one database object, loaded with the
// options of the command line, and the failure of a load told in words.
#ifndef TARGETDB_TOOLS_DATABASE_H
#define TARGETDB_TOOLS_DATABASE_H

#include <cstdint>
#include <string>
#include <vector>

#include "targetdb/TargetDBLimits.h"
#include "util/TextField.h"

namespace tool {

// How a file is loaded.
struct LoadOptions {
    bool verbose = false;
    bool quiet = false; // the library's own lines go nowhere instead of standard error
    bool noIncludes = false;
    std::string rootFilter;
    std::string schema; // as given on the command line; made absolute on load
};

// One report the library printed for a parser warning or error.
struct ParseReport {
    std::string label; // "Warning:", "Error:" or "Fatal Error:"
    std::string file;  // the file the parser named
    long long line = 0;
    long long column = 0;
    std::string message;
};

// One include or instance element whose file could not be found.
struct MissingInclude {
    std::string href;
    std::string from; // the including file, as the library named it
};

// The outcome of one load.
struct LoadResult {
    std::int32_t status = 0; // as TargetDB::ParseFile returns it
    std::string file;        // the name as given on the command line
    std::string resolved;    // the full name the library resolved, or ""
    std::vector<ParseReport> reports;
    std::vector<MissingInclude> missingIncludes;
    // Every other line the library printed as "Error: ..." (an include
    // cycle, a limit), without the label.
    std::vector<std::string> libraryErrors;
    // The parse ended well but kept nothing: the root filter refused the
    // document's first element.
    bool rejectedByFilter = false;
    bool ok() const { return status == 0; }
};

// Whether a name or setting fits the library's fixed text fields.
bool FitsLibrary(const std::string& text);
// The most characters the library holds in a file name or setting.
constexpr std::size_t kLibraryTextLimit = kMaxTextLength;

// Where the library's own lines (its reports and the --verbose trace) go
// during a load: standard error, or nowhere with --quiet.
inline int LibraryOutputFd(const LoadOptions& options) {
    return options.quiet ? -1 : 2;
}

// Reads the library's reports out of what it printed during a parse.
void ReadLibraryOutput(const std::string& text, LoadResult& result);

// The causes of a failed load, one text each, e.g. "not well-formed at line
// 3, char 7: ..." or "include could not be loaded: uart.xml (from ...)".
std::vector<std::string> DescribeFailure(const LoadResult& result, bool verbose);

// The process-wide database object, held from construction to destruction.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    TargetDB& db() { return *db_; }
    // The operations the object offers beyond TargetDB.
    TargetDBLimits& extension() { return *static_cast<TargetDBLimits*>(db_); }
    bool IsNull(DBNode* node) const { return node == nullptr || node == nullNode_; }
    bool IsNull(DBAttribute* attribute) const {
        return attribute == nullptr || attribute == nullAttribute_;
    }

    // Starts from an empty tree, applies `options` and parses `file` with its
    // directory made current. The library's output is forwarded to `echoFd`
    // (2, or -1 for nowhere) as it comes and read for its reports.
    LoadResult Load(const std::string& file, const LoadOptions& options, int echoFd);

private:
    TargetDB* db_;
    DBNode* nullNode_;
    DBAttribute* nullAttribute_;
};

} // namespace tool

#endif
