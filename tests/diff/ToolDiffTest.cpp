// targetdb diff run as a user runs it: over the table of fixture pairs its
// text, its JSON records, its sites with --where and its exit status; then
// --stat, sides that do not load, --git over a temporary repository, and a
// real device file against a copy with one edited value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DiffCases.h"
#include "Files.h"
#include "ToolRunner.h"

namespace difftest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// Puts the subcommand in front of the arguments and runs the tool to its end. The default working
// folder is the fixture folder, so the relative names in the table work as arguments and come back
// unchanged in the "---" and "+++" lines.
cli::RunResult Diff(const std::vector<std::string>& args, const std::string& cwd = DataDir()) {
    std::vector<std::string> all{"diff"};
    all.insert(all.end(), args.begin(), args.end());
    cli::RunOptions options;
    options.cwd = cwd;
    return cli::RunTool(all, options);
}

// Translates the flags and ignored names of a case into command line options, so the table written
// for the library also drives the tool. A flag used in a new case needs its option added here, or
// the tool would run without it. IgnoredAttribute becomes its two files followed by --ignore-attr
// rev.
std::vector<std::string> Arguments(const Case& c) {
    std::vector<std::string> args{c.oldFile, c.newFile};
    if (c.flags & TARGETDB_COMPARE_IGNORE_INCLUDES)
        args.push_back("--ignore-includes");
    if (c.flags & TARGETDB_COMPARE_ORDER)
        args.push_back("--order");
    for (const std::string& name : c.ignored) {
        args.push_back("--ignore-attr");
        args.push_back(name);
    }
    return args;
}

// The newline that ends the text adds no empty line at the end, and an empty text gives an empty
// vector. The line counts compared in the --where test depend on both.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Holds no state of its own: each test below gets one row of the table through GetParam() and
// starts the tool afresh.
class ToolCase : public ::testing::TestWithParam<Case> {};

// The status must be 0 for a case without changes and 1 otherwise. Standard error has to stay
// empty, so a warning about a fixture fails the test as well.
TEST_P(ToolCase, TextAndExitStatus) {
    const Case& c = GetParam();
    cli::RunResult r = Diff(Arguments(c));
    EXPECT_EQ(r.exitCode, c.changes.empty() ? 0 : 1) << r.err;
    // Two sides that compare equal print nothing at all, not even the two header lines.
    std::string expected =
        c.changes.empty() ? "" : "--- " + c.oldFile + "\n+++ " + c.newFile + "\n" + c.text;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

// Checks the records one by one against the expected changes, so their order matters too. A case
// without changes must still print an empty array, since an empty output would not parse.
TEST_P(ToolCase, JsonRecords) {
    const Case& c = GetParam();
    std::vector<std::string> args = Arguments(c);
    args.push_back("--json");
    cli::RunResult r = Diff(args);
    EXPECT_EQ(r.exitCode, c.changes.empty() ? 0 : 1) << r.err;
    nlohmann::json records = nlohmann::json::parse(r.out);
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), c.changes.size()) << r.out;
    // Indexed by the numeric value of the change kind, so the strings must stay in the order of
    // the TARGETDB_CHANGE_ constants, starting from 0.
    const char* kinds[] = {"node-removed",    "node-added",        "attribute-removed",
                           "attribute-added", "attribute-changed", "child-order",
                           "attribute-order"};
    // A missing site is an empty string in the table but null in JSON, which is what a
    // default-constructed json value is.
    auto text = [](const std::string& s) {
        return s.empty() ? nlohmann::json() : nlohmann::json(s);
    };
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        const Expected& e = c.changes[i];
        const nlohmann::json& j = records[i];
        SCOPED_TRACE(j.dump());
        EXPECT_EQ(j["kind"], kinds[e.kind]);
        EXPECT_EQ(j["address"], e.address);
        EXPECT_EQ(j["name"], e.name);
        EXPECT_EQ(j["count"], e.count);
        EXPECT_EQ(j["old_site"], text(SiteOf(e.oldSite)));
        EXPECT_EQ(j["new_site"], text(SiteOf(e.newSite)));
        // A side without the value has null; a side with one has it, empty
        // or not.
        bool hasOld =
            e.kind != TARGETDB_CHANGE_NODE_ADDED && e.kind != TARGETDB_CHANGE_ATTRIBUTE_ADDED;
        // Attribute changes and both kinds of order change have a value on each side, so they pass
        // this test and the one before it.
        bool hasNew =
            e.kind != TARGETDB_CHANGE_NODE_REMOVED && e.kind != TARGETDB_CHANGE_ATTRIBUTE_REMOVED;
        EXPECT_EQ(j["old"], hasOld ? nlohmann::json(e.oldValue) : nlohmann::json());
        EXPECT_EQ(j["new"], hasNew ? nlohmann::json(e.newValue) : nlohmann::json());
        // Only an added or removed node lacks an address on one side. An added attribute still has
        // both, because its node exists in both databases.
        EXPECT_EQ(j["old_address"].is_null(), e.kind == TARGETDB_CHANGE_NODE_ADDED);
        EXPECT_EQ(j["new_address"].is_null(), e.kind == TARGETDB_CHANGE_NODE_REMOVED);
    }
}

