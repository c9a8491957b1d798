// What the tool writes where another user or the database could abuse it:
// an output name through a link planted in a sticky world-writable folder is
// refused with a message naming the link; long legal output names are
// written; and on a terminal the control characters a database holds are
// written as \xHH, while a pipe gets the bytes as they are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A user that owns no file here.
constexpr uid_t kOtherUser = 4242;

cli::RunResult RunTool(const std::vector<std::string>& args, const std::string& tmpDir = "") {
    cli::RunOptions options;
    options.captureOutput = true;
    if (!tmpDir.empty())
        options.env.push_back({"TMPDIR", tmpDir});
    return cli::RunTool(args, options);
}

std::string Board() {
    return cli::SourceDir() + "/tests/data/golden/split/board.xml";
}

// ---- links planted by another user ---------------------------------------------

class PlantedLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give a link to another user";
        WriteFile(victim_, "root's file\n");
        ASSERT_EQ(0, mkdir(sticky_.c_str(), 01777));
        ASSERT_EQ(0, chmod(sticky_.c_str(), 01777));
    }
    // Puts a link of another user's at `name` in the sticky folder.
    void Plant(const std::string& name, const std::string& target) {
        ASSERT_EQ(0, symlink(target.c_str(), name.c_str()));
        ASSERT_EQ(0, lchown(name.c_str(), kOtherUser, kOtherUser));
    }
    testsupport::TempDir temp_;
    const std::string sticky_ = temp_ / "sticky";
    const std::string victim_ = temp_ / "root/victim.xml";
};

TEST_F(PlantedLink, OutputFileIsRefusedNamingTheLink) {
    const std::string report = sticky_ + "/report.xml";
    Plant(report, victim_);
    cli::RunResult r = RunTool({"flatten", Board(), "-o", report});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("targetdb: " + report + ": cannot write the output file (refusing to follow "
                  "symbolic link '" + report +
                  "': it is owned by another user in a sticky world-writable folder)\n",
              r.err);
    EXPECT_EQ("root's file\n", ReadFile(victim_));
    EXPECT_EQ(std::vector<std::string>{"report.xml"}, ListDir(sticky_));
    EXPECT_EQ(std::vector<std::string>{"victim.xml"}, ListDir(temp_ / "root"));
    // The same with an edit and with export, which write by stream.
    r = RunTool({"set", Board(), "board:eval1", "x=1", "-o", report});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("refusing to follow symbolic link '" + report + "'"))
        << r.err;
    r = RunTool({"export", Board(), "-o", report});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("refusing to follow symbolic link '" + report + "'"))
        << r.err;
    EXPECT_EQ("root's file\n", ReadFile(victim_));
    EXPECT_EQ(std::vector<std::string>{"report.xml"}, ListDir(sticky_));
}

// Standard output is written through a file in the temporary directory
// first; a planted link on the way there is refused too.
TEST_F(PlantedLink, TemporaryFolderReachedThroughAPlantedLinkIsRefused) {
    const std::string folder = temp_ / "root/folder";
    fs::create_directories(folder);
    const std::string tmp = sticky_ + "/tmp";
    Plant(tmp, folder);
    cli::RunResult r = RunTool({"flatten", Board(), "-o", "-"}, tmp);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos,
              r.err.find("cannot make a temporary file to write (refusing to follow symbolic "
                         "link '" + tmp + "'"))
        << r.err;
    EXPECT_TRUE(ListDir(folder).empty());
}

// ---- long names ------------------------------------------------------------------

// The tool's temporary file and the library's, made beside it, must both fit
// the name limit.
TEST(LongOutputName, LegalNamesUpToTheLimitAreWritten) {
    const std::string expected = ReadFile(cli::SourceDir() + "/tests/data/golden/flat.xml");
    for (std::size_t length : {244, 250, 255}) {
        SCOPED_TRACE(length);
        testsupport::TempDir temp;
        const std::string name = std::string(length - 4, 'n') + ".xml";
        for (int round = 0; round < 2; ++round) { // new, then replaced
            cli::RunResult r = RunTool({"flatten", Board(), "-o", temp / name});
            EXPECT_EQ(0, r.exitCode) << r.err;
            EXPECT_EQ(expected, ReadFile(temp / name));
            EXPECT_EQ(std::vector<std::string>{name}, ListDir(temp.path()));
        }
    }
}

// ---- control characters on a terminal ------------------------------------------

struct TerminalRun {
    int exitCode = -1;
    std::string text; // standard output and standard error, as they came
};

// Runs the tool with standard output and standard error on a pseudo-terminal
// in raw mode (no line-end translation), reading what it writes.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    struct termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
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
        setsid();
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        close(null);
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(slave);
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // EIO once the tool has closed its side
            break;
        run.text.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// ESC, BEL, tab, line feed, DEL and the C1 CSI (U+009B) in a value, with
