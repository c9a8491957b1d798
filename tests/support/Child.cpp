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

#include "Files.h"
#include "Library.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TESTSUPPORT_HAVE_VALGRIND_H 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESTSUPPORT_TSAN 1
#endif
#endif

namespace testsupport {
namespace {

// The first byte the child writes on the report pipe: the body ran; the child
// could not drop root rights (the test is skipped); or it could not be set up.
constexpr char kRan = 'R';
constexpr char kCannotDropRoot = 'S';
constexpr char kSetUpFailed = 'F';
constexpr int kSetUpFailedExit = 125;

bool UnderValgrind() {
#ifdef TESTSUPPORT_HAVE_VALGRIND_H
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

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
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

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

bool DropRoot() {
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 &&
           setuid(kUnprivilegedId) == 0 && geteuid() == kUnprivilegedId;
}

bool Limit(int resource, long bytes) {
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(resource, &limit) == 0;
}

// Sets the child up; returns "" or what went wrong, with `skip` set when the
// test cannot run here rather than failed.
std::string SetUpChild(const ChildOptions& options, const std::string& library, bool& skip) {
    if (options.fileSizeLimit >= 0) {
        // Writes beyond the limit fail with EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        if (!Limit(RLIMIT_FSIZE, options.fileSizeLimit))
            return "cannot lower the file-size limit";
    }
    if (options.stackLimit >= 0 && !Limit(RLIMIT_STACK, options.stackLimit))
        return "cannot lower the stack limit";
    if (options.dropRoot && !DropRoot()) {
        skip = true;
        return "cannot drop root rights";
    }
    if (!library.empty())
        Library::LoadFrom(library);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
        return "cannot enter " + options.cwd;
    for (const auto& [name, value] : options.env) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    return "";
}

[[noreturn]] void RunChild(const std::function<std::string()>& body, const ChildOptions& options,
                           const std::string& library, int report, int out, int err) {
    if (options.captureOutput) {
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
    }
    bool skip = false;
    std::string failure = SetUpChild(options, library, skip);
    if (!failure.empty()) {
        WriteAll(report, (skip ? kCannotDropRoot : kSetUpFailed) + failure);
        _exit(skip ? 4 : kSetUpFailedExit);
    }
    int code = 0;
    {
        // Everything the child allocated is released before exit(), so that
        // a leak checker sees only what the code under test lost.
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
            code = 3;
        } catch (...) {
            text = "unknown exception";
            code = 3;
        }
        WriteAll(report, kRan + text);
    }
    close(report);
    std::exit(code);
}

// Reads what is there on `fd` into `sink`; false once the pipe is closed.
bool Drain(int fd, std::string& sink) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            sink.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

std::string ChildResult::Describe() const {
    std::ostringstream s;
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

Bounds Scaled(Bounds b) {
    double time = EnvFactor("HOSTILE_TIME_SCALE");
    double memory = EnvFactor("HOSTILE_MEMORY_SCALE");
#ifdef TESTSUPPORT_ASAN
    // Instrumented code runs a few times slower; the allocator keeps freed
    // memory in quarantine and adds redzones and shadow memory.
    time *= 5;
    b.megabytes = b.megabytes * 3 + 512;
#endif
#ifdef TESTSUPPORT_TSAN
    // Every memory access is checked against shadow memory, which also
    // counts as resident.
    time *= 10;
    b.megabytes = b.megabytes * 4 + 512;
#endif
    if (UnderValgrind()) {
        time *= 40;
        b.megabytes = b.megabytes * 3 + 512;
    }
    b.seconds *= time;
    b.megabytes *= memory;
    return b;
}

ChildResult RunInChild(const std::function<std::string()>& body, const ChildOptions& options) {
    ChildResult result;
    // A child without root rights may not be able to load the build's
    // library; unless it is loaded already, it loads a copy it can read.
    std::string library;
    if (options.dropRoot && geteuid() == 0 && !Library::Loaded()) {
        library = LibraryForOtherUsers(&result.report);
        if (library.empty()) {
            result.skipped = true;
            return result;
        }
    }
    // Pipes rather than files for the output, so that a file-size limit
    // applies to the files the child writes and not to its messages. The
    // report pipe closes on exec: a program run by RunProgram cannot write
    // to it.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int used = options.captureOutput ? 3 : 1;
    for (int i = 0; i < used; ++i) {
        if (pipe2(pipes[i], i == 0 ? O_CLOEXEC : 0) != 0) {
            for (int k = 0; k < i; ++k) {
                close(pipes[k][0]);
                close(pipes[k][1]);
            }
            result.report = "pipe failed";
            return result;
        }
    }
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        for (int i = 0; i < used; ++i) {
            close(pipes[i][0]);
            close(pipes[i][1]);
        }
        result.report = "fork failed";
        return result;
    }
    if (pid == 0) {
        for (int i = 0; i < used; ++i)
            close(pipes[i][0]);
        RunChild(body, options, library, pipes[0][1], pipes[1][1], pipes[2][1]);
    }
    std::string* sinks[3] = {&result.report, &result.out, &result.err};
    pollfd fds[3];
    int open = used;
    for (int i = 0; i < used; ++i) {
        close(pipes[i][1]);
        fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
        fds[i] = {pipes[i][0], POLLIN, 0};
    }
    int status = 0;
    struct rusage usage {};
    for (;;) {
        if (open > 0) {
            poll(fds, static_cast<nfds_t>(used), options.bounds ? 20 : -1);
            for (int i = 0; i < used; ++i) {
                if (fds[i].fd >= 0 && fds[i].revents != 0 && !Drain(fds[i].fd, *sinks[i])) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        } else if (!options.bounds) {
            wait4(pid, &status, 0, &usage);
            break;
        } else {
            usleep(20000);
        }
        if (!options.bounds)
            continue;
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            break;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double rss = ResidentMegabytes(pid);
        if (rss > result.peakMegabytes)
            result.peakMegabytes = rss;
        if (elapsed > options.bounds->seconds || rss > options.bounds->megabytes) {
            if (elapsed > options.bounds->seconds)
                result.timedOut = true;
            else
                result.overMemory = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
    }
    // Whatever the child wrote before it ended is still in the pipes.
    for (int i = 0; i < used; ++i) {
        if (fds[i].fd >= 0) {
            Drain(fds[i].fd, *sinks[i]);
            close(fds[i].fd);
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (peak > result.peakMegabytes)
        result.peakMegabytes = peak;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.exitCode = 128 + result.signal;
    }
    if (!result.report.empty()) {
        result.skipped = result.report[0] == kCannotDropRoot;
        result.report.erase(0, 1);
    }
    return result;
}

ChildResult RunProgram(const std::vector<std::string>& argv, ChildOptions options) {
    options.captureOutput = true;
    return RunInChild(
        [&]() -> std::string {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(126);
        },
        options);
}

std::string WaitForChild(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "not waited for";
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "exit " + std::to_string(WEXITSTATUS(status));
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "stopped";
}

} // namespace testsupport
