// ParseFile on single files: the statuses, merging of elements with the same
// tag and "id", the root filter, documents that are not well-formed, schema
// validation, the file name kept, and each parse starting afresh.
#include <ostream>
#include <string>

#include "CaseName.h"
#include "LoadFixture.h"

using namespace targetdb;

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

// Adds nothing to LoadTest. It gives the single-scenario tests a suite name of their own. Each
// test starts from a database reset to its defaults, which is what lets the tests compare the
// whole Outline with a literal.
class Parsing : public LoadTest {};

// One row of the status table. The expected status also steers the test: -2 marks a name that
// resolves to nothing, and such a name is handed over as it stands instead of being placed under
// the data directory.
struct StatusCase {
    const char* name;
    std::string file; // relative to tests/data/load, or a name that resolves to nothing
    bool changeDirectory;
    bool schema;
    std::int32_t expected;
};

class ParseStatus : public LoadTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ParseStatus, IsZeroTheErrorCountMinusOneOrMinusTwo) {
    const StatusCase& c = GetParam();
    // The location has to be set before the parse. Rows without the flag run with the default
    // settings the fixture restored, so a DTD named by the document can still be the cause of
    // errors there.
    if (c.schema)
        db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    // -2 is kept for names that could not be resolved, while -1 and the positive counts come from
    // files that were opened. That is why this one value can decide how the name is built.
    const bool resolvable = c.expected != -2;
    std::string out;
    // The captured text is streamed into the failure message, so a wrong status shows the parser's
    // own reports.
    EXPECT_EQ(ParseCaptured(resolvable ? Data(c.file) : c.file, c.changeDirectory, out), c.expected)
        << out;
    // An unresolved name must leave no trace: nothing is printed and the root gets no child. A
    // missing child is the database's null node, so the check compares with GetNullNode and not
    // with nullptr.
    if (!resolvable) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(db->GetRoot()->GetFirstChild(), db->GetNullNode());
    }
}

