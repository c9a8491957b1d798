// Every subcommand's output on the example database and on small fixtures,
// compared with the expected text in tests/data/cli/expected/.
#include <gtest/gtest.h>

#include <sstream>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

// Table cases print by their names.
using testsupport::operator<<;

// A case passes only when the run exits with 0, writes nothing to standard error and prints
// exactly the expected text, so runs that should fail need a test of their own.
struct GoldenCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args; // run from the source directory
    // Two rows may share a file: check_no_includes and common_option_before_subcommand do, which
    // holds the tool to the same output whether the option stands before or after the subcommand.
    const char* expected;          // file in tests/data/cli/expected/
    bool ftsDir = false;           // FTS_DIR set to the examples folder
};

// Backslashes are doubled for C++ only: "d\\/1" reaches the tool as d\/1, where the escaped slash
// belongs to the ID and does not start a new step.
const GoldenCase kGoldenCases[] = {
    {"check_evalboard", {"check", "examples/evalboard/Default.xml"}, "check-evalboard.txt"},
    {"check_sensorboard",
     {"check", "examples/sensorboard/Default.xml"},
     "check-sensorboard.txt",
     true},
    {"check_each_file_alone",
     {"check", "examples/evalboard/Default.xml", "tests/data/cli/valid.xml",
      "examples/evalboard/Default.xml"},
     "check-several.txt"},
    {"check_no_includes",
     {"check", "--no-includes", "examples/evalboard/Default.xml"},
     "check-evalboard-no-includes.txt"},
    {"common_option_before_subcommand",
     {"--no-includes", "check", "examples/evalboard/Default.xml"},
     "check-evalboard-no-includes.txt"},
    {"dump_evalboard", {"dump", "examples/evalboard/Default.xml"}, "dump-evalboard.txt"},
    {"dump_no_includes",
     {"dump", "--no-includes", "examples/evalboard/Default.xml"},
     "dump-evalboard-no-includes.txt"},
    {"dump_sensorboard",
     {"dump", "examples/sensorboard/Default.xml"},
     "dump-sensorboard.txt",
     true},
    {"dump_unescaped_values", {"dump", "tests/data/cli/escapes.xml"}, "dump-escapes.txt"},
    {"find_tag", {"find", "examples/evalboard/Default.xml", "peripheral"}, "find-peripheral.txt"},
    {"find_id_any_tag", {"find", "examples/evalboard/Default.xml", ":uart1"}, "find-uart1.txt"},
    {"find_tag_and_id",
     {"find", "examples/evalboard/Default.xml", "register:STATUS"},
     "find-status.txt"},
    {"find_tag_any_id", {"find", "examples/evalboard/Default.xml", "region:"}, "find-region.txt"},
    {"find_everything", {"find", "tests/data/cli/valid.xml"}, "find-all-valid.txt"},
    {"find_addresses", {"find", "tests/data/cli/addresses.xml"}, "find-addresses.txt"},
    {"find_by_attribute",
     {"find", "examples/evalboard/Default.xml", "--attr", "access=read-only", "--attr",
      "offset=0x004"},
     "find-read-only.txt"},
    {"find_by_attributes_and_tag",
     {"find", "examples/evalboard/Default.xml", "peripheral", "--attr", "name=UART", "--attr",
      "irq=38"},
     "find-uart-irq38.txt"},
    {"find_by_attribute_name",
     {"find", "--attr", "irq", "examples/evalboard/Default.xml"},
     "find-irq.txt"},
    {"get_node",
     {"get", "examples/evalboard/Default.xml", "soc:soc0/peripheral:uart1"},
     "get-uart1.txt"},
    {"get_attribute",
     {"get", "examples/evalboard/Default.xml", "soc:soc0/peripheral:uart1", "base"},
     "get-uart1-base.txt"},
    {"get_attribute_from_instance_element",
     {"get", "examples/evalboard/Default.xml", "peripheral:uart2", "irq"},
     "get-uart2-irq.txt"},
    {"get_full_path",
     {"get", "examples/evalboard/Default.xml",
      "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart2/register:CTRL/field:PARITY"},
     "get-parity.txt"},
    {"get_escaped_id",
     {"get", "tests/data/cli/addresses.xml", "/device:d\\/1/registers:b\\[2\\]"},
     "get-escaped-id.txt"},
    {"get_indexed_step",
     {"get", "tests/data/cli/addresses.xml", "registers/register[2]"},
     "get-indexed-step.txt"},
    {"get_first_of_several",
     {"get", "--first", "examples/evalboard/Default.xml", "register:BAUD", "offset"},
     "get-baud-offset.txt"},
    {"includes_evalboard",
     {"includes", "examples/evalboard/Default.xml"},
     "includes-evalboard.txt"},
    {"includes_dot",
     {"includes", "--dot", "examples/evalboard/Default.xml"},
     "includes-evalboard.dot"},
    {"includes_sensorboard",
     {"includes", "examples/sensorboard/Default.xml"},
     "includes-sensorboard.txt",
     true},
    {"includes_not_followed",
     {"includes", "--no-includes", "examples/evalboard/Default.xml"},
     "includes-evalboard-no-includes.txt"},
    {"version", {"--version"}, "version.txt"},
};

class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

