// Test support: what the library prints, on standard output (file
// descriptor 1) or on a stdio stream it is handed.
#ifndef TARGETDB_TESTS_SUPPORT_CAPTURE_H
#define TARGETDB_TESTS_SUPPORT_CAPTURE_H

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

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

// Runs `f` with file descriptor 1 captured and returns what was written.
std::string Captured(const std::function<void()>& f);

// What `print` writes to the stdio stream it is given (a temporary file, as
// a caller would pass), e.g. a node's Print.
std::string Printed(const std::function<void(FILE*)>& print);

} // namespace testsupport

#endif
