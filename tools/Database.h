// The tool's use of the library: one database object, loaded with the
// options of the command line, the library's records of what a load
// reported, and the failure of a load told in words.
#ifndef TARGETDB_TOOLS_DATABASE_H
#define TARGETDB_TOOLS_DATABASE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "targetdb/TargetDBCompare.h"

namespace tool {

// How a file is loaded.
struct LoadOptions {
    bool verbose = false;
    bool quiet = false; // no warnings, and the library's own lines go nowhere
    bool noIncludes = false;
    std::string rootFilter;
    std::string schema; // as given on the command line; made absolute on load
    bool allowExternalEntities = false; // read external DTDs and entities (trusted files)
    std::uint32_t maxDepth = 0;         // deepest nesting of the tree; 0: the library's default
};

// A place in a file: the file as the library named it, line and column.
struct Place {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool empty() const { return file.empty(); }
};

// "FILE:LINE:COLUMN".
std::string ToString(const Place& place);

// One report of the library for a parser warning or error.
struct ParseReport {
    // TARGETDB_SEVERITY_WARNING, _ERROR or _FATAL (printed by the library as
    // "Warning:", "Error:" or "Fatal Error:")
    std::int32_t severity = TARGETDB_SEVERITY_WARNING;
    std::string file; // the file the parser named
    long long line = 0;
    long long column = 0;
    std::string message;
    Place include; // the include element that led to the file; empty for the top file
};

// One include or instance element whose file could not be found.
struct MissingInclude {
    std::string href;
    std::string from; // the including file, as the library named it
    Place element;    // the include element
};

// The outcome of one load.
struct LoadResult {
    std::int32_t status = 0; // as TargetDB::ParseFile returns it
    std::string file;        // the name as given on the command line
    std::string resolved;    // the full name the library resolved, or ""
    std::vector<ParseReport> reports;
    std::vector<MissingInclude> missingIncludes;
    // Every other include the library refused (a cycle, a limit), in its
    // own words without the label, at the include element.
    std::vector<std::pair<Place, std::string>> libraryErrors;
    // Elements whose character data was not kept, and the first one.
    std::uint32_t droppedText = 0;
    Place firstDroppedText;
    // The parse ended well but kept nothing: the root filter refused the
    // document's first element.
    bool rejectedByFilter = false;
    // Where the library looked for bare names it did not find where they
    // were named (GetFallbackDirectory), when it looked anywhere else.
    // Included files the root filter left out (their first element was
    // refused), each at the include element that named it.
    std::vector<std::pair<Place, std::string>> filteredIncludes;
    bool hasFallbackDirectory = false;
    std::string fallbackDirectory;
    bool ok() const { return status == 0; }
};

// Whether a name or setting fits the library's fixed text fields.
bool FitsLibrary(const std::string& text);
// The most characters the library holds in a file name or setting.
constexpr std::size_t kLibraryTextLimit = TARGETDB_TEXT_LIMIT;

// Where the library's own lines (its reports and the --verbose trace) go
// during a load: standard error, leaving out the parser's warnings when the
// command prints them itself, or nowhere.
enum class LibraryLines { StandardError, AllButWarnings, Nowhere };
// Nowhere with --quiet, else standard error.
inline LibraryLines LibraryLinesFor(const LoadOptions& options, bool warningsApart = false) {
    if (options.quiet)
        return LibraryLines::Nowhere;
    return warningsApart ? LibraryLines::AllButWarnings : LibraryLines::StandardError;
}

// The causes of a failed load, one text each, those with a place beginning
// with it, e.g. "/db/board.xml:3:7: not well-formed: ..." or
// "/db/board.xml:2:40: include could not be loaded: uart.xml".
struct Cause {
    std::string place; // "FILE:LINE:COLUMN", or "" when it is nowhere in a file
    std::string text;
    // The place and the text, or the text alone.
    std::string ToString() const;
};
std::vector<Cause> DescribeFailure(const LoadResult& result, bool verbose);

// The process-wide database object, held from construction to destruction,
// or an independent object of its own.
class Database {
public:
    Database();
    struct Independent {};
    explicit Database(Independent);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    TargetDB& db() { return *db_; }
    // The operations the object offers beyond TargetDB.
    TargetDBCompare& extension() { return *db_; }
    // Writing edits at their source.
    TargetDBSourceEdits& sourceEdits() { return *db_; }
    // Include and instance elements as parts of the tree.
    TargetDBStructure& structure() { return *db_; }
    bool IsNull(DBNode* node) const { return node == nullptr || node == nullNode_; }
    bool IsNull(DBAttribute* attribute) const {
        return attribute == nullptr || attribute == nullAttribute_;
    }

    // Starts from an empty tree, applies `options` and parses `file` with its
    // directory made current. What the library prints meanwhile goes where
    // `lines` says; what it reported is read from its records.
    LoadResult Load(const std::string& file, const LoadOptions& options, LibraryLines lines);
    // Load of `text` as the file `name`, which need not exist: the library
    // reads it from memory, and the files it includes from disk.
    LoadResult LoadText(const std::string& name, const std::string& text,
                        const LoadOptions& options, LibraryLines lines);

    // The sites of `node`, the creating element first.
    std::vector<Place> Sites(DBNode* node);
    // The site that last wrote `attribute` of `node`; empty when an edit did.
    Place AttributeSite(DBNode* node, DBAttribute* attribute);

private:
    bool independent_ = false;
    TargetDBCompare* db_;
    DBNode* nullNode_;
    DBAttribute* nullAttribute_;
};

} // namespace tool

#endif