// Runs the case with --where and expects the plain text again, with a tab and a site after each
// change line. For ValueChangedInIncludedFile, that is two header lines, one "@@" line, and a "-"
// and a "+" line that take the two sites.
TEST_P(ToolCase, WhereFollowsEachLineWithItsSite) {
    const Case& c = GetParam();
    std::vector<std::string> args = Arguments(c);
    args.push_back("--where");
    cli::RunResult r = Diff(args);
    EXPECT_EQ(r.exitCode, c.changes.empty() ? 0 : 1) << r.err;
    // Each change is one line on the side it is on, or a - and a + line.
    std::vector<std::string> sites;
    // Collects the sites in the order the lines are printed, old before new within a change, so
    // that a single running index can pair them with the output.
    for (const Expected& e : c.changes) {
        if (e.kind != TARGETDB_CHANGE_NODE_ADDED && e.kind != TARGETDB_CHANGE_ATTRIBUTE_ADDED)
            sites.push_back(SiteOf(e.oldSite));
        if (e.kind != TARGETDB_CHANGE_NODE_REMOVED && e.kind != TARGETDB_CHANGE_ATTRIBUTE_REMOVED)
            sites.push_back(SiteOf(e.newSite));
    }
    std::vector<std::string> plain = Lines(c.text);
    std::vector<std::string> lines = Lines(r.out);
    if (c.changes.empty()) {
        EXPECT_EQ(r.out, "");
        return;
    }
    // The two extra lines are the "---" and "+++" headers, which the table's text leaves out. This
    // must be a fatal assertion, because the loop below indexes `lines` by the length of `plain`.
    ASSERT_EQ(lines.size(), plain.size() + 2) << r.out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string& line = lines[i + 2];
        // An "@@" line names an address rather than a change, so it has no site and does not
        // advance `next`.
        if (plain[i].compare(0, 2, "@@") == 0) {
            EXPECT_EQ(line, plain[i]);
            continue;
        }
        ASSERT_LT(next, sites.size());
        EXPECT_EQ(line, plain[i] + "\t" + sites[next++]);
    }
    // Catches sites left over, which would mean the table's text has fewer change lines than its
    // list of changes calls for.
    EXPECT_EQ(next, sites.size());
}

