// The settings that steer one parse, held by the database object and handed
// to its handler as one value at the start of every parse.
#ifndef TARGETDB_SAX_PARSESETTINGS_H
#define TARGETDB_SAX_PARSESETTINGS_H

#include <cstdint>

#include "util/TextField.h"

namespace targetdb {

// How deep the tree may nest unless the caller says otherwise.
constexpr std::uint32_t kDefaultMaxDepth = 10000;

struct ParseSettings {
    bool verbose = false;       // print the trace lines
    bool expandIncludes = true; // follow include and instance elements
    // Read external DTD subsets and external entities from local files.
    bool allowExternalEntities = false;
    // The deepest level of the tree an element may open, counted from the
    // top file's document element (1) through included files.
    std::uint32_t maxDepth = kDefaultMaxDepth;
    // Handed on to the parser, and by the include processing to the parses
    // of included files; empty means none.
    char schemaLocation[kTextFieldSize] = {};
    // The accepted first-element tags, each followed by "/"; empty means any.
    char rootFilter[kTextFieldSize] = {};
    // The full resolved name of the file being parsed.
    char fileName[kTextFieldSize] = {};
};

} // namespace targetdb

#endif