// Positive values count the errors of the document itself, such as 5 for the DTD case and 3 for
// the schema case, while a failed include gives -1 however the parse went otherwise. Several files
// run with and without the directory change to show that the status does not depend on it. The
// last argument turns each row's name into the test name, so names must be unique and made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStatus,
    ::testing::Values(StatusCase{"good", "basic/good.xml", true, false, 0},
                      StatusCase{"goodInPlace", "basic/good.xml", false, false, 0},
                      StatusCase{"validAgainstSchema", "schema/valid.xml", true, true, 0},
                      // A document that names a grammar is validated against it.
                      StatusCase{"validAgainstDtd", "basic/dtd_valid.xml", true, false, 0},
                      StatusCase{"invalidAgainstDtd", "errors/dtd_invalid.xml", true, false, 5},
                      // Namespaces are processed.
                      StatusCase{"undeclaredPrefix", "errors/prefix.xml", true, false, 1},
                      StatusCase{"notWellFormed", "errors/bad.xml", true, false, 1},
                      StatusCase{"notWellFormedInPlace", "errors/bad.xml", false, false, 1},
                      StatusCase{"noElement", "errors/notop.xml", true, false, 1},
                      StatusCase{"invalidAgainstSchema", "schema/invalid.xml", true, true, 3},
                      StatusCase{"failedInclude", "include/failed.xml", true, false, -1},
                      StatusCase{"failedIncludeInPlace", "include/failed.xml", false, false, -1},
                      StatusCase{"missingFile", "missing-file.xml", true, false, -2},
                      StatusCase{"missingDirectory", "no-such-dir/x.xml", true, false, -2},
                      StatusCase{"missingDirectoryInPlace", "no-such-dir/x.xml", false, false, -2}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

// The outline shows the limits of merging. The leaf with id L appears three times because group,
// other and db are different parents, and the nest inside a nest stays a child although tag and id
// are equal. BOARD is kept apart from board, so tags compare with case. The two item elements have
// no id and remain two nodes.
TEST_F(Parsing, MergesSiblingsWithTheSameTagAndId) {
    ASSERT_EQ(Parse(Data("basic/merge.xml")), 0);
    EXPECT_EQ(Outline(db), "db\n"
                           "  board id=\"b1\" a=\"2\" b=\"3\"\n"
                           "    cpu id=\"c\" x=\"1\"\n"
                           "    mem\n"
                           "  board id=\"b2\"\n"
                           "  item n=\"1\"\n"
                           "  item n=\"2\"\n"
                           "  slot n=\"2\" id=\"\"\n"
                           "  group id=\"g\"\n"
                           "    leaf id=\"L\" in=\"group\"\n"
                           "  other\n"
                           "    leaf id=\"L\" in=\"other\"\n"
                           "  leaf id=\"L\" in=\"db\"\n"
                           "  nest id=\"n\"\n"
                           "    nest id=\"n\" inner=\"yes\"\n"
                           "  BOARD id=\"b1\"\n"
                           "  text id=\"t\"\n");
}

// Prefixes are not replaced or stripped: the namespace declaration shows up as an ordinary
// attribute, and p:id stays under that full name.
TEST_F(Parsing, NamesAreKeptAsWrittenWithTheirPrefixes) {
    ASSERT_EQ(Parse(Data("basic/namespaces.xml")), 0);
    EXPECT_EQ(Outline(db), "p:board xmlns:p=\"urn:x\" p:id=\"1\"\n");
}

// The tree is not cleared between parses. The board with id B gathers its attributes and children
// in one node, while top3.xml brings a board with id B2, which differs in id and so becomes a
// second top element. The middle parse runs without the directory change, which must not affect
// merging.
TEST_F(Parsing, LaterParsesAddToTheTreeAndMergeTopElements) {
    ASSERT_EQ(Parse(Data("basic/top1.xml")), 0);
    ASSERT_EQ(Parse(Data("basic/top2.xml"), false), 0);
    ASSERT_EQ(Parse(Data("basic/top3.xml")), 0);
    EXPECT_EQ(Outline(db), "board id=\"B\" a=\"one\" b=\"2\"\n"
                           "  cpu id=\"c\" x=\"1\"\n"
                           "  mem\n"
                           "board id=\"B2\"\n");
}

TEST_F(Parsing, FileNameIsTheResolvedNameOfTheLastResolvedParse) {
    // Relative names are used below, so the current directory has to be the one that holds the
    // files. The guard puts the old directory back when the test ends.
    ChangeDir cd(Data("basic"));
    ASSERT_EQ(Parse("good.xml", true), 0);
    EXPECT_EQ(std::string(db->GetFileName()), Resolved(Data("basic/good.xml")));
    ASSERT_EQ(Parse("top1.xml", false), 0);
    EXPECT_EQ(std::string(db->GetFileName()), Resolved(Data("basic/top1.xml")));
    // A name that cannot be resolved must not touch the stored file name, so the next check still
    // expects top1.xml from the parse before.
    ASSERT_EQ(Parse("missing.xml", true), -2);
    EXPECT_EQ(std::string(db->GetFileName()), Resolved(Data("basic/top1.xml")));
}

// Without the directory change, include names are taken from the caller's
// current directory, not from the including file's.
TEST_F(Parsing, InPlaceParseResolvesIncludesFromTheCurrentDirectory) {
    // From the data directory the name include/wrapper.xml is found, but multi.xml is looked for
    // here and not in include/, so the wrapper loads and its include fails.
    ChangeDir cd(Data(""));
    std::string out;
    EXPECT_EQ(ParseCaptured("include/wrapper.xml", false, out), -1);
    EXPECT_EQ(out, UnableToLoad("multi.xml", Resolved(Data("include/wrapper.xml"))));
    // The failed element keeps its node with href and id, and parsing goes on to the element after
    // it. The failure shows in the status and the printed message, not in a shortened tree.
    EXPECT_EQ(Outline(db), "wrap\n"
                           "  instance href=\"multi.xml\" id=\"w\"\n"
                           "  after\n");
}

// One row of the filter table. An empty outline means that the document was rejected and nothing
// entered the tree.
struct FilterCase {
    const char* name;
    std::string filter;
    std::string file; // under tests/data/load/filter
    std::string outline;
};

class RootFilter : public LoadTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RootFilter, AcceptsOnlyFirstElementsNamedInTheFilter) {
    const FilterCase& c = GetParam();
    db->SetRootFilter(c.filter.c_str());
    std::string out;
    // A rejected document is not an error: rows with an empty outline also expect status 0 and no
    // output, so a caller can tell rejection from success by the tree alone.
    EXPECT_EQ(ParseCaptured(Data("filter/" + c.file), true, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Outline(db), c.outline);
}

// An entry counts when the tag followed by a slash occurs in the filter. So oard passes with
// board/cpu/ because oard/ is part of it, and cpu fails with board/cpu because no slash follows
// it. The long filters are 254 + 5 and 248 + 11 characters, both 259, with the entry that matters
// at the very end. In the nested rows core.xml is rejected but its include element stays, while
// the included cpu is added with the href it came from. An include as first element is filtered
// like any other tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootFilter,
    ::testing::Values(
        FilterCase{"listedFirst", "board/cpu/", "board.xml", "board id=\"b\"\n  zzz\n"},
        FilterCase{"listedSecond", "board/cpu/", "cpu.xml", "cpu id=\"c\"\n"},
        FilterCase{"notListed", "board/cpu/", "core.xml", ""},
        FilterCase{"substringOfAnEntry", "board/cpu/", "oard.xml", "oard\n"},
        FilterCase{"lastEntryWithoutSlash", "board/cpu", "cpu.xml", ""},
        FilterCase{"firstEntryBeforeUnterminatedOne", "board/cpu", "board.xml",
                   "board id=\"b\"\n  zzz\n"},
        FilterCase{"emptyFilterAcceptsAll", "", "core.xml", "core id=\"k\"\n"},
        // The longest filter that is kept is matched to its last character,
        // here and in nested parses.
        FilterCase{"chars259", std::string(254, 'a') + "/cpu/", "cpu.xml", "cpu id=\"c\"\n"},
        FilterCase{"chars259Nested", std::string(248, 'a') + "/board/cpu/", "board_includes.xml",
                   "board id=\"top\"\n"
                   "  include href=\"core.xml\"\n"
                   "  include href=\"cpu.xml\"\n"
                   "  cpu id=\"c\" href=\"cpu.xml\"\n"},
        FilterCase{"includeAsFirstElementRejected", "board/", "include_first.xml", ""},
        FilterCase{"includeAsFirstElementAccepted", "include/board/", "include_first.xml",
                   "include href=\"board.xml\"\n"
                   "board id=\"b\" href=\"board.xml\"\n"
                   "  zzz\n"},
        FilterCase{"nestedParsesGetTheFilter", "board/cpu/", "board_includes.xml",
                   "board id=\"top\"\n"
                   "  include href=\"core.xml\"\n"
                   "  include href=\"cpu.xml\"\n"
                   "  cpu id=\"c\" href=\"cpu.xml\"\n"}),
    [](const ::testing::TestParamInfo<FilterCase>& i) { return std::string(i.param.name); });

