// Test support: load the built shared library the way a caller does and
// capture what it prints on standard output (file descriptor 1).
#ifndef TARGETDB_TESTS_SUPPORT_LIBRARY_H
#define TARGETDB_TESTS_SUPPORT_LIBRARY_H

#include <string>

#include "targetdb/TargetDB.h"
#include "targetdb/TargetDBCApi.h"

namespace testsupport {

// User and group id of the unprivileged user that tests switch to when they
// run as root and need a process without root rights.
constexpr unsigned kUnprivilegedId = 65534;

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

// Redirects file descriptor 1 into a temporary file between construction and
// Finish(), flushing stdio and std::cout on both ends.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Restores fd 1 and returns everything written meanwhile.
    std::string Finish();

private:
    int saved_ = -1;
    int file_ = -1;
    bool done_ = false;
};

// Reads a whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes a whole file, creating directories as needed.
void WriteFile(const std::string& path, const std::string& text);
// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir();
// A fresh empty directory of mode 755 that the unprivileged user (65534) can
// enter and read, where files may be mapped as code: under the first of
// $TMPDIR, /tmp, /var/tmp and /dev/shm that the user can reach and that is
// not mounted noexec. "" with `why` set when there is none.
std::string MakeSharedTempDir(std::string* why);
// The current directory.
std::string CurrentDir();

} // namespace testsupport

#endif
