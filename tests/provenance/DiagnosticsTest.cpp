// What the last parse reported, as records: the parser's reports (also from
// included files, with the include element that led there), failed
// includes with the include element's place, and elements whose character
// data was dropped. The printed lines stay as they are.
#include <ostream>
#include <string>
#include <vector>

#include "ProvenanceFixture.h"

namespace provenance {
namespace {

class Diagnostics : public ProvenanceTest {
protected:
    std::vector<TargetDBDiagnostic> Records() {
        std::vector<TargetDBDiagnostic> records(db->GetDiagnosticCount());
        for (std::uint32_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(db->GetDiagnostic(i, &records[i]), 0);
        TargetDBDiagnostic past{};
        EXPECT_EQ(db->GetDiagnostic(db->GetDiagnosticCount(), &past), -1);
        return records;
    }
    // The place of a record or of its include element as "FILE:LINE:COLUMN".
    std::string Place(const char* file, std::uint32_t line, std::uint32_t column) {
        return Text(TargetDBSite{file, line, column});
    }
};

// A report of the parser, as the library prints it.
std::string Printed(const char* label, const std::string& file, std::uint32_t line,
                    std::uint32_t column, const std::string& message) {
    return "\n\n" + std::string(label) + " in file " + file + ", line " + std::to_string(line) +
           ", char " + std::to_string(column) + "\nMessage: " + message + "\n\n";
}

const char* Label(std::int32_t severity) {
    switch (severity) {
    case TARGETDB_SEVERITY_WARNING:
        return "Warning:";
    case TARGETDB_SEVERITY_ERROR:
        return "Error:";
    case TARGETDB_SEVERITY_FATAL:
        return "Fatal Error:";
    }
    return "?";
}

struct ParserCase {
    const char* name;
    const char* text;
    std::int32_t severity;
    const char* place; // of the first record: where the parser noticed the problem
};

void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.name;
}

class ParserReports : public Diagnostics, public ::testing::WithParamInterface<ParserCase> {};

// Each record is one printed report, with the same place and message.
TEST_P(ParserReports, AreRecordedAsPrinted) {
    Write("doc.xml", GetParam().text);
    EXPECT_GT(Parse("doc.xml"), 0);
    std::vector<TargetDBDiagnostic> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].severity, GetParam().severity);
    EXPECT_EQ(Place(records[0].file, records[0].line, records[0].column), GetParam().place);
    std::string expected;
    for (const TargetDBDiagnostic& r : records) {
        EXPECT_EQ(r.kind, TARGETDB_DIAGNOSTIC_PARSER);
        EXPECT_NE(std::string(r.message), "");
        EXPECT_STREQ(r.includingFile, "");
        expected += Printed(Label(r.severity), r.file, r.line, r.column, r.message);
    }
    EXPECT_EQ(printed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Provenance, ParserReports,
    ::testing::Values(
        ParserCase{"not_well_formed", "<board>\n  <cpu>\n</board>\n", TARGETDB_SEVERITY_FATAL,
                   "doc.xml:3:3"},
        ParserCase{"invalid_against_its_dtd",
                   "<!DOCTYPE board [<!ELEMENT board EMPTY>]>\n<board>\n  <cpu/>\n</board>\n",
                   TARGETDB_SEVERITY_ERROR, "doc.xml:3:3"}),
    [](const ::testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

TEST_F(Diagnostics, ReportsOfAnIncludedFileNameTheIncludeElement) {
    Write("top.xml", "<board>\n  <include href=\"bad.xml\"/>\n</board>\n");
    Write("bad.xml", "<part>\n  <cpu>\n</part>\n");
    EXPECT_EQ(Parse("top.xml"), -1);
    std::vector<TargetDBDiagnostic> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, TARGETDB_SEVERITY_FATAL);
    EXPECT_EQ(Place(records[0].file, records[0].line, records[0].column), "bad.xml:3:3");
    EXPECT_EQ(Place(records[0].includingFile, records[0].includeLine, records[0].includeColumn),
              "top.xml:2:28");
}

struct IncludeCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files; // top.xml first
    std::uint32_t maxDepth, maxFiles;                       // 0 keeps the default
    std::int32_t kind;
    const char* file;     // the file the record names
    const char* includer; // the include element's place
    const char* message;  // with @DIR@ for the test's directory
};

void PrintTo(const IncludeCase& c, std::ostream* os) {
    *os << c.name;
}

class IncludeProblems : public Diagnostics, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeProblems, NameTheFileAndTheIncludeElement) {
    const IncludeCase& c = GetParam();
    for (const auto& [name, text] : c.files)
        Write(name, text);
    db->SetIncludeLimits(c.maxDepth, c.maxFiles);
    EXPECT_EQ(Parse("top.xml"), -1);
    std::vector<TargetDBDiagnostic> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const TargetDBDiagnostic& r = records[0];
    EXPECT_EQ(r.severity, TARGETDB_SEVERITY_ERROR);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(Place(r.file, r.line, r.column), c.file);
    EXPECT_EQ(Place(r.includingFile, r.includeLine, r.includeColumn), c.includer);
    std::string message = c.message;
    message.replace(message.find("@DIR@"), 5, dir);
    EXPECT_EQ(r.message, message);
    // The printed line is the record's message after its label.
    EXPECT_NE(printed.find("Error: " + message + "\n"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Provenance, IncludeProblems,
    ::testing::Values(
        IncludeCase{"unresolved_href",
                    {{"top.xml", "<board>\n  <include href=\"nowhere.xml\"/>\n</board>\n"}},
                    0,
                    0,
                    TARGETDB_DIAGNOSTIC_INCLUDE_NOT_FOUND,
                    "nowhere.xml:0:0",
                    "top.xml:2:32",
                    "Unable to load included file: nowhere.xml from @DIR@/top.xml"},
        IncludeCase{"recursive_include",
                    {{"top.xml", "<board>\n  <include href=\"b.xml\"/>\n</board>\n"},
                     {"b.xml", "<b>\n\n    <include href=\"top.xml\"/>\n</b>\n"}},
                    0,
                    0,
                    TARGETDB_DIAGNOSTIC_RECURSIVE_INCLUDE,
                    "top.xml:0:0",
                    "b.xml:3:30",
                    "Recursive include of file: top.xml from @DIR@/b.xml"},
        IncludeCase{"depth_limit",
                    {{"top.xml", "<board>\n  <include href=\"b.xml\"/>\n</board>\n"},
                     {"b.xml", "<b>\n  <include href=\"c.xml\"/>\n</b>\n"},
                     {"c.xml", "<c/>\n"}},
                    1,
                    0,
                    TARGETDB_DIAGNOSTIC_INCLUDE_DEPTH_LIMIT,
                    "c.xml:0:0",
                    "b.xml:2:26",
                    "Exceeded the include depth limit of 1 with file: c.xml from @DIR@/b.xml"},
        IncludeCase{"file_limit",
                    {{"top.xml", "<board>\n  <include href=\"b.xml\"/>\n"
                                 "  <include href=\"c.xml\"/>\n</board>\n"},
                     {"b.xml", "<b/>\n"},
                     {"c.xml", "<c/>\n"}},
                    0,
                    1,
                    TARGETDB_DIAGNOSTIC_INCLUDED_FILES_LIMIT,
                    "c.xml:0:0",
                    "top.xml:3:26",
                    "Exceeded the limit of 1 included files with file: c.xml from @DIR@/top.xml"}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return info.param.name; });

TEST_F(Diagnostics, CharacterDataIsCountedOncePerElement) {
    Write("top.xml", "<board>\n"
                     "  <include href=\"part.xml\"/>\n"
                     "  <cpu> </cpu>\n"
                     "  <note>first <b>bold</b> and more</note>\n"
                     "  <raw><![CDATA[x]]></raw>\n"
                     "</board>\n");
    Write("part.xml", "<part>text</part>\n");
    ASSERT_EQ(Parse("top.xml"), 0);
    // part (in the included file, first), note once for its two pieces,
    // b, raw; whitespace alone is not character data.
    EXPECT_EQ(db->GetDroppedTextCount(), 4u);
    TargetDBSite first{};
    ASSERT_EQ(db->GetFirstDroppedText(&first), 0);
    EXPECT_EQ(Text(first), "part.xml:1:7");
    EXPECT_EQ(db->GetFirstDroppedText(nullptr), -1);
}

TEST_F(Diagnostics, ASecondParseReplacesTheRecordsOfTheFirst) {
    Write("bad.xml", "<board>text<cpu>\n</board>\n");
    Write("good.xml", "<board>\n  <cpu/>\n</board>\n");
    EXPECT_GT(Parse("bad.xml"), 0);
    EXPECT_EQ(db->GetDiagnosticCount(), 1u);
    EXPECT_EQ(db->GetDroppedTextCount(), 1u);
    ASSERT_EQ(Parse("good.xml"), 0);
    EXPECT_EQ(db->GetDiagnosticCount(), 0u);
    EXPECT_EQ(db->GetDroppedTextCount(), 0u);
    TargetDBSite first{};
    EXPECT_EQ(db->GetFirstDroppedText(&first), -1);
    // A name that resolves to no file parses nothing and reports nothing.
    EXPECT_GT(Parse("bad.xml"), 0);
    EXPECT_EQ(Parse("nosuch.xml"), -2);
    EXPECT_EQ(db->GetDiagnosticCount(), 0u);
}

} // namespace
} // namespace provenance

