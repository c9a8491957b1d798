// What one outer parse reported, kept as records beside the printed lines:
// the parser's warnings and errors, failed includes and the exceptions that
// ended a parse, in the order they were printed, with the parses of included
// files; and the elements whose character data the tree does not keep.
#ifndef TARGETDB_UTIL_DIAGNOSTICS_H
#define TARGETDB_UTIL_DIAGNOSTICS_H

#include <cstdint>
#include <string>
#include <vector>

namespace targetdb {

namespace diag {

enum class Severity : std::int32_t { Warning = 0, Error = 1, Fatal = 2 };

enum class Kind : std::int32_t {
    Parser = 0,
    IncludeNotFound = 1,
    RecursiveInclude = 2,
    IncludeDepthLimit = 3,
    IncludedFilesLimit = 4,
    Exception = 5,
    ExternalEntity = 6,
    DepthLimit = 7,
    IncludeStackLimit = 8,
};

// A place in a file, with the file's name.
struct Place {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct Record {
    Severity severity = Severity::Error;
    Kind kind = Kind::Parser;
    Place place;
    std::string message;
    // The include or instance element that led to the file of `place`, or
    // that failed; empty for the top file.
    Place include;
};

struct Diagnostics {
    std::vector<Record> records;
    std::uint32_t droppedText = 0; // elements with character data
    Place firstDroppedText;        // the first one's start tag

    void Clear() {
        records.clear();
        droppedText = 0;
        firstDroppedText = Place();
    }
};

// A parser position as a 32-bit count; one too large reads as UINT32_MAX.
inline std::uint32_t Clamp(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

} // namespace diag

} // namespace targetdb

#endif