// Runs once for each row of kGoldenCases. The relative paths in a row resolve because the child's
// working directory is set to the source directory first.
TEST_P(GoldenOutput, MatchesExpectedText) {
    const GoldenCase& c = GetParam();
    cli::RunOptions options;
    options.cwd = cli::SourceDir();
    // The variable is added just for the rows that ask for it, so a row that comes to need it
    // without saying so is not helped by its neighbours. The value ends in a slash.
    if (c.ftsDir)
        options.env.push_back({"FTS_DIR", cli::ExamplesDir() + "/"});
    cli::RunResult r = cli::RunTool(c.args, options);
    // This check and the next do not stop the test, so a failed run still shows how its output
    // differs.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected = testsupport::ReadFile(cli::DataDir() + "/expected/" + c.expected);
    // An empty file is treated like a missing one, so this table cannot hold a case whose correct
    // output is empty. Stopping here keeps the comparison below from reporting the whole output as
    // a difference.
    ASSERT_FALSE(expected.empty()) << "missing expected file " << c.expected;
    // The comparison is exact, down to spaces and the final newline.
    EXPECT_EQ(r.out, expected);
}

// The generator replaces GoogleTest's numeric suffixes with the row names, giving for example
// Cli/GoldenOutput.MatchesExpectedText/find_tag, so that a filter keeps working when rows are
// added or moved.
INSTANTIATE_TEST_SUITE_P(Cli, GoldenOutput, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every path find prints names exactly that node: get prints it back as the
// node's own path.
TEST(Addresses, EveryPrintedPathResolvesToItsNode) {
    for (const std::string& file :
         {cli::DataDir() + "/addresses.xml", cli::ExamplesDir() + "/evalboard/Default.xml"}) {
        cli::RunResult found = cli::RunTool({"find", file});
        // Without a successful find there are no paths to try, so the test ends here. The checks
        // inside the loop below go on instead, and one run reports every path that fails.
        ASSERT_EQ(found.exitCode, 0) << found.err;
        std::istringstream lines(found.out);
        std::size_t paths = 0;
        // Each line of find's output is taken as one path, passed on unchanged as a single
        // argument. The count goes up once per line.
        for (std::string path; std::getline(lines, path); ++paths) {
            cli::RunResult got = cli::RunTool({"get", file, path});
            EXPECT_EQ(got.exitCode, 0) << path << ": " << got.err;
            // The node's path is the first line that get prints, and attributes may follow it. If
            // there is no newline, find returns npos and substr keeps the whole text.
            EXPECT_EQ(got.out.substr(0, got.out.find('\n')), path);
        }
        // If find printed nothing, the loop would check nothing and still pass. Requiring at least
        // 11 paths rules that out.
        EXPECT_GT(paths, 10u) << file;
    }
}

// The same node by each form of path: from the root, from the document
// element, and by its last steps.
TEST(Addresses, FormsOfOnePath) {
    const std::string file = cli::DataDir() + "/addresses.xml";
    // The form get prints, whichever form it was given. As text it reads
    // /DB_ROOT/device:d\/1/part:p[2]/pin:1, which is four steps, since the escaped slash does not
    // separate two.
    const std::string full = "/DB_ROOT/device:d\\/1/part:p[2]/pin:1";
    for (const char* path :
         {"/DB_ROOT/device:d\\/1/part:p[2]/pin:1", "/device:d\\/1/part:p[2]/pin:1",
          "part:p[2]/pin:1", "device:d\\/1/part:p[2]/pin:1"}) {
        cli::RunResult r = cli::RunTool({"get", file, path});
        EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
        // The expected output is the full path followed by the node's single attribute, indented
        // by two spaces.
        EXPECT_EQ(r.out, full + "\n  id = 1\n") << path;
    }
    // A step from the document element must be a child of the one before.
    cli::RunResult r = cli::RunTool({"get", file, "/part:p[2]/pin:1"});
    // The same steps without the leading slash are accepted in the loop above. The slash ties the
    // first step to the document element, and part is not that element but lies below device.
    EXPECT_EQ(r.exitCode, 1);
}

// The second board reaches its shared files only through FTS_DIR.
TEST(Examples, SensorboardNeedsFtsDir) {
    // Sets the working directory and leaves FTS_DIR out. The check_sensorboard row runs the same
    // command with the variable and expects success, so the two together show that the variable
    // makes the difference.
    cli::RunOptions options;
    options.cwd = cli::SourceDir();
    cli::RunResult r = cli::RunTool({"check", "examples/sensorboard/Default.xml"}, options);
    EXPECT_EQ(r.exitCode, 1);
    // Looks for one message rather than comparing all of standard error, so other messages may
    // surround it.
    EXPECT_NE(r.err.find("include could not be loaded: swd-probe.xml"), std::string::npos) << r.err;
}

// Help works on every level and is not an error.
TEST(Help, EveryLevel) {
    // The empty string stands for the tool without a subcommand. A new subcommand has to be added
    // here by hand to be covered.
    for (const char* sub : {"", "check", "dump", "find", "get", "set", "add", "rm", "flatten",
                            "includes", "export"}) {
        std::vector<std::string> args;
        // An empty name is left out altogether, because pushing it would pass the tool an empty
        // argument ahead of --help.
        if (*sub) {
            args.push_back(sub);
        }
        args.push_back("--help");
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << sub;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << sub << ": " << r.out;
        // The top level lists the subcommands; a subcommand's help names it.
        EXPECT_NE(r.out.find(*sub ? sub : "includes"), std::string::npos) << r.out;
        // Each names the forms of a path.
        EXPECT_NE(r.out.find("TAG:ID[N]"), std::string::npos) << sub;
    }
}

} // namespace
