// What the library prints while it loads: the whole output of a parse,
// compared byte for byte, with verbose on (nested parses inherit it) and off.
#include <ostream>
#include <string>

#include "CaseName.h"
#include "LoadFixture.h"

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

// trace/top.xml: board b1 holding an include and an instance of part.xml,
// and a cpu without "id".
const std::string kTopTrace = "  Found element: board\n with id = b1\n"
                              "  Found element: include\n "
                              "  Starting new parser to include: part.xml\n"
                              "  Found element: part\n with id = p\n"
                              "  Found element: pin\n "
                              "      Finishing: pin\n     Set parent: part\n"
                              "      Finishing: part\n     Set parent: DB_ROOT\n"
                              "  Ending parser for: include\n"
                              "  Found element: instance\n with id = p2\n"
                              "  Starting new parser to include: part.xml\n"
                              "  Found element: part\n with id = p\n"
                              "  Found element: pin\n "
                              "      Finishing: pin\n     Set parent: part\n"
                              "      Finishing: part\n     Set parent: DB_ROOT\n"
                              "  Ending parser for: instance\n"
                              "  Found element: cpu\n "
                              "      Finishing: cpu\n     Set parent: board\n"
                              "      Finishing: board\n     Set parent: DB_ROOT\n";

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
    db->SetVerbose(c.verbose);
    db->SetExpandIncludes(c.expandIncludes);
    db->SetRootFilter(c.rootFilter.c_str());
    std::string out;
    if (c.changeDirectory) {
        EXPECT_EQ(ParseCaptured(Data(c.file), true, out), c.status);
    } else {
        // Includes resolve from the current directory without the change.
        const std::string path = Data(c.file);
        ChangeDir cd(path.substr(0, path.rfind('/')));
        EXPECT_EQ(ParseCaptured(path.substr(path.rfind('/') + 1), false, out), c.status);
    }
    std::string expected = c.output;
    const std::string marker = "{trace}";
    for (std::size_t at; (at = expected.find(marker)) != std::string::npos;)
        expected.replace(at, marker.size(), Canonical(Data("trace")));
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trace,
    ::testing::Values(
        TraceCase{"multiFile", "trace/top.xml", true, true, true, "", 0, kTopTrace},
        TraceCase{"multiFileInPlace", "trace/top.xml", false, true, true, "", 0, kTopTrace},
        TraceCase{"twoLevelsDeep", "trace/outer.xml", true, true, true, "", 0,
                  "  Found element: outer\n "
                  "  Found element: include\n "
                  "  Starting new parser to include: top.xml\n" +
                      kTopTrace +
                      "  Ending parser for: include\n"
                      "      Finishing: outer\n     Set parent: DB_ROOT\n"},
        TraceCase{"quiet", "trace/outer.xml", true, false, true, "", 0, ""},
        TraceCase{"notExpanded", "trace/top.xml", true, true, false, "", 0,
                  "  Found element: board\n with id = b1\n"
                  "  Found element: include\n "
                  "      Finishing: include\n     Set parent: board\n"
                  "  Found element: instance\n with id = p2\n"
                  "      Finishing: instance\n     Set parent: board\n"
                  "  Found element: cpu\n "
                  "      Finishing: cpu\n     Set parent: board\n"
                  "      Finishing: board\n     Set parent: DB_ROOT\n"},
        TraceCase{"failedInclude", "trace/failed.xml", true, true, true, "", -1,
                  "  Found element: board\n "
                  "  Found element: include\n "
                  "  Starting new parser to include: missing.xml\n"
                  "Error: Unable to load included file: missing.xml from {trace}/failed.xml\n"
                  "  Ending parser for: include\n"
                  "      Finishing: board\n     Set parent: DB_ROOT\n"},
        TraceCase{"failedIncludeQuiet", "trace/failed.xml", true, false, true, "", -1,
                  "Error: Unable to load included file: missing.xml from {trace}/failed.xml\n"},
        // The nested parser's report comes in order between the trace lines.
        TraceCase{"includedFileNotWellFormed", "include/broken.xml", true, true, true, "", -1,
                  "  Found element: top\n "
                  "  Found element: include\n with id = x\n"
                  "  Starting new parser to include: ../errors/bad.xml\n"
                  "  Found element: board\n with id = b\n"
                  "  Found element: cpu\n with id = c\n" +
                      Report("Fatal Error:", Resolved(Data("errors/bad.xml")), 3, 5,
                             "expected end of tag 'cpu'") +
                      "  Ending parser for: include\n"
                      "  Found element: after\n "
                      "      Finishing: after\n     Set parent: top\n"
                      "      Finishing: top\n     Set parent: DB_ROOT\n"},
        TraceCase{"rejectedFirstElement", "filter/core.xml", true, true, true, "board/", 0,
                  "  Found element: core\n with id = k\n"
                  "SAXException message is: Skip_First_Node\n"},
        TraceCase{"rejectedFirstElementQuiet", "filter/core.xml", true, false, true, "board/", 0,
                  ""}),
    [](const ::testing::TestParamInfo<TraceCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace loadtest