// printable UTF-8 beside them; ESC and BEL in an id, an include's id and a
// node that names it in a message.
const char kControls[] =
    "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
    "<board id=\"b\" v=\"red&#x1b;[31m&#x9;tab&#xa;lf&#x7f;del&#x9b;csi \xc3\xa9\xe2\x82\xac\">\n"
    "  <reg id=\"r&#x1b;]0;x&#x7;\"/>\n"
    "  <include href=\"sub.xml\" id=\"i&#x1b;\"/>\n"
    "</board>\n";
const char kValueShown[] = "red\\x1b[31m\\x09tab\\x0alf\\x7fdel\\xc2\\x9bcsi \xc3\xa9\xe2\x82\xac";
const char kValueRaw[] = "red\x1b[31m\ttab\nlf\x7f" "del\xc2\x9b" "csi \xc3\xa9\xe2\x82\xac";
// (An address writes "]" in an id as "\]", and its control characters as
// "\xHH" itself, so that it is the same on a pipe.)
const char kRegShown[] = "/DB_ROOT/board:b/reg:r\\x1b\\]0;x\\x07";
const char* const kRegRaw = kRegShown;

using testsupport::operator<<;

struct TerminalRow {
    std::string name;
    std::vector<std::string> args; // "@F@" is the database file
    int exitCode;
    std::string shown; // on a terminal
    std::string raw;   // on pipes: standard output, then standard error
    // ("@F@" and "@D@" in them are the database file and its folder)
};

class OnTerminal : public ::testing::TestWithParam<TerminalRow> {};

TEST_P(OnTerminal, ControlsAreEscapedThereOnly) {
    const TerminalRow& row = GetParam();
    testsupport::TempDir temp;
    const std::string file = temp / "top.xml";
    WriteFile(file, kControls);
    WriteFile(temp / "sub.xml", "<sub id=\"s\"/>\n");
    std::vector<std::string> args;
    for (const std::string& a : row.args)
        args.push_back(a == "@F@" ? file : a);
    auto expand = [&](std::string text) {
        for (std::string::size_type at; (at = text.find("@F@")) != std::string::npos;)
            text.replace(at, 3, file);
        for (std::string::size_type at; (at = text.find("@D@")) != std::string::npos;)
            text.replace(at, 3, temp.path());
        return text;
    };
    TerminalRun terminal = RunOnTerminal(args);
    EXPECT_EQ(row.exitCode, terminal.exitCode);
    EXPECT_EQ(expand(row.shown), terminal.text);
    cli::RunResult piped = RunTool(args);
    EXPECT_EQ(row.exitCode, piped.exitCode);
    EXPECT_EQ(expand(row.raw), piped.out + piped.err) << "a pipe gets the bytes unchanged";
}

const char kJsonChildren[] =
    ",\"children\":[{\"tag\":\"reg\",\"source\":\"@F@:3:31\",\"attributes\":{\"id\":"
    "\"r\\u001b]0;x\\u0007\"},\"children\":[]},{\"tag\":\"include\",\"source\":\"@F@:4:41\","
    "\"attributes\":{\"href\":\"sub.xml\",\"id\":\"i\\u001b\"},\"children\":[]},{\"tag\":"
    "\"sub\",\"source\":\"@D@/sub.xml:1:14\",\"attributes\":{\"id\":\"i\\u001b\","
    "\"href\":\"sub.xml\"},\"children\":[]}]}]}\n";

const std::string kValueLineShown = std::string("  v = ") + kValueShown + "\n";
const std::string kValueLineRaw = std::string("  v = ") + kValueRaw + "\n";

