// Test support: load the built shared library the way a caller does, with
// dlopen and dlsym of its four exports.
#ifndef TARGETDB_TESTS_SUPPORT_LIBRARY_H
#define TARGETDB_TESTS_SUPPORT_LIBRARY_H

#include <string>

#include "targetdb/TargetDB.h"
#include "targetdb/TargetDBCApi.h"

namespace testsupport {

// The four exports, found with dlsym in a library opened with dlopen.
struct Library {
    void* handle = nullptr;
    TargetDB* (*CreateParserCPP)() = nullptr;
    void (*DestroyParserCPP)() = nullptr;
    TargetDBCApi* (*CreateParserC)() = nullptr;
    void (*DestroyParserC)() = nullptr;

    // Opens the library once per process: TARGETDB_LIBRARY_PATH (set by the
    // build), or the file named by LoadFrom() before. Aborts when it cannot.
    static Library& Get();
    // Makes the first Get() of this process open `path` instead.
    static void LoadFrom(const std::string& path);
    // Whether Get() has opened the library in this process, or in its parent
    // before a fork.
    static bool Loaded();
};

// The library for a process without root rights. The build tree may lie in a
// directory only root can enter (a checkout below a directory of mode 700);
// then the library, which loads nothing else from the build tree, is copied
// once per process into a fresh directory that every user can read (see
// MakeSharedTempDir), removed when the process ends. Returns the path to
// load, or "" with `why` set when no such directory can be made.
std::string LibraryForOtherUsers(std::string* why);

} // namespace testsupport

#endif
