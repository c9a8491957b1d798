// The hostile corpus (see HostileRow.h): each row runs in a forked child
// under a bound on time and memory, and the parse's status, the checks of the
// tree and the captured report are compared with what the row states.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Capture.h"
#include "HostileRow.h"
#include "Library.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

// Used only in the message of a failed status check. It switches over the same values as Matches,
// so a new Expect value needs a case in both: without one this gives "?" and Matches refuses every
// status.
const char* ExpectName(Expect e) {
    switch (e) {
    case Expect::Zero:
        return "0";
    case Expect::Positive:
        return "a positive error count";
    case Expect::MinusOne:
        return "-1";
    case Expect::MinusTwo:
        return "-2";
    case Expect::NonZero:
        return "non-zero";
    case Expect::ZeroOrMinusOne:
        return "0 or -1";
    }
    return "?";
}

// Positive refuses -1 and -2, so a failed load cannot pass as an error count, while NonZero takes
// both of them and any count.
bool Matches(Expect e, int status) {
    switch (e) {
    case Expect::Zero:
        return status == 0;
    case Expect::Positive:
        return status > 0;
    case Expect::MinusOne:
        return status == -1;
    case Expect::MinusTwo:
        return status == -2;
    case Expect::NonZero:
        return status != 0;
    case Expect::ZeroOrMinusOne:
        return status == 0 || status == -1;
    }
    return false;
}

// The rows are built on the first call and then stay put. A row's position is its test parameter,
// so RowIndexes, RowName and the test body must all index this one list.
const std::vector<Row>& AllRows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> all;
        for (auto family :
             {SizeRows, EntityRows, IncludeCycleRows, IncludeLimitRows, IncludeFailureRows,
              TopFileRows, EncodingRows, RecoveryRows, DepthRows, ExternalEntityRows}) {
            std::vector<Row> rows = family();
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    }();
    return rows;
}

// Each search starts again at the front of the text, so `dir` must not itself contain "{dir}", or
// the loop would not end. With `dir` /tmp/x, "{dir}/a.xml" becomes "/tmp/x/a.xml".
std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// Gives every directory under `dir` its owner's rights back, so that a row
// may leave directories that cannot be entered and still be removed.
void RestoreRights(const std::string& dir) {
    std::vector<fs::path> todo{dir};
    while (!todo.empty()) {
        fs::path d = todo.back();
        todo.pop_back();
        std::error_code ec;
        // The rights must come back before the directory is listed, and a parent's before its
        // children's, since neither can be reached otherwise.
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::add, ec);
        // Links are not followed, so the walk stays below `dir` and cannot circle.
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                todo.push_back(it->path());
    }
}

// Runs in the child: parse, check, and describe the outcome in a few lines
// followed by the captured output.
std::string RunRowInChild(const Row& row, const std::string& dir, const std::string& file) {
    // This report has no "status=" line, so the parent fails the row and prints the text.
    if (chdir(dir.c_str()) != 0)
        return "fail=cannot enter the test directory\noutput:\n";
    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    db->Reset();
    Checks checks;
    int status;
    std::string output;
    auto start = std::chrono::steady_clock::now();
    {
        // The capture ends with this block, so what the tree check prints later is not part of the
        // output.
        testsupport::StdoutCapture capture;
        status = row.run ? row.run(db, dir, checks) : db->ParseFile(file.c_str(), true);
        output = capture.Finish();
    }
    double parseSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The check walks the tree, so it has to run before the Reset below.
    if (row.check)
        row.check(db, dir, checks);
    db->Reset();
    lib.DestroyParserCPP();
    std::ostringstream report;
    report << "status=" << status << "\nparse=" << parseSeconds << "\n";
    // The parent reads these lines one by one, so only the first line of a failure text reaches it
    // as a failure.
    for (const auto& f : checks.failures)
        report << "fail=" << f.substr(0, 400) << "\n";
    // Keep the report small: a bomb may print a line per refused include.
    if (output.size() > (4u << 20))
        output =
            output.substr(0, 3u << 20) + "\n[...]\n" + output.substr(output.size() - (1u << 20));
    // The output goes last because it may hold any text: the parent cuts at the first "output:"
    // line and never reads a "status=" in the output as the result.
    report << "output:\n" << output;
    return report.str();
}

