/*
 * Gathers printed text in temporary files, which, unlike a pipe, do not fill up while nobody
 * reads; StdoutCapture swaps descriptor 1 itself, so output that bypasses stdio is caught too.
 */
#include "Capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace testsupport {

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    std::cout.flush();
    char name[] = "/tmp/targetdb-stdout-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the file alive, and nothing stays behind in /tmp.
    unlink(name);
    saved_ = dup(1);
    dup2(file_, 1);
}

StdoutCapture::~StdoutCapture() {
    // Restores standard output when the captured function throws.
    if (!done_)
        Finish();
}

std::string StdoutCapture::Finish() {
    if (done_)
        return {};
    done_ = true;
    // Text still buffered after the switch back would reach the real output.
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved_, 1);
    close(saved_);
    std::string out;
    // Descriptor 1 shared this file offset, so writing left it at the end.
    lseek(file_, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(file_);
    return out;
}

std::string Captured(const std::function<void()>& f) {
    StdoutCapture capture;
    f();
    return capture.Finish();
}

std::string Printed(const std::function<void(FILE*)>& print) {
    FILE* stream = std::tmpfile();
    if (!stream)
        return "<tmpfile failed>";
    print(stream);
    std::string text;
    std::rewind(stream);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    std::fclose(stream);
    return text;
}

} // namespace testsupport