// An emptied filter means no filter from the next parse on, whatever an
// earlier filter did to the parse before.
TEST_F(Parsing, ClearedRootFilterNoLongerRejects) {
    db->SetRootFilter("board/");
    ASSERT_EQ(Parse(Data("filter/core.xml")), 0);
    // Proves that the filter really rejected core.xml. Without this the second parse of the same
    // file would say nothing about clearing.
    ASSERT_EQ(Outline(db), "");
    db->SetRootFilter("");
    ASSERT_EQ(Parse(Data("filter/core.xml")), 0);
    EXPECT_EQ(Outline(db), "core id=\"k\"\n");
}

TEST_F(Parsing, ClearedRootFilterIsNotHandedToNestedParses) {
    // The filter is first used on a file it accepts. After clearing, the included cpu.xml is the
    // probe: its cpu is not in board/, so its node in the outline shows that the nested parse did
    // not get the old filter.
    db->SetRootFilter("board/");
    ASSERT_EQ(Parse(Data("filter/board.xml")), 0);
    db->SetRootFilter("");
    ASSERT_EQ(Parse(Data("filter/core_includes.xml")), 0);
    EXPECT_EQ(Outline(db), "board id=\"b\"\n"
                           "  zzz\n"
                           "core id=\"k2\"\n"
                           "  include href=\"cpu.xml\"\n"
                           "  cpu id=\"c\" href=\"cpu.xml\"\n");
}

// One row of the report table. The report itself is the same for each row, and only the text
// before it differs.
struct ReportCase {
    const char* name;
    bool changeDirectory;
    bool verbose;
    std::string before; // trace lines printed before the report
};

class NotWellFormed : public LoadTest, public ::testing::WithParamInterface<ReportCase> {};

// The end tag in line 3 column 5 closes board while cpu is open.
TEST_P(NotWellFormed, IsReportedOnceWithFileLineAndColumn) {
    const ReportCase& c = GetParam();
    db->SetVerbose(c.verbose);
    std::string out;
    EXPECT_EQ(ParseCaptured(Data("errors/bad.xml"), c.changeDirectory, out), 1);
    // The whole output is compared, so a second report or a stray trace line would fail the test.
    EXPECT_EQ(out, c.before + Report(messages::kFatalErrorLabel, Resolved(Data("errors/bad.xml")),
                                     3, 5, "expected end of tag 'cpu'"));
    // What was handled before the error stays.
    EXPECT_EQ(Outline(db), "board id=\"b\"\n  cpu id=\"c\"\n");
}

