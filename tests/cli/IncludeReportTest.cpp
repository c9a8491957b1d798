// What the tool says about the files a load read: every parser error at its
// place, the files the library's records name (not a second lookup of each
// href), included files the root filter left out, one graph edge for each
// pair of files, and the root's lack of a site.
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

using testsupport::operator<<;

struct ReportCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // written below @TMP@
    std::vector<std::string> args;                          // run in @TMP@/run
    const char* ftsDir;                                     // FTS_DIR, or null
    int exitCode;
    const char* outPattern; // searched for in standard output
    const char* errPattern; // searched for in standard error
};

const char kTwoErrors[] = "<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE chip [<!ELEMENT chip EMPTY>]>\n"
                          "<chip a=\"1\"\n"
                          "      b=\"2\"/>\n";

const ReportCase kCases[] = {
    // Each error of an invalid included file is named at its line and
    // column, with the include element that led there; none is folded
    // into a count.
    {"check_names_every_error_of_an_included_file",
     {{"run/top.xml", "<board>\n  <include href=\"chip.xml\"/>\n</board>\n"},
      {"run/chip.xml", kTwoErrors}},
     {"check", "-q", "top.xml"},
     nullptr,
     1,
     "^$",
     "^top\\.xml: failed, status -1: [^\n]*/run/chip\\.xml:4:14: invalid: attribute 'a' is not "
     "declared for element 'chip' \\(included from [^\n]*/run/top\\.xml:2:29\\); "
     "[^\n]*/run/chip\\.xml:4:14: invalid: attribute 'b' is not declared for element 'chip' "
     "\\(included from [^\n]*/run/top\\.xml:2:29\\)\n"},
    // A relative FTS_DIR is read from the including file's folder. The
    // current directory holds a decoy at the same relative name: check
    // counts, and includes names, the file that was read.
    {"check_counts_the_file_a_relative_fts_dir_reached",
     {{"run/db/top.xml", "<board><include href=\"chip.xml\"/></board>\n"},
      {"run/db/lib/targetDB/chip.xml", "<chip id=\"read\"/>\n"}},
     {"check", "db/top.xml"},
     "lib/",
     0,
     "^db/top\\.xml: ok, 3 elements, 3 attributes, 2 files\n$",
     "^$"},
    {"includes_names_the_file_a_relative_fts_dir_reached",
     {{"run/db/top.xml", "<board><include href=\"chip.xml\"/></board>\n"},
      {"run/db/lib/targetDB/chip.xml", "<chip id=\"read\"/>\n"},
      {"run/lib/targetDB/chip.xml", "<chip id=\"decoy\"/>\n"}},
     {"includes", "db/top.xml"},
     "lib/",
     0,
     "^db/top\\.xml\n  include href=\"chip\\.xml\" -> lib/targetDB/chip\\.xml\n$",
     "^$"},
    // The root filter leaves out an included file whose first element it
    // does not accept: a warning names it, includes gives the reason, and
    // -q silences the warning.
    {"root_filter_names_the_file_it_left_out",
     {{"run/top.xml", "<board id=\"b\">\n  <include href=\"chip.xml\"/>\n</board>\n"},
      {"run/chip.xml", "<chip id=\"c\"/>\n"}},
     {"dump", "--root-filter", "board", "top.xml"},
     nullptr,
     0,
     "^Tag: DB_ROOT\n",
     "^top\\.xml: warning: [^\n]*/run/top\\.xml:2:29: root filter 'board/' left out included "
     "file [^\n]*/run/chip\\.xml\n$"},
    {"root_filter_warning_is_silenced_by_quiet",
     {{"run/top.xml", "<board id=\"b\">\n  <include href=\"chip.xml\"/>\n</board>\n"},
      {"run/chip.xml", "<chip id=\"c\"/>\n"}},
     {"check", "-q", "--root-filter", "board", "top.xml"},
     nullptr,
     0,
     "^top\\.xml: ok, 2 elements, 2 attributes, 1 file\n$",
     "^$"},
    {"includes_says_the_root_filter_left_a_file_out",
     {{"run/top.xml", "<board id=\"b\">\n  <include href=\"chip.xml\"/>\n</board>\n"},
      {"run/chip.xml", "<chip id=\"c\"/>\n"}},
     {"includes", "-q", "--root-filter", "board", "top.xml"},
     nullptr,
     0,
     "^top\\.xml\n  include href=\"chip\\.xml\" \\(left out by the root filter: chip\\.xml\\)\n$",
     "^$"},
    // A file included by a file that is itself instanced twice: each pair
    // of files is one edge, labelled with the ids that join them.
    {"includes_dot_writes_each_edge_once",
     {{"run/top.xml", "<board>\n  <instance href=\"mid.xml\" id=\"m0\"/>\n"
                      "  <instance href=\"mid.xml\" id=\"m1\"/>\n</board>\n"},
      {"run/mid.xml", "<mid><include href=\"leaf.xml\"/></mid>\n"},
      {"run/leaf.xml", "<leaf/>\n"}},
     {"includes", "--dot", "top.xml"},
     nullptr,
     0,
     "^digraph includes \\{\n  \"top\\.xml\";\n  \"top\\.xml\" -> \"mid\\.xml\" "
     "\\[label=\"m0, m1\"\\];\n  \"mid\\.xml\" -> \"leaf\\.xml\";\n\\}\n$",
     "^$"},
    // The root is made by the library: where says it has no site.
    {"where_says_the_root_has_no_site",
     {{"run/top.xml", "<board id=\"b\"/>\n"}},
     {"where", "top.xml", "/DB_ROOT"},
     nullptr,
     1,
     "^$",
     "^targetdb: top\\.xml: /DB_ROOT has no site: the root is made by the library, not written "
     "in a file\n$"},
};

class IncludeReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(IncludeReport, SaysWhatWasRead) {
    const ReportCase& c = GetParam();
    testsupport::TempDir temp;
    for (const auto& [name, text] : c.files)
        testsupport::WriteFile(temp / name, text);
    cli::RunOptions options;
    options.cwd = temp / "run";
    if (c.ftsDir)
        options.env.push_back({"FTS_DIR", c.ftsDir});
    else
        options.env.push_back({"FTS_DIR", std::nullopt});
    cli::RunResult r = cli::RunTool(c.args, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << "stdout:\n" << r.out << "stderr:\n" << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.outPattern)))
        << "stdout:\n"
        << r.out << "does not match: " << c.outPattern;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.errPattern)))
        << "stderr:\n"
        << r.err << "does not match: " << c.errPattern;
}

INSTANTIATE_TEST_SUITE_P(Cli, IncludeReport, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
