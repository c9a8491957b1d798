// The library's own lines in the tool's output: its reports, failed includes
// and --verbose trace on standard error as the library words them, the
// parser's warnings once in `check` (in the tool's own line), and no warning
// of any kind with -q.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

using testsupport::operator<<;

// A board that names a schema that does not exist (a parser warning) and
// holds character data (the tool's own warning), and one whose include fails.
class Databases {
public:
    Databases() {
        testsupport::WriteFile(dir_ / "warn.xml",
                               "<board id=\"b\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                               "       xsi:noNamespaceSchemaLocation=\"nosuch.xsd\">\n"
                               "  <cpu id=\"c\">text</cpu>\n"
                               "</board>\n");
        testsupport::WriteFile(dir_ / "bad.xml", "<board id=\"b\"><include href=\"gone.xml\"/></board>\n");
        testsupport::WriteFile(dir_ / "ok.xml", "<board id=\"b\"/>\n");
    }
    const std::string& Dir() const { return dir_.path(); }
    // `text` with @D@ standing for the folder.
    std::string Expand(std::string text) const {
        for (std::size_t at; (at = text.find("@D@")) != std::string::npos;)
            text.replace(at, 3, Dir());
        return text;
    }

private:
    testsupport::TempDir dir_;
};

const char kParserWarning[] =
    "\n\nWarning: in file @D@/warn.xml, line 0, char 0\n"
    "Message: unable to open primary document entity '@D@/nosuch.xsd'\n\n";
const char kCheckWarnings[] =
    "@D@/warn.xml: warning: @D@/warn.xml:0:0: unable to open primary document entity "
    "'@D@/nosuch.xsd'\n"
    "@D@/warn.xml: warning: character data of 1 element is not kept; first at @D@/warn.xml:3:15\n";
const char kIncludeError[] = "Error: Unable to load included file: gone.xml from @D@/bad.xml\n";
const char kCheckFailure[] =
    "@D@/bad.xml: failed, status -1: @D@/bad.xml:1:41: include could not be loaded: gone.xml\n";

struct LinesRow {
    const char* name;
    std::vector<std::string> args; // @D@ is the folder of the databases
    int exitCode;
    std::string err; // all of standard error
    std::string out; // all of standard output
};

const LinesRow kRows[] = {
    {"check_prints_each_warning_once", {"check", "@D@/warn.xml"}, 0, kCheckWarnings,
     "@D@/warn.xml: ok, 2 elements, 4 attributes, 1 file\n"},
    {"check_quiet_prints_no_warning", {"check", "-q", "@D@/warn.xml"}, 0, "",
     "@D@/warn.xml: ok, 2 elements, 4 attributes, 1 file\n"},
    {"find_shows_the_library_report", {"find", "@D@/warn.xml", "cpu"}, 0, kParserWarning,
     "/DB_ROOT/board:b/cpu:c\n"},
    {"find_quiet_shows_nothing", {"find", "-q", "@D@/warn.xml", "cpu"}, 0, "",
     "/DB_ROOT/board:b/cpu:c\n"},
    {"check_failure_keeps_the_library_error", {"check", "@D@/bad.xml"}, 1,
     std::string(kIncludeError) + kCheckFailure, ""},
    {"check_failure_quiet_keeps_the_tool_error", {"check", "-q", "@D@/bad.xml"}, 1,
     kCheckFailure, ""},
    {"dump_failure_keeps_the_library_error", {"dump", "@D@/bad.xml"}, 1,
     std::string(kIncludeError) +
         "targetdb: @D@/bad.xml:1:41: include could not be loaded: gone.xml\n",
     ""},
};

class LibraryLines : public ::testing::TestWithParam<LinesRow> {};

TEST_P(LibraryLines, AsTheLibraryWordsThemOnStandardError) {
    const LinesRow& row = GetParam();
    Databases databases;
    std::vector<std::string> args;
    for (const std::string& a : row.args)
        args.push_back(databases.Expand(a));
    cli::RunResult r = cli::RunTool(args);
    EXPECT_EQ(row.exitCode, r.exitCode) << r.err;
    EXPECT_EQ(databases.Expand(row.err), r.err);
    EXPECT_EQ(databases.Expand(row.out), r.out);
}

INSTANTIATE_TEST_SUITE_P(Rows, LibraryLines, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace of --verbose goes to standard error beside the tool's warning
// lines; the parser's warning still comes once.
TEST(LibraryLinesVerbose, TraceOnStandardErrorAndTheWarningOnce) {
    Databases databases;
    cli::RunResult r = cli::RunTool({"check", "--verbose", databases.Dir() + "/warn.xml"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::string trace = "  Found element: board\n with id = b\n  Found element: cpu\n"
                              " with id = c\n      Finishing: cpu\n     Set parent: board\n"
                              "      Finishing: board\n     Set parent: DB_ROOT\n";
    EXPECT_EQ(trace + databases.Expand(kCheckWarnings), r.err);
    EXPECT_EQ(std::string::npos, r.err.find("Warning: in file")) << r.err;
    cli::RunResult quiet = cli::RunTool({"check", "--verbose", "-q", databases.Dir() + "/warn.xml"});
    EXPECT_EQ("", quiet.err) << "-q: nothing of the library, and no warning";
}

// On one stream (2>&1), each file's library lines come after the results
// printed for the files before it, as they were printed.
TEST(LibraryLinesOneStream, FollowTheResultsBeforeThem) {
    Databases databases;
    const std::string command = std::string("'") + TARGETDB_TOOL + "' check '" + databases.Dir() +
                                "/ok.xml' '" + databases.Dir() + "/bad.xml' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string both;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        both.append(buffer, n);
    EXPECT_EQ(1 << 8, pclose(pipe));
    EXPECT_EQ(databases.Expand("@D@/ok.xml: ok, 1 element, 1 attribute, 1 file\n" +
                               std::string(kIncludeError) + kCheckFailure),
              both);
}

} // namespace
