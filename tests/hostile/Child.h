// Runs a piece of a test in a forked child process under a time and memory
// bound, so that a runaway parse (a hang, an allocation storm, a crash) is
// caught and measured instead of taking the whole test binary down.
#ifndef TARGETDB_TESTS_HOSTILE_CHILD_H
#define TARGETDB_TESTS_HOSTILE_CHILD_H

#include <functional>
#include <string>

namespace hostile {

struct Bounds {
    double seconds = 10;    // wall time before the child is killed
    double megabytes = 256; // resident memory before the child is killed
};

struct ChildResult {
    bool exited = false; // ended through exit() rather than a signal
    int exitCode = -1;   // its exit code when it exited
    int signal = 0;      // the signal that ended it otherwise
    bool timedOut = false;
    bool overMemory = false;
    bool skipped = false; // the child could not be set up (see RunInChild); report says why
    double seconds = 0;   // wall time from fork to reaping
    double peakMegabytes = 0;
    std::string report; // what the body returned
    // One line describing how the child ended, for failure messages.
    std::string Describe() const;
};

// The effective bounds for this build and run: the sanitizers and valgrind
// make everything slower and bigger. HOSTILE_TIME_SCALE and
// HOSTILE_MEMORY_SCALE in the environment multiply the bounds further.
Bounds Scaled(Bounds b);

// Forks; the child optionally drops root rights (to uid/gid 65534, loading
// the library from testsupport::LibraryForOtherUsers unless it is loaded
// already; when it cannot, the result is `skipped`), runs `body` and sends
// back the text it returns, then leaves through exit(0) so
// that the leak checker of a sanitizer or valgrind build inspects it. The
// parent polls the child's resident memory and the clock and kills it with
// SIGKILL when a bound is passed. A body that throws makes the child exit 3.
ChildResult RunInChild(const std::function<std::string()>& body, const Bounds& bounds,
                       bool dropRoot = false);

// True when this process may and can give up root rights in a child (we are
// root), or does not have them in the first place.
bool RunningAsRoot();

} // namespace hostile

#endif
