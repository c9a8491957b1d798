// The first steps of resolving a database file name, shared by
// ResolveFileName and the include loader: the name taken apart as the path
// splitter takes it, "Default.xml" for a missing file name, and the fallback
// directory $FTS_DIR/targetDB/ for a bare name that does not exist where it
// is looked for. Its directory is not made absolute yet. And a directory read
// from the system made to end in "/", as both keep directories.
#ifndef TARGETDB_DATABASE_COMPOSENAME_H
#define TARGETDB_DATABASE_COMPOSENAME_H

#include <cstddef>
#include <string_view>

#include "util/TextField.h"

namespace targetdb {

class FileTexts;

struct ComposedName {
    char text[kTextFieldSize];   // drive, directory, file name and extension
    std::size_t directoryLength; // how many characters of text are the drive and directory
    std::string_view Directory() const { return std::string_view(text, directoryLength); }
    // The file name and extension.
    const char* File() const { return text + directoryLength; }
};

// Composes `name` (null or empty: the default file) into `out`. A bare name
// is looked for in `base` (a directory ending in "/"), or in the current
// directory when `base` is null; a name with a text in `texts` exists. False
// when a part of the name, the fallback directory or the composed name is
// longer than kMaxTextLength characters.
bool ComposeName(const char* name, const char* base, ComposedName& out,
                 const FileTexts* texts = nullptr);

// Whether a regular file or a directory exists at `path`, or a text of
// `texts` (when not null) stands under it.
bool FileExists(const char* path, const FileTexts* texts);

// `dirBuf`, a directory as the system reports it, made to end in one "/";
// false when that does not fit in kMaxTextLength characters.
bool EndWithSlash(char (&dirBuf)[kTextFieldSize]);

} // namespace targetdb

#endif
