// Runs a piece of a test, or another program, in a forked child process: under
// a bound on time and memory, without root rights, with lowered limits or in
// another directory, so that none of that reaches the test process and a
// runaway (a hang, an allocation storm, a crash) is caught and measured
// instead of taking the test binary down.
#ifndef TARGETDB_TESTS_SUPPORT_CHILD_H
#define TARGETDB_TESTS_SUPPORT_CHILD_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Bounds {
    double seconds = 10;    // wall time before the child is killed
    double megabytes = 256; // resident memory before the child is killed
};

// The effective bounds for this build and run: the sanitizers and valgrind
// make everything slower and bigger. HOSTILE_TIME_SCALE and
// HOSTILE_MEMORY_SCALE in the environment multiply the bounds further.
Bounds Scaled(Bounds b);

struct ChildOptions {
    std::optional<Bounds> bounds; // killed with SIGKILL when passed; none: waited for
    bool dropRoot = false;        // run as user and group 65534 when root (see RunInChild)
    std::string cwd;              // "" keeps the test's directory
    // Set in the child's environment; a name without a value is removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    long fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 for none
    long stackLimit = -1;       // RLIMIT_STACK in bytes; -1 for none
    bool captureOutput = false; // file descriptors 1 and 2 into `out` and `err`
};

struct ChildResult {
    bool exited = false; // ended through exit() rather than a signal
    int exitCode = -1;   // its exit status, or 128 + the signal that ended it
    int signal = 0;      // the signal that ended it, if one did
    bool timedOut = false;
    bool overMemory = false;
    bool skipped = false; // the child could not drop root rights; `report` says why
    double seconds = 0;   // wall time from fork to reaping
    double peakMegabytes = 0;
    std::string report;   // what the body returned, or why the child was not set up
    std::string out, err; // its standard output and error, with captureOutput
    // One line describing how the child ended, for failure messages.
    std::string Describe() const;
};

// Forks and sets the child up as `options` say. A child that drops root
// rights loads the library from LibraryForOtherUsers unless it is loaded
// already; when there is no copy it can load or it cannot drop the rights,
// the result is `skipped`. The child runs `body`, sends back the text it
// returns, then leaves through exit(0), so that the leak checker of a
// sanitizer or valgrind build inspects it; a body that throws makes it exit 3.
// A child that cannot be set up otherwise (a missing directory, a refused
// limit) exits 125. With bounds, the parent polls the child's resident memory
// and the clock.
ChildResult RunInChild(const std::function<std::string()>& body, const ChildOptions& options = {});

// Runs the program `argv[0]` with arguments `argv` in a child set up as
// `options` say, its standard output and error captured. An exec that fails
// exits 126.
ChildResult RunProgram(const std::vector<std::string>& argv, ChildOptions options = {});

// Waits for the forked child `pid` and says how it ended: "" when it exited
// with status 0, else "exit N", "signal N" or "not waited for".
std::string WaitForChild(int pid);

} // namespace testsupport

#endif