namespace provenance {
namespace {

// The second include of a file is a copy of the first one's result: its
// records are those a parse of its own would make, at its own element.
TEST_F(Diagnostics, AFileIncludedTwiceReportsAtEachIncludeElement) {
    Write("top.xml", "<board>\n"
                     "  <instance href=\"part.xml\" id=\"a\"/>\n"
                     "  <instance href=\"part.xml\" id=\"b\"/>\n"
                     "</board>\n");
    Write("part.xml", "<!DOCTYPE part [<!ELEMENT part EMPTY>]>\n<part>\n  <x>text</x>\n</part>\n");
    EXPECT_GT(Parse("top.xml"), -2);
    std::vector<TargetDBDiagnostic> records = Records();
    ASSERT_EQ(records.size() % 2, 0u);
    ASSERT_FALSE(records.empty());
    std::size_t half = records.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        const TargetDBDiagnostic& first = records[i];
        const TargetDBDiagnostic& second = records[half + i];
        EXPECT_EQ(Place(first.file, first.line, first.column),
                  Place(second.file, second.line, second.column));
        EXPECT_STREQ(first.message, second.message);
        EXPECT_EQ(Place(first.includingFile, first.includeLine, first.includeColumn),
                  "top.xml:2:37");
        EXPECT_EQ(Place(second.includingFile, second.includeLine, second.includeColumn),
                  "top.xml:3:37");
    }
    EXPECT_EQ(db->GetDroppedTextCount(), 2u);
    TargetDBSite first{};
    ASSERT_EQ(db->GetFirstDroppedText(&first), 0);
    EXPECT_EQ(Text(first), "part.xml:3:6");
    // Both copies have the sites of the file, then their own element.
    EXPECT_EQ(Sites(Node("board/part:a")),
              (std::vector<std::string>{"part.xml:2:7", "top.xml:2:37"}));
    EXPECT_EQ(Sites(Node("board/part:b")),
              (std::vector<std::string>{"part.xml:2:7", "top.xml:3:37"}));
    EXPECT_EQ(Sites(Node("board/part:b/x")), (std::vector<std::string>{"part.xml:3:6"}));
}

} // namespace
} // namespace provenance