class HostileRow : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileRow, StaysWithinBounds) {
    const Row& row = AllRows()[GetParam()];
    // A child without root rights must be able to enter the directory.
    std::string why;
    std::string dir =
        row.asNobody ? testsupport::MakeSharedTempDir(&why) : testsupport::MakeTempDir();
    if (dir.empty())
        GTEST_SKIP() << why;
    // The files are written in the parent, so building a large document does not count against the
    // child's bounds.
    std::string file = row.build(dir);
    testsupport::Bounds bounds = testsupport::Scaled(row.bounds);
    testsupport::ChildOptions options;
    options.bounds = bounds;
    options.dropRoot = row.asNobody;
    testsupport::ChildResult r =
        testsupport::RunInChild([&] { return RunRowInChild(row, dir, file); }, options);
    // Cleaning up comes before the first skip or assertion on the result, so a row that fails or
    // is skipped also removes its directory.
    RestoreRights(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (r.skipped)
        GTEST_SKIP() << r.report;

    // If the marker is missing, the whole report counts as head and the output is empty.
    size_t outputAt = r.report.find("output:\n");
    std::string head = r.report.substr(0, outputAt);
    std::string output = outputAt == std::string::npos ? "" : r.report.substr(outputAt + 8);
    std::istringstream lines(head);
    std::string line;
    int status = 0;
    // Tells a reported 0 from no report at all, as `status` starts at 0.
    bool haveStatus = false;
    double parseSeconds = 0;
    std::vector<std::string> failures;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "status=") == 0) {
            status = std::atoi(line.c_str() + 7);
            haveStatus = true;
        } else if (line.compare(0, 6, "parse=") == 0) {
            parseSeconds = std::atof(line.c_str() + 6);
        } else if (line.compare(0, 5, "fail=") == 0) {
            failures.push_back(line.substr(5));
        }
    }
    std::printf("[ row      ] %s: status %d, parse %.3f s, child %.3f s, peak %.1f MB "
                "(bounds %.0f s, %.0f MB)\n",
                row.name.c_str(), status, parseSeconds, r.seconds, r.peakMegabytes, bounds.seconds,
                bounds.megabytes);
    if (std::getenv("HOSTILE_SHOW_OUTPUT"))
        std::printf("%s\n", output.substr(0, 3000).c_str());

    // Ends the test here, since without a status and a full report the checks below would mean
    // nothing.
    ASSERT_TRUE(r.exited && r.exitCode == 0 && haveStatus) << r.Describe() << "\n"
                                                           << r.report.substr(0, 4000);
    EXPECT_TRUE(Matches(row.expect, status))
        << "status " << status << ", expected " << ExpectName(row.expect) << "\noutput:\n"
        << output.substr(0, 4000);
    for (const auto& f : failures)
        ADD_FAILURE() << f;
    // Output above 4 MB arrives as its first 3 MB and last 1 MB, so a wanted text must not lie
    // between: of 10 MB, the middle 6 MB are gone.
    for (const auto& text : row.output) {
        std::string want = Expand(text, dir);
        EXPECT_NE(output.find(want), std::string::npos)
            << "output lacks \"" << want << "\"\noutput:\n"
            << output.substr(0, 4000);
    }
    // Runs in the parent on the same shortened output, so it needs its own Checks.
    if (row.outputCheck) {
        Checks c;
        row.outputCheck(output, c);
        for (const auto& f : c.failures)
            ADD_FAILURE() << f << "\noutput:\n" << output.substr(0, 4000);
    }
}

// The calls with false and true together give each row exactly once.
std::vector<size_t> RowIndexes(bool slow) {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < AllRows().size(); ++i)
        if (AllRows()[i].slow == slow)
            indexes.push_back(i);
    return indexes;
}

// gtest requires these names to be unique within a suite and free of spaces and punctuation, which
// binds every row's name.
std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
    return AllRows()[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Fast, HostileRow, ::testing::ValuesIn(RowIndexes(false)), RowName);
// The prefix becomes part of the test's name, as in
// Slow/HostileRow.StaysWithinBounds/IncludeFanOutBomb, so a filter can pick or leave out the slow
// rows.
INSTANTIATE_TEST_SUITE_P(Slow, HostileRow, ::testing::ValuesIn(RowIndexes(true)), RowName);

} // namespace
} // namespace hostile
