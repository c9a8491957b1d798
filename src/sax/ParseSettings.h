// The settings that steer one parse, held by the database object and handed
// to its handler as one value at the start of every parse.
#ifndef TARGETDB_SAX_PARSESETTINGS_H
#define TARGETDB_SAX_PARSESETTINGS_H

#include "util/TextField.h"

struct ParseSettings {
    bool verbose = false;       // print the trace lines
    bool expandIncludes = true; // follow include and instance elements
    // Handed on to the parser, and by the include processing to the parses
    // of included files; empty means none.
    char schemaLocation[kTextFieldSize] = {};
    // The accepted first-element tags, each followed by "/"; empty means any.
    char rootFilter[kTextFieldSize] = {};
    // The full resolved name of the file being parsed.
    char fileName[kTextFieldSize] = {};
};

#endif
