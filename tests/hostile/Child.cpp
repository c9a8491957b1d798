/*
 * Runs a function in a forked child and reports how the child ended, how long it took and how much
 * memory it held. The child sends the function's string through a pipe and exits with 0 after a
 * normal return, 3 after an exception and 4 when it could not give up root rights. Meanwhile the
 * parent empties the pipe, watches for the child's end and kills it once it passes the time or
 * memory bound. RunInChild takes the bounds as they are, so a caller who wants room for slower,
 * instrumented runs passes them through Scaled first.
 */
#include "Child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Library.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define HOSTILE_HAVE_VALGRIND_H 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature.
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

namespace hostile {
namespace {

bool UnderValgrind() {
#ifdef HOSTILE_HAVE_VALGRIND_H
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// Unset, empty, zero, negative and non-numeric values all give 1.0, because atof turns text it
// cannot read into 0.
double EnvFactor(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return 1.0;
    double f = std::atof(v);
    return f > 0 ? f : 1.0;
}

// Resident set of a process in megabytes, from /proc; 0 when unreadable.
double ResidentMegabytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The kernel gives the figure in kB, so 204800 becomes 200 MB. A child that has ended but
        // is not yet reaped has no such line and yields 0, which cannot raise the peak.
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// A pipe may take only part of the text at a time, hence the loop. Errors other than an
// interrupted call end it silently, and the report stays short.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The user id goes last: once it is given up, the process may no longer change its groups.
bool DropRoot() {
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(testsupport::kUnprivilegedId) == 0 &&
           setuid(testsupport::kUnprivilegedId) == 0 && geteuid() == testsupport::kUnprivilegedId;
}

} // namespace

std::string ChildResult::Describe() const {
    std::ostringstream s;
    // The bounds come first because a child killed for passing one has also ended by a signal.
    if (timedOut)
        s << "killed after " << seconds << " s (time bound)";
    else if (overMemory)
        s << "killed at " << peakMegabytes << " MB (memory bound)";
    else if (exited)
        s << "exited with " << exitCode;
    else
        s << "ended by signal " << signal << " (" << strsignal(signal) << ")";
    s << "; " << seconds << " s, peak " << peakMegabytes << " MB";
    return s.str();
}

// For example, 10 s and 100 MB become 50 s and 812 MB under AddressSanitizer. The environment
// factors apply last, so a memory scale of 2 then gives 1624 MB, doubling the fixed 512 as well.
Bounds Scaled(Bounds b) {
    double time = EnvFactor("HOSTILE_TIME_SCALE");
    double memory = EnvFactor("HOSTILE_MEMORY_SCALE");
#ifdef HOSTILE_ASAN
    // Instrumented code runs a few times slower; the allocator keeps freed
    // memory in quarantine and adds redzones and shadow memory.
    time *= 5;
    b.megabytes = b.megabytes * 3 + 512;
#endif
    if (UnderValgrind()) {
        time *= 40;
        b.megabytes = b.megabytes * 3 + 512;
    }
    b.seconds *= time;
    b.megabytes *= memory;
    return b;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

ChildResult RunInChild(const std::function<std::string()>& body, const Bounds& bounds,
                       bool dropRoot) {
    ChildResult result;
    // A child without root rights may not be able to load the build's
    // library; unless it is loaded already, it loads a copy it can read.
    std::string library;
    if (dropRoot && geteuid() == 0 && !testsupport::Library::Loaded()) {
        library = testsupport::LibraryForOtherUsers(&result.report);
        if (library.empty()) {
            result.skipped = true;
            return result;
        }
    }
    int fds[2];
    if (pipe(fds) != 0) {
        result.report = "pipe failed";
        return result;
    }
    // Unflushed output would be copied into the child by fork and printed a second time when the
    // child exits.
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        result.report = "fork failed";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        if (dropRoot && !DropRoot()) {
            WriteAll(fds[1], "cannot drop root rights");
            close(fds[1]);
            _exit(4);
        }
        if (!library.empty())
            testsupport::Library::LoadFrom(library);
        int code = 0;
        {
            // Everything the child allocated is released before exit(), so
            // that a leak checker sees only what the code under test lost.
            std::string text;
            // No exception may leave the child's branch, or a second copy of the test program
            // would carry on from the caller.
            try {
                text = body();
            } catch (const std::exception& e) {
                text = std::string("exception: ") + e.what();
                code = 3;
            } catch (...) {
                text = "unknown exception";
                code = 3;
            }
            WriteAll(fds[1], text);
        }
        close(fds[1]);
        // Unlike _exit, this runs the exit handlers, which a leak checker relies on.
        std::exit(code);
    }
    // While the parent held the write end, read would never report the end of the data.
    close(fds[1]);
    // Reads must not block, or a silent child would keep the loop from checking its bounds.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    bool pipeOpen = true;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        if (pipeOpen) {
            struct pollfd p = {fds[0], POLLIN, 0};
            poll(&p, 1, 20);
            char buf[65536];
            // Emptying the pipe while the child runs matters for long reports: a full pipe would
            // block the child until the time bound killed it.
            for (;;) {
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0) {
                    result.report.append(buf, static_cast<size_t>(n));
                    continue;
                }
                if (n == 0)
                    pipeOpen = false;
                break;
            }
        } else {
            // Polling a closed pipe returns at once, so a plain sleep of 20 ms keeps the pace
            // here.
            usleep(20000);
        }
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double rss = ResidentMegabytes(pid);
        if (rss > result.peakMegabytes)
            result.peakMegabytes = rss;
        if (elapsed > bounds.seconds || rss > bounds.megabytes) {
            if (elapsed > bounds.seconds)
                result.timedOut = true;
            else
                result.overMemory = true;
            kill(pid, SIGKILL);
            // Reaps the killed child and fetches its final status and usage.
            wait4(pid, &status, 0, &usage);
            break;
        }
    }
    // Whatever the child wrote before it ended is still in the pipe.
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The kernel's own peak, in kB on Linux, catches spikes between two samples. The reported peak
    // can therefore exceed the bound without overMemory being set.
    double peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (peak > result.peakMegabytes)
        result.peakMegabytes = peak;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
        result.skipped = result.exitCode == 4;
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace hostile
