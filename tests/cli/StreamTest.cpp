// Standard output that cannot take the result: a full device is an error with
// a message and exit status 1; a reader that went away (a closed pipe, as
// with `| head`) ends the run without a word.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.h"
#include "ToolRunner.h"

namespace {

struct Outcome {
    int exitCode = -1; // the exit status, or 128 + signal number
    std::string err;
};

// Runs the tool with `stdoutFd` as its standard output; with
// `ignoreSigpipe` the tool starts with SIGPIPE ignored, as under some
// shells and language runtimes, so that a write to a closed pipe fails
// with EPIPE instead of ending it. `tmpDir`, when given, is its TMPDIR.
Outcome RunWithStdout(const std::vector<std::string>& args, int stdoutFd, bool ignoreSigpipe,
                      const std::string& tmpDir = "") {
    int errPipe[2];
    if (pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argvText{TARGETDB_TOOL};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(stdoutFd, 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        if (!tmpDir.empty())
            setenv("TMPDIR", tmpDir.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(errPipe[1]);
    Outcome outcome;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(errPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        outcome.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// A copy of the example board for this test program. A set to standard
// output writes the file it checks beside the file it edits, which must not
// be the source tree: other tests copy the example folder at the same time.
const std::string& BoardCopy() {
    static testsupport::TempDir temp;
    static const std::string board = [] {
        cli::CopyTree(cli::ExamplesDir() + "/evalboard", temp / "evalboard");
        return temp / "evalboard/Default.xml";
    }();
    return board;
}

// Every command that prints a result, with the result on standard output.
std::vector<std::vector<std::string>> ResultCommands() {
    const std::string& board = BoardCopy();
    return {
        {"dump", board},
        {"find", board},
        {"get", board, "soc:soc0/peripheral:uart1"},
        {"get", board, "soc:soc0/peripheral:uart1", "base"},
        {"check", board},
        {"includes", board},
        {"includes", "--dot", board},
        {"export", board},
        {"export", board, "-o", "-"},
        {"flatten", board, "-o", "-"},
        {"set", board, "soc:soc0/peripheral:uart1", "irq=41", "-o", "-"},
    };
}

TEST(StandardOutput, FullDeviceIsAnError) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const auto& args : ResultCommands()) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Outcome r = RunWithStdout(args, full, false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "targetdb: standard output: cannot write the result (No space left "
                         "on device)\n");
    }
    close(full);
}

// The run ends quietly, and the file a save to standard output is written
// to first is not left behind even when the closed pipe ends the process.
TEST(StandardOutput, ClosedPipeIsQuiet) {
    for (bool ignoreSigpipe : {false, true}) {
        for (const auto& args : ResultCommands()) {
            SCOPED_TRACE(args[0] + " " + args.back() + (ignoreSigpipe ? " (SIGPIPE ignored)" : ""));
            testsupport::TempDir tmp;
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            close(fds[0]);
            Outcome r = RunWithStdout(args, fds[1], ignoreSigpipe, tmp.path());
            close(fds[1]);
            EXPECT_EQ(r.exitCode, ignoreSigpipe ? 1 : 128 + SIGPIPE);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(testsupport::ListDir(tmp.path()), std::vector<std::string>{});
        }
    }
}

// -o /dev/stdout writes to standard output as it is open: a file the shell
// opened for appending (>>) keeps what it held.
TEST(StandardOutput, ItsDeviceNameWritesTheOpenDescriptor) {
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    const std::string file = tmp + "/out.txt";
    const std::string board = cli::DataDir() + "/valid.xml";
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "-"}) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(file, "previous\n");
        int fd = open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        Outcome r = RunWithStdout({"flatten", board, "-o", name}, fd, false);
        close(fd);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(testsupport::ReadFile(file),
                  "previous\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                  "<board id=\"b1\">\n  <cpu id=\"c0\"/>\n</board>\n");
    }
}

} // namespace
