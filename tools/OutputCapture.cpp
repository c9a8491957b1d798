#include "OutputCapture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace tool {

namespace {

// Writes all of `size` bytes, retrying after interruptions; gives up
// silently on other errors (the copy is still kept).
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

OutputCapture::OutputCapture(int echoFd) {
    std::cout.flush();
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return;
    savedStdout_ = dup(1);
    if (savedStdout_ < 0 || dup2(fds[1], 1) < 0) {
        if (savedStdout_ >= 0)
            close(savedStdout_);
        savedStdout_ = -1;
        close(fds[0]);
        close(fds[1]);
        return;
    }
    close(fds[1]);
    readEnd_ = fds[0];
    active_ = true;
    int target = echoFd == 1 ? savedStdout_ : echoFd; // negative: discard
    reader_ = std::thread([this, target] { Forward(target); });
}

OutputCapture::~OutputCapture() {
    Finish();
}

void OutputCapture::Forward(int echoFd) {
    char buffer[8192];
    for (;;) {
        ssize_t n = read(readEnd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        copy_.append(buffer, static_cast<size_t>(n));
        if (echoFd >= 0)
            WriteAll(echoFd, buffer, static_cast<size_t>(n));
    }
}

std::string OutputCapture::Finish() {
    if (!active_)
        return {};
    active_ = false;
    std::cout.flush();
    std::fflush(stdout);
    // Putting the saved descriptor back closes the pipe's last write end,
    // so the reader sees the end of the data and stops.
    dup2(savedStdout_, 1);
    reader_.join();
    close(savedStdout_);
    close(readEnd_);
    return std::move(copy_);
}

} // namespace tool
