// Exit statuses and messages: 2 for every kind of usage error, 1 for every
// kind of failed operation, each naming the file and the cause on standard
// error, while the library's own reports stay on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

// Table cases print by their names.
using testsupport::operator<<;

struct FailureCase {
    const char* name;
    std::vector<std::string> args; // run from tests/data/cli; @TMP@ is a fresh directory
    int exitCode;
    const char* errPattern;      // searched for in standard error
    const char* outPattern = ""; // searched for in standard output
};

const FailureCase kFailureCases[] = {
    // Usage errors.
    {"no_arguments", {}, 2, "subcommand is required"},
    {"unknown_subcommand", {"frobnicate", "valid.xml"}, 2, "frobnicate"},
    {"missing_file", {"dump"}, 2, "FILE is required"},
    {"extra_argument", {"dump", "valid.xml", "extra.xml"}, 2, "extra\\.xml"},
    {"unknown_option", {"dump", "--bogus", "valid.xml"}, 2, "--bogus"},
    {"assignment_without_equals",
     {"set", "valid.xml", "cpu:c0", "freq", "-o", "@TMP@/o.xml"},
     2,
     "NAME=VALUE"},
    {"assignment_without_name",
     {"set", "valid.xml", "cpu:c0", "=5", "-o", "@TMP@/o.xml"},
     2,
     "NAME=VALUE"},
    {"set_without_assignment",
     {"set", "valid.xml", "cpu:c0", "-o", "@TMP@/o.xml"},
     2,
     "ASSIGNMENT is required"},
    {"set_without_output", {"set", "valid.xml", "cpu:c0", "a=1"}, 2, "--output is required"},
    {"add_without_tag",
     {"add", "valid.xml", "board:b1", ":x", "-o", "@TMP@/o.xml"},
     2,
     "non-empty TAG"},
    {"negative_indent",
     {"flatten", "valid.xml", "-o", "@TMP@/o.xml", "--indent", "-1"},
     2,
     "--indent"},
    {"indent_not_a_number", {"export", "valid.xml", "--indent", "two"}, 2, "--indent"},
    {"root_filter_too_long",
     {"check", "--root-filter", std::string(260, 'x') + "/", "valid.xml"},
     2,
     "259"},
    {"option_without_value", {"check", "valid.xml", "--schema"}, 2, "--schema"},

    // Failed operations.
    {"file_not_found", {"dump", "nosuch.xml"}, 1, "^targetdb: nosuch\\.xml: file not found\n$"},
    {"directory_without_default",
     {"dump", "expected/"},
     1,
     "^targetdb: expected/: file not found\n$"},
    {"not_well_formed",
     {"dump", "unclosed.xml"},
     1,
     "^targetdb: unclosed\\.xml: not well-formed at line 4, char [0-9]+: .+\n$",
     "\n\nFatal Error: in file [^\n]*unclosed\\.xml, line 4, char [0-9]+\nMessage: "},
    {"include_missing",
     {"find", "missing-include.xml", "cpu"},
     1,
     "^targetdb: missing-include\\.xml: include could not be loaded: nowhere\\.xml \\(from "
     "[^\n]*missing-include\\.xml\\)\n$",
     "Error: Unable to load included file: nowhere\\.xml from "},
    {"included_file_not_well_formed",
     {"get", "broken-include.xml", "board:b1"},
     1,
     "^targetdb: broken-include\\.xml: included file [^\n]*unclosed\\.xml is not well-formed at "
     "line 4, char [0-9]+: .+\n$",
     "Fatal Error: in file [^\n]*unclosed\\.xml, line 4"},
    {"check_names_each_failure",
     {"check", "valid.xml", "nosuch.xml", "unclosed.xml", "missing-include.xml"},
     1,
     "^nosuch\\.xml: failed, status -2: file not found\n"
     "unclosed\\.xml: failed, status [1-9][0-9]*: not well-formed at line 4, char [0-9]+: .+\n"
     "missing-include\\.xml: failed, status -1: include could not be loaded: nowhere\\.xml "
     "\\(from [^\n]*\\)\n$",
     "^valid\\.xml: ok, 2 elements, 2 attributes, 1 file\n"},
    {"includes_shows_failed_include",
     {"includes", "missing-include.xml"},
     1,
     "include could not be loaded: nowhere\\.xml",
     "missing-include\\.xml\n  include href=\"nowhere\\.xml\" id=\"gone\" \\(not loaded\\)\n$"},
    {"find_finds_nothing",
     {"find", "valid.xml", "gpu"},
     1,
     "^targetdb: valid\\.xml: no node matches 'gpu'\n$"},
    {"find_id_finds_nothing",
     {"find", "valid.xml", ":c9"},
     1,
     "^targetdb: valid\\.xml: no node matches ':c9'\n$"},
    {"get_path_finds_nothing",
     {"get", "valid.xml", "board:b1/gpu:g0"},
     1,
     "^targetdb: valid\\.xml: no node matches the path 'board:b1/gpu:g0'\n$"},
    {"get_attribute_missing",
     {"get", "valid.xml", "cpu:c0", "freq"},
     1,
     "^targetdb: valid\\.xml: /DB_ROOT/board:b1/cpu:c0 has no attribute 'freq'\n$"},
    {"set_path_finds_nothing",
     {"set", "valid.xml", "gpu:g0", "a=1", "-o", "@TMP@/o.xml"},
     1,
     "no node matches the path 'gpu:g0'"},
    {"add_parent_finds_nothing",
     {"add", "valid.xml", "gpu:g0", "x:1", "-o", "@TMP@/o.xml"},
     1,
     "no node matches the path 'gpu:g0'"},
    {"flatten_output_not_writable",
     {"flatten", "valid.xml", "-o", "@TMP@/no/dir/o.xml"},
     1,
     "^targetdb: [^\n]*/no/dir/o\\.xml: cannot write the output file; any previous file is "
     "unchanged\n$"},
    {"set_output_not_writable",
     {"set", "valid.xml", "cpu:c0", "a=1", "-o", "@TMP@/no/dir/o.xml"},
     1,
     "cannot write the output file"},
    {"export_output_not_writable",
     {"export", "valid.xml", "-o", "@TMP@/no/dir/o.json"},
     1,
     "^targetdb: [^\n]*/no/dir/o\\.json: cannot write the output file \\(No such file or "
     "directory\\); any previous file is unchanged\n$"},
    {"schema_not_found",
     {"check", "--schema", "nosuch.xsd", "valid.xml"},
     1,
     "^targetdb: nosuch\\.xsd: schema file not found\n$"},
    {"schema_violated",
     {"check", "--schema", "board.xsd", "invalid.xml"},
     1,
     "^invalid\\.xml: failed, status [1-9][0-9]*: invalid at line 3, char [0-9]+: .+\n$",
     "Error: in file [^\n]*invalid\\.xml, line 3"},

    // Successes that sit next to the failures above.
    {"schema_satisfied",
     {"check", "--schema", "board.xsd", "valid.xml"},
     0,
     "^$",
     "^valid\\.xml: ok, 2 elements, 2 attributes, 1 file\n$"},
    {"help", {"--help"}, 0, "^$", "Usage:"},
    {"version", {"--version"}, 0, "^$", "^targetdb 1\\.0\\.0\n$"},
};

class ExitStatus : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExitStatus, AndMessages) {
    const FailureCase& c = GetParam();
    std::string tmp = testsupport::MakeTempDir();
    cli::RunOptions options;
    options.cwd = cli::DataDir();
    cli::RunResult r = cli::RunTool(cli::Expand(c.args, tmp), options);
    EXPECT_EQ(r.exitCode, c.exitCode) << "stdout:\n" << r.out << "stderr:\n" << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.errPattern)))
        << "stderr:\n"
        << r.err << "does not match: " << c.errPattern;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.outPattern)))
        << "stdout:\n"
        << r.out << "does not match: " << c.outPattern;
    if (c.exitCode != 0) {
        EXPECT_FALSE(std::filesystem::exists(tmp + "/o.xml")) << "a failed run wrote its output";
    }
    std::filesystem::remove_all(tmp);
}

INSTANTIATE_TEST_SUITE_P(Cli, ExitStatus, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
