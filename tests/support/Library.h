// Test support: load the built shared library the way a caller does and
// capture what it prints on standard output (file descriptor 1).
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

    // Opens TARGETDB_LIBRARY_PATH (set by the build) once per process.
    static Library& Get();
};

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
// The current directory.
std::string CurrentDir();

} // namespace testsupport

#endif
