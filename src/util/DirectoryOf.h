// The drive and directory of a path, as the path splitter composes them.
#ifndef TARGETDB_UTIL_DIRECTORYOF_H
#define TARGETDB_UTIL_DIRECTORYOF_H

#include "util/TextField.h"
#include "util/uPathSplitter.h"

namespace targetdb {

// Writes the drive and directory of `path` into `dest` ("" when it has
// neither, or when they do not fit).
inline void DirectoryOf(const char* path, char (&dest)[kTextFieldSize]) {
    Quorvel::uPathSplitter parts(path);
    parts.SetFname(nullptr);
    parts.SetExt(nullptr);
    parts.MakePath(dest, sizeof dest);
    dest[sizeof dest - 1] = '\0';
}

} // namespace targetdb

#endif