const std::vector<TerminalRow> kTerminalRows = {
    {"GetValue", {"get", "@F@", "board:b", "v"}, 0, kValueShown + std::string("\n"),
     kValueRaw + std::string("\n")},
    {"GetNode", {"get", "@F@", "board:b"}, 0,
     "/DB_ROOT/board:b\n  id = b\n" + kValueLineShown,
     "/DB_ROOT/board:b\n  id = b\n" + kValueLineRaw},
    {"Find", {"find", "@F@", "reg"}, 0, kRegShown + std::string("\n"), kRegRaw + std::string("\n")},
    {"Dump", {"dump", "@F@"}, 0,
     "Tag: DB_ROOT\n  Tag: board\n      id = b\n    " + kValueLineShown +
         "    Tag: reg\n        id = r\\x1b]0;x\\x07\n    Tag: include\n        href = sub.xml\n"
         "        id = i\\x1b\n    Tag: sub\n        id = i\\x1b\n        href = sub.xml\n",
     "Tag: DB_ROOT\n  Tag: board\n      id = b\n    " + kValueLineRaw +
         "    Tag: reg\n        id = r\x1b]0;x\x07\n    Tag: include\n        href = sub.xml\n"
         "        id = i\x1b\n    Tag: sub\n        id = i\x1b\n        href = sub.xml\n"},
    {"Includes", {"includes", "@F@"}, 0, "@F@\n  include href=\"sub.xml\" id=\"i\\x1b\"\n",
     "@F@\n  include href=\"sub.xml\" id=\"i\x1b\"\n"},
    // A message on standard error that names a node by its id.
    {"MessageQuotingAnId", {"get", "@F@", "reg"}, 1,
     "targetdb: @F@: no node matches the path 'reg'; with ids: " + std::string(kRegShown) + "\n",
     "targetdb: @F@: no node matches the path 'reg'; with ids: " + std::string(kRegRaw) + "\n"},
    // JSON escapes the C0 controls itself; DEL and CSI only on a terminal.
    {"Export", {"export", "@F@", "--compact", "--no-path"}, 0,
     "{\"tag\":\"DB_ROOT\",\"source\":null,\"attributes\":{},\"children\":[{\"tag\":\"board\","
     "\"source\":\"@F@:2:69\",\"attributes\":{\"id\":\"b\",\"v\":\"red\\u001b[31m\\ttab\\nlf"
     "\\u007fdel\\u009bcsi \xc3\xa9\xe2\x82\xac\"}" + std::string(kJsonChildren),
     "{\"tag\":\"DB_ROOT\",\"source\":null,\"attributes\":{},\"children\":[{\"tag\":\"board\","
     "\"source\":\"@F@:2:69\",\"attributes\":{\"id\":\"b\",\"v\":\"red\\u001b[31m\\ttab\\nlf"
     "\x7f" "del\xc2\x9b" "csi \xc3\xa9\xe2\x82\xac\"}" + std::string(kJsonChildren)},
};

INSTANTIATE_TEST_SUITE_P(Rows, OnTerminal, ::testing::ValuesIn(kTerminalRows),
                         [](const auto& info) { return info.param.name; });

// The library's own lines (here the message of an include that failed) go
// to standard error during a load; on a terminal they are escaped too, their
// line ends kept.
TEST(OnTerminalLibraryLines, AreEscapedWithTheirLineEndsKept) {
    testsupport::TempDir temp;
    const std::string file = temp / "inc.xml";
    WriteFile(file, "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
                    "<board id=\"b\"><include href=\"no&#x1b;[2Jpe.xml\"/></board>\n");
    auto lines = [&](const std::string& href) {
        return "Error: Unable to load included file: " + href + " from " + file + "\n" + file +
               ": failed, status -1: " + file + ":2:50: include could not be loaded: " + href +
               "\n";
    };
    TerminalRun terminal = RunOnTerminal({"check", file});
    EXPECT_EQ(1, terminal.exitCode);
    EXPECT_EQ(lines("no\\x1b[2Jpe.xml"), terminal.text);
    cli::RunResult piped = RunTool({"check", file});
    EXPECT_EQ(1, piped.exitCode);
    EXPECT_EQ(lines("no\x1b[2Jpe.xml"), piped.out + piped.err);
}

// A saved file on a terminal keeps being XML: DEL and the C1 controls, which
// XML 1.0 holds as they are, are written as character references there.
TEST(OnTerminalSavedXml, HoldsReferencesForDelAndC1) {
    testsupport::TempDir temp;
    const std::string file = temp / "c1.xml";
    WriteFile(file, "<board id=\"b\" v=\"del\x7f csi\xc2\x9b \xc3\xa9\"/>\n");
    auto xml = [](const std::string& value) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<board id=\"b\" v=\"" + value +
               "\"/>\n";
    };
    TerminalRun terminal = RunOnTerminal({"flatten", file, "-o", "-"});
    EXPECT_EQ(0, terminal.exitCode);
    EXPECT_EQ(xml("del&#x7F; csi&#x9B; \xc3\xa9"), terminal.text);
    cli::RunResult piped = RunTool({"flatten", file, "-o", "-"});
    EXPECT_EQ(0, piped.exitCode) << piped.err;
    EXPECT_EQ(xml("del\x7f csi\xc2\x9b \xc3\xa9"), piped.out);
}

// Without controls the terminal gets what a pipe gets: the tool's own dump
// on a terminal has the library's form.
TEST(OnTerminalWithoutControls, DumpIsTheLibrarysBytes) {
    for (const std::string& file :
         {Board(), cli::ExamplesDir() + "/evalboard/Default.xml"}) {
        SCOPED_TRACE(file);
        TerminalRun terminal = RunOnTerminal({"dump", file});
        cli::RunResult piped = RunTool({"dump", file});
        EXPECT_EQ(0, terminal.exitCode);
        EXPECT_EQ(piped.out, terminal.text);
        EXPECT_GT(piped.out.size(), 100u);
    }
}

} // namespace
