// Copies everything the library writes on standard output (file descriptor 1)
// while a parse runs, so that the tool can read the library's reports and
// still show them as they are.
#ifndef TARGETDB_TOOLS_OUTPUTCAPTURE_H
#define TARGETDB_TOOLS_OUTPUTCAPTURE_H

#include <string>
#include <thread>

namespace tool {

// Between construction and Finish(), descriptor 1 is a pipe; a reader thread
// forwards every byte at once to `echoFd` (as seen before the redirection)
// and keeps a copy. When the redirection cannot be set up, nothing is
// captured and the output goes where it went before.
class OutputCapture {
public:
    // `echoFd` is 1 to keep the library's output on standard output, 2 to
    // move it to standard error (when standard output carries data), or
    // negative to keep it only in the copy.
    explicit OutputCapture(int echoFd);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Restores descriptor 1 and returns everything written meanwhile.
    std::string Finish();

private:
    void Forward(int echoFd);

    int savedStdout_ = -1;
    int readEnd_ = -1;
    bool active_ = false;
    std::string copy_;
    std::thread reader_;
};

} // namespace tool

#endif