// The verbose row has opening lines for board and cpu but no closing ones, since the error comes
// before either element is properly closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotWellFormed,
    ::testing::Values(ReportCase{"quiet", true, false, ""},
                      ReportCase{"quietInPlace", false, false, ""},
                      // The report starts on a fresh line after the open trace line.
                      ReportCase{"verbose", true, true, Found("board", "b") + Found("cpu", "c")}),
    [](const ::testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

// A failed parse does not leak into the next one: the status starts at 0 and
// the next document hangs under the root, not inside the broken element.
TEST_F(Parsing, EachParseStartsAfresh) {
    std::string out;
    // Leaves board and cpu open at the point of failure. If the current node were not reset, the
    // good element of the next parse would appear below cpu.
    ASSERT_EQ(ParseCaptured(Data("errors/bad.xml"), true, out), 1);
    EXPECT_EQ(Parse(Data("basic/good.xml")), 0);
    // Repeats the check for the other kind of failure: -1 from a failed include must not carry
    // over into the status of the next parse.
    ASSERT_EQ(ParseCaptured(Data("include/failed.xml"), true, out), -1);
    EXPECT_EQ(Parse(Data("basic/top3.xml")), 0);
    EXPECT_EQ(Outline(db), "board id=\"b\"\n"
                           "  cpu id=\"c\"\n"
                           "good id=\"g\"\n"
                           "top id=\"t\"\n"
                           "  include href=\"missing.xml\" id=\"m\"\n"
                           "  after\n"
                           "board id=\"B2\"\n");
}

// Adds the expected report text that several validation tests share.
class Schema : public LoadTest {
protected:
    // Builds the reports in the order they are printed, because callers compare the whole output.
    // Two of the three belong to the same place, the board element with its bad rev and missing
    // id, and the third to the cpu without an id. Their number matches the status 3 the tests
    // expect.
    std::string InvalidReports() {
        const std::string file = Resolved(Data("schema/invalid.xml"));
        return Report(messages::kErrorLabel, file, 1, 18,
                      "value 'two' does not match regular expression facet '[+\\-]?[0-9]+'") +
               Report(messages::kErrorLabel, file, 1, 18, "missing required attribute 'id'") +
               Report(messages::kErrorLabel, file, 3, 9, "missing required attribute 'id'");
    }
};

TEST_F(Schema, InvalidDocumentReturnsItsErrorCount) {
    db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    std::string out;
    EXPECT_EQ(ParseCaptured(Data("schema/invalid.xml"), true, out), 3);
    EXPECT_EQ(out, InvalidReports());
    // Validation errors do not stop the parse.
    EXPECT_EQ(Outline(db), "board rev=\"two\"\n"
                           "  cpu id=\"c0\"\n"
                           "  cpu\n");
}

TEST_F(Schema, IncludedFilesAreValidatedToo) {
    db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    std::string out;
    // The three errors belong to the included file, so the outer parse reports a failed include
    // with -1 and not their count. The including document is valid and adds no report of its own.
    EXPECT_EQ(ParseCaptured(Data("schema/includes_invalid.xml"), true, out), -1);
    EXPECT_EQ(out, InvalidReports());
    // The invalid file's content still enters the tree below the including board, marked with its
    // href. Validation errors in an include do not undo what it loaded.
    EXPECT_EQ(Outline(db), "board id=\"t\"\n"
                           "  include href=\"invalid.xml\"\n"
                           "  board rev=\"two\" href=\"invalid.xml\"\n"
                           "    cpu id=\"c0\"\n"
                           "    cpu\n");
}

TEST_F(Schema, EmptiedLocationStopsValidation) {
    std::string out;
    // With no schema set the same file passes, so the later count of 3 comes from the schema
    // alone.
    EXPECT_EQ(ParseCaptured(Data("schema/invalid.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    EXPECT_EQ(ParseCaptured(Data("schema/invalid.xml"), true, out), 3);
    // A valid file straight after an invalid one must give 0 and empty output, which shows that
    // neither the count nor the reports carry over. It also relies on ParseCaptured replacing the
    // old text in out.
    EXPECT_EQ(ParseCaptured(Data("schema/valid.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    db->SetSchemaLocation("");
    EXPECT_EQ(ParseCaptured(Data("schema/invalid.xml"), true, out), 0);
    EXPECT_EQ(out, "");
    // Setting the location again after it was emptied must bring validation back with the same
    // reports, so emptying is not a one-way switch.
    db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    EXPECT_EQ(ParseCaptured(Data("schema/invalid.xml"), true, out), 3);
    EXPECT_EQ(out, InvalidReports());
}

} // namespace
} // namespace loadtest