// Runs every ToolCase test once for each row of the table. The case name becomes the end of the
// test name, so it has to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, ToolCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Each line gives the number of changes in a subtree and then what they consist of. Removing
// dma:d0 is one change but counts as "-3", since its whole subtree of three nodes goes. Changed
// values are counted after the "~".
TEST(ToolDiff, StatCountsEachTopLevelSubtree) {
    cli::RunResult r = Diff({"node-added/a/board.xml", "node-added/b/board.xml", "--stat"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "/DB_ROOT/board:b1/dma:d0 | 1 change: nodes +0 -3, attributes +0 -0 ~0\n"
                     "/DB_ROOT/board:b1/timer:t0 | 1 change: nodes +1 -0, attributes +0 -0 ~0\n"
                     "2 changes in 2 subtrees\n");
    r = Diff({"escapes/a/board.xml", "escapes/b/board.xml", "--stat"});
    EXPECT_EQ(r.out, "/DB_ROOT/board:b1/uart:a\\/b | 1 change: nodes +0 -0, attributes +0 -0 ~1\n"
                     "/DB_ROOT/board:b1/uart:x\\[1\\] | 1 change: nodes +0 -0, attributes +0 -0 "
                     "~1\n"
                     "/DB_ROOT/board:b1/port:p\\nq | 1 change: nodes +0 -0, attributes +0 -0 ~1\n"
                     "3 changes in 3 subtrees\n");
    // Changes at the document element count under it.
    r = Diff({"reordered/a/board.xml", "reordered/b/board.xml", "--stat", "--order"});
    // The "order" part appears only where an order change was found; the lines above without one
    // do not have it.
    EXPECT_EQ(r.out, "/DB_ROOT/board:b1 | 1 change: nodes +0 -0, attributes +0 -0 ~0, order 1\n"
                     "/DB_ROOT/board:b1/cpu:c0 | 1 change: nodes +0 -0, attributes +0 -0 ~0, "
                     "order 1\n"
                     "2 changes in 2 subtrees\n");
    // Unlike the plain text form, --stat prints its total even when nothing differs.
    r = Diff({"identical/a/board.xml", "identical/b/board.xml", "--stat"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 changes in 0 subtrees\n");
}

// Each row gives arguments, the status they must lead to and a piece of the message expected on
// standard error. --allow-errors turns a file that loads in part into an ordinary comparison, with
// status 0 or 1, but the message is still written. A file that is not there gives 2 even with the
// option.
TEST(ToolDiff, TroubleIsStatusTwo) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err; // a part of standard error
    } rows[] = {
        {"parser error",
         {"broken/a/board.xml", "broken/b/board.xml"},
         2,
         "broken/b/board.xml:5:3: not well-formed: expected end of tag 'cpu'"},
        {"parser error on the old side",
         {"broken/b/board.xml", "broken/a/board.xml"},
         2,
         "not well-formed"},
        {"allowed parser error",
         {"broken/a/board.xml", "broken/b/board.xml", "--allow-errors"},
         1,
         "compared as far as it loaded (--allow-errors)"},
        {"failed include",
         {"../cli/missing-include.xml", "../cli/missing-include.xml"},
         2,
         "include could not be loaded"},
        {"allowed failed include",
         {"../cli/missing-include.xml", "../cli/missing-include.xml", "--allow-errors"},
         0,
         "include could not be loaded"},
        {"missing file",
         {"identical/a/board.xml", "nowhere.xml"},
         2,
         "nowhere.xml: file not found"},
        {"missing file allowed",
         {"nowhere.xml", "identical/a/board.xml", "--allow-errors"},
         2,
         "file not found"},
        {"one file", {"identical/a/board.xml"}, 2, "A B: At least 2 required"},
        {"json and stat",
         {"identical/a/board.xml", "identical/b/board.xml", "--json", "--stat"},
         2,
         "excludes"},
    };
    for (const Row& row : rows) {
        cli::RunResult r = Diff(row.args);
        EXPECT_EQ(r.exitCode, row.status) << row.name << "\n" << r.err;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << row.name << "\n" << r.err;
    }
    // With the errors allowed, what did load is compared: the unclosed cpu
    // took the uart below it.
    cli::RunResult r = Diff({"broken/a/board.xml", "broken/b/board.xml", "--allow-errors"});
    // The uart therefore shows up twice: added below cpu:c0 and removed from board:b1.
    EXPECT_EQ(r.out, "--- broken/a/board.xml\n+++ broken/b/board.xml\n"
                     "@@ /DB_ROOT/board:b1/cpu:c0 @@\n+ uart:u0\n"
                     "@@ /DB_ROOT/board:b1 @@\n- uart:u0\n");
}

// Writing to /dev/full fails with "no space left on device", and a shell is needed to redirect the
// output there. The two fixtures do differ, so a tool that missed the failed write would end with
// 1 and not 2.
TEST(ToolDiff, AnOutputThatCannotBeWrittenIsTrouble) {
    // Status 1 would read as "different".
    cli::RunOptions options;
    options.cwd = DataDir();
    options.captureOutput = true;
    testsupport::ChildResult r = testsupport::RunProgram(
        {"/bin/sh", "-c",
         std::string("'") + TARGETDB_TOOL +
             "' diff included-value/a/board.xml included-value/b/board.xml > /dev/full"},
        options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot write the result"), std::string::npos) << r.err;
}

// The sentence is searched for as one string, so a line break inside it in the help text would
// fail the test.
TEST(ToolDiff, HelpTellsTheExitStatuses) {
    cli::RunResult r = Diff({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("0 when they are the same, 1 when they differ, 2 for trouble"),
              std::string::npos)
        << r.out;
}

// The fixtures differ in how many elements have character data, one against two, yet they compare
// equal because that data is not kept.
TEST(ToolDiff, DroppedCharacterDataIsReportedOncePerSide) {
    cli::RunResult r = Diff({"text/a.xml", "text/b.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Counts occurrences instead of just looking for one, so that a warning repeated for the same
    // side is noticed.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = r.err.find(what); at != std::string::npos;
             at = r.err.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("text/a.xml: warning: character data of 1 element is not kept"), 1u) << r.err;
    EXPECT_EQ(count("text/b.xml: warning: character data of 2 elements is not kept"), 1u) << r.err;
}

// Runs git in `dir`, failing the test when it fails.
void Git(const std::string& dir, const std::string& args) {
    // The identity is passed on the command line so that commits work on a machine where git has
    // none configured. The folder is put in single quotes and so must not contain one.
    std::string command = "cd '" + dir + "' && git -c user.name=t -c user.email=t@example.com " +
                          args + " >/dev/null 2>&1";
    // A failed assertion leaves only this helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Builds a history in which each step changes one value: the second commit the baud rate in
// uart.xml, the uncommitted edit the clock in board.xml. Each row can then tell from the one value
// printed which two states were compared.
TEST(ToolDiff, GitComparesRevisionsOfADatabaseOverItsFiles) {
    if (std::system("git --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "git is not installed";
    TempDir repo;
    // The database spans two files; the second commit changes only the
    // included one.
    cli::CopyTree(DataDir() + "/included-value/a", repo / "db");
    Git(repo.path(), "init -q .");
    Git(repo.path(), "add -A");
    Git(repo.path(), "commit -q -m one");
    WriteFile(repo / "db/uart.xml",
              testsupport::ReadFile(DataDir() + "/included-value/b/uart.xml"));
    Git(repo.path(), "commit -q -a -m two");
    std::string board = testsupport::ReadFile(repo / "db/board.xml");
    // The 11 characters replaced are exactly clock="100". The fixture must contain that text,
    // because replace() throws when given the npos of a failed search.
    board.replace(board.find("clock=\"100\""), 11, "clock=\"200\"");
    // Written after the last commit and left uncommitted, so that HEAD and the work tree differ.
    WriteFile(repo / "db/board.xml", board);

    // Holds a board.xml of its own, so the last row fails for want of a repository and not for
    // want of the file.
    TempDir outside;
    cli::CopyTree(DataDir() + "/identical/a", outside.path());
    // Sides taken from a revision are printed as REVISION:PATH with the path from the top of the
    // repository, even when the tool runs inside db. The work tree side has the bare path. In the
    // --where row the columns are 42 and 44 because 115200 is two characters longer than 9600.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string cwd;
        int status;
        std::string out;
    } rows[] = {
        {"two revisions",
         {"--git", "HEAD~1..HEAD", "db/board.xml"},
         repo.path(),
         1,
         "--- HEAD~1:db/board.xml\n+++ HEAD:db/board.xml\n@@ /DB_ROOT/board:b1/uart:u0 @@\n"
         "- baud = 9600\n+ baud = 115200\n"},
        {"a revision and the work tree",
         {"--git", "HEAD", "db/board.xml"},
         repo.path(),
         1,
         "--- HEAD:db/board.xml\n+++ db/board.xml\n@@ /DB_ROOT/board:b1/cpu:c0 @@\n"
         "- clock = 100\n+ clock = 200\n"},
        {"from a folder of the work tree",
         {"--git", "HEAD~1..HEAD", "board.xml", "--where"},
         repo / "db",
         1,
         "--- HEAD~1:db/board.xml\n+++ HEAD:db/board.xml\n@@ /DB_ROOT/board:b1/uart:u0 @@\n"
         "- baud = 9600\tHEAD~1:db/uart.xml:2:42\n+ baud = 115200\tHEAD:db/uart.xml:2:44\n"},
        {"the same revision", {"--git", "HEAD..HEAD", "db/board.xml"}, repo.path(), 0, ""},
        {"no such revision", {"--git", "nothing..HEAD", "db/board.xml"}, repo.path(), 2, ""},
        {"outside a repository", {"--git", "HEAD", "board.xml"}, outside.path(), 2, ""},
    };
    for (const Row& row : rows) {
        cli::RunResult r = Diff(row.args, row.cwd);
        EXPECT_EQ(r.exitCode, row.status) << row.name << "\n" << r.err;
        EXPECT_EQ(r.out, row.out) << row.name;
    }
    // Nothing of the extracted revisions is left behind.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("targetdb-diff.", 0), std::string::npos)
            << entry.path();
}

TEST(ToolDiff, RealDeviceFileWithOneEditedValue) {
    const std::string device =
        std::string(TARGETDB_REAL_DATA) + "/atdf/avr-device-vendor/avr128db48.atdf";
    // The device files may be absent, in which case the test is skipped and not failed.
    if (!fs::exists(device))
        GTEST_SKIP() << "the real device files are not there: " << device;
    TempDir temp;
    std::string text = testsupport::ReadFile(device);
    // The first register of the signature row, its offset written on a line
    // of its own.
    std::size_t group = text.find("name=\"SIGROW\" size=\"0x40\"");
    ASSERT_NE(group, std::string::npos);
    // The search starts at the group found above, so offsets of earlier groups in the file are
    // passed over.
    std::size_t offset = text.find("offset=\"0x00\"", group);
    ASSERT_NE(offset, std::string::npos);
    std::string edited = text;
    // Both strings are 13 characters long, so nothing after the edit moves and line numbers
    // counted in the old text hold for the new one.
    edited.replace(offset, 13, "offset=\"0x07\"");
    WriteFile(temp / "old.xml", text);
    WriteFile(temp / "new.xml", edited);
    cli::RunResult r = Diff({"old.xml", "new.xml", "--json", "-q"}, temp.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    nlohmann::json records = nlohmann::json::parse(r.out);
    ASSERT_EQ(records.size(), 1u) << r.out;
    EXPECT_EQ(records[0]["kind"], "attribute-changed");
    EXPECT_EQ(records[0]["name"], "offset");
    EXPECT_EQ(records[0]["old"], "0x00");
    EXPECT_EQ(records[0]["new"], "0x07");
    // The register's start tag ends two lines below its offset.
    std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 2;
    // Only the file and line are compared; the column after the last colon is cut off. The site
    // has the full path although the tool was given a relative name.
    std::string site = records[0]["new_site"];
    EXPECT_EQ(site.substr(0, site.rfind(':')), temp / "new.xml:" + std::to_string(line));
    cli::RunResult same = Diff({"old.xml", "old.xml", "-q"}, temp.path());
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "");
}

} // namespace
} // namespace difftest

namespace difftest {
namespace {

// The README's diff example, run as it stands: its shell lines make the
// copy, its tool line must print what the README shows.
TEST(ToolDiff, ReadmeExample) {
    // Reads the README as a small state machine: skip to the block that starts with the cp
    // command, then sort its lines into commands and expected output until the closing fence.
    std::istringstream readme(testsupport::ReadFile(std::string(SOURCE_DIR) + "/README.md"));
    std::vector<std::string> commands;
    std::string shown, line;
    bool inBlock = false, afterTool = false;
    while (std::getline(readme, line)) {
        if (!inBlock) {
            // The block is recognised by this exact line, which is also its first command, hence
            // the push before moving on. substr(2) drops the "$ " prompt.
            inBlock = line == "$ cp -r examples/evalboard evb-new";
            if (inBlock)
                commands.push_back(line.substr(2));
            continue;
        }
        if (line.rfind("```", 0) == 0)
            break;
        if (line.rfind("$ scripts/targetdb ", 0) == 0) {
            // The prefix "$ scripts/targetdb " is 19 characters long. What follows it is kept as
            // the arguments, and the built tool takes the place of the script.
            commands.push_back(std::string("'") + TARGETDB_TOOL + "' " + line.substr(19));
            afterTool = true;
        } else if (line.rfind("$ ", 0) == 0) {
            commands.push_back(line.substr(2));
        } else if (afterTool) {
            // Lines without a prompt count as output only once the tool has been called; any
            // before that are dropped.
            shown += line + "\n";
        }
    }
    // The four include the cp line and the tool line. A changed README stops the test here, before
    // anything is run.
    ASSERT_EQ(commands.size(), 4u) << "the README's diff example is not where it was";
    TempDir temp;
    // The commands use paths relative to the source tree, so the example is copied to the same
    // relative place and the originals stay untouched.
    cli::CopyTree(cli::ExamplesDir() + "/evalboard", temp / "examples/evalboard");
    std::string script;
    for (const std::string& command : commands)
        script += command + "\n";
    WriteFile(temp / "example.sh", script);
    cli::RunOptions options;
    options.cwd = temp.path();
    options.captureOutput = true;
    testsupport::ChildResult r = testsupport::RunProgram({"/bin/sh", "example.sh"}, options);
    // The status of the script is that of its last command, so the tool line has to come last in
    // the README block for its 1 to arrive here.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Compares the output of the whole script, so the other commands must not print anything to
    // standard output.
    EXPECT_EQ(r.out, shown);
}

} // namespace
} // namespace difftest
