// What the library prints while it loads: the whole output of a parse,
// compared byte for byte, with verbose on (nested parses inherit it) and off.
#include <ostream>
#include <string>

#include "CaseName.h"
#include "LoadFixture.h"

using namespace targetdb;

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

// trace/top.xml: board b1 holding an include and an instance of part.xml,
// and a cpu without "id".
const std::string kTopTrace =
    Found("board", "b1") + Found("include") + StartingInclude("part.xml") + Found("part", "p") +
    Found("pin") + Finished("pin", "part") + Finished("part", "DB_ROOT") +
    EndingInclude("include") + Found("instance", "p2") + StartingInclude("part.xml") +
    Found("part", "p") + Found("pin") + Finished("pin", "part") + Finished("part", "DB_ROOT") +
    EndingInclude("instance") + Found("cpu") + Finished("cpu", "board") +
    Finished("board", "DB_ROOT");

// One row of the trace table: the settings to apply, the file to load, and the status and complete
// output expected from it.
struct TraceCase {
    const char* name;
    std::string file; // under tests/data/load
    bool changeDirectory;
    bool verbose;
    bool expandIncludes;
    std::string rootFilter;
    std::int32_t status;
    std::string output; // "{trace}" is the absolute trace/ directory
};

class Trace : public LoadTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(Trace, OutputIsExact) {
    const TraceCase& c = GetParam();
    // The settings are made once on the database and not again for included files, so trace lines
    // from nested files show that nested parses inherit them.
    db->SetVerbose(c.verbose);
    db->SetExpandIncludes(c.expandIncludes);
    db->SetRootFilter(c.rootFilter.c_str());
    std::string out;
    if (c.changeDirectory) {
        EXPECT_EQ(ParseCaptured(Data(c.file), true, out), c.status);
    } else {
        // Includes resolve from the current directory without the change.
        const std::string path = Data(c.file);
        // Splits the path at its last slash: the directory becomes the current one and the bare
        // file name is parsed, so includes are found as they would be with the directory change.
        // The guard is limited to this branch and restores the directory before the comparison.
        ChangeDir cd(path.substr(0, path.rfind('/')));
        EXPECT_EQ(ParseCaptured(path.substr(path.rfind('/') + 1), false, out), c.status);
    }
    std::string expected = c.output;
    const std::string marker = "{trace}";
    // The search starts from the beginning each time and stops when no marker is left, so the
    // inserted directory must not contain the marker itself.
    for (std::size_t at; (at = expected.find(marker)) != std::string::npos;)
        expected.replace(at, marker.size(), Canonical(Data("trace")));
    // One comparison covers text, order and line ends, so a nested report printed too early or too
    // late also fails.
    EXPECT_EQ(out, expected);
}

// With expansion on, an include or instance ends with its own closing line instead of the ordinary
// one, and the included file's top element closes back to DB_ROOT. With expansion off both are
// traced like plain elements. Failure messages are printed without verbose too, but the note about
// a rejected first element is not. After a broken include the outer file is traced to its end,
// while the broken file's board and cpu get no closing lines. Rejection keeps status 0, whereas
// both kinds of include failure give -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trace,
    ::testing::Values(
        TraceCase{"multiFile", "trace/top.xml", true, true, true, "", 0, kTopTrace},
        TraceCase{"multiFileInPlace", "trace/top.xml", false, true, true, "", 0, kTopTrace},
        TraceCase{"twoLevelsDeep", "trace/outer.xml", true, true, true, "", 0,
                  Found("outer") + Found("include") + StartingInclude("top.xml") + kTopTrace +
                      EndingInclude("include") + Finished("outer", "DB_ROOT")},
        TraceCase{"quiet", "trace/outer.xml", true, false, true, "", 0, ""},
        TraceCase{"notExpanded", "trace/top.xml", true, true, false, "", 0,
                  Found("board", "b1") + Found("include") + Finished("include", "board") +
                      Found("instance", "p2") + Finished("instance", "board") + Found("cpu") +
                      Finished("cpu", "board") + Finished("board", "DB_ROOT")},
        TraceCase{"failedInclude", "trace/failed.xml", true, true, true, "", -1,
                  Found("board") + Found("include") + StartingInclude("missing.xml") +
                      UnableToLoad("missing.xml", "{trace}/failed.xml") + EndingInclude("include") +
                      Finished("board", "DB_ROOT")},
        TraceCase{"failedIncludeQuiet", "trace/failed.xml", true, false, true, "", -1,
                  UnableToLoad("missing.xml", "{trace}/failed.xml")},
        // The nested parser's report comes in order between the trace lines.
        TraceCase{"includedFileNotWellFormed", "include/broken.xml", true, true, true, "", -1,
                  Found("top") + Found("include", "x") + StartingInclude("../errors/bad.xml") +
                      Found("board", "b") + Found("cpu", "c") +
                      Report(messages::kFatalErrorLabel, Resolved(Data("errors/bad.xml")), 3, 5,
                             "expected end of tag 'cpu'") +
                      EndingInclude("include") + Found("after") + Finished("after", "top") +
                      Finished("top", "DB_ROOT")},
        TraceCase{"rejectedFirstElement", "filter/core.xml", true, true, true, "board/", 0,
                  Found("core", "k") +
                      messages::Format(messages::kSaxException, messages::kSkipFirstNode)},
        TraceCase{"rejectedFirstElementQuiet", "filter/core.xml", true, false, true, "board/", 0,
                  ""}),
    [](const ::testing::TestParamInfo<TraceCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace loadtest
