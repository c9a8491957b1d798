// Runs the W3C XML Conformance Test Suite through the library, one sub-suite
// per test. The suite's zip is unpacked into a temporary directory at test
// time. Every not-well-formed document must end with a non-zero status and a
// parse report that names the file; valid documents must load with status 0,
// and invalid ones (the parser validates whenever a document names a DTD)
// with a positive error count. Where the parser underneath decides
// otherwise, the case is listed in kDifferences with the reason; a listed
// case that no longer differs fails too, so the list stays true.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Capture.h"
#include "Catalogue.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBSettings.h"

namespace {

namespace fs = std::filesystem;
using conformance::Case;

// How a document ended, in the terms of ParseFile's status.
enum class Outcome { Loaded, Errors, Exception, Unresolved };

const char* OutcomeName(Outcome o) {
    switch (o) {
    case Outcome::Loaded:
        return "0";
    case Outcome::Errors:
        return "errors";
    case Outcome::Exception:
        return "-1";
    case Outcome::Unresolved:
        return "-2";
    }
    return "?";
}

Outcome OutcomeOf(int status) {
    if (status == 0)
        return Outcome::Loaded;
    if (status > 0)
        return Outcome::Errors;
    return status == -1 ? Outcome::Exception : Outcome::Unresolved;
}

// A case whose outcome differs from the one its TYPE asks for, with the
// outcome we get and why.
struct Difference {
    const char* id;
    const char* outcome; // as OutcomeName gives it
    const char* reason;
};

#include "Differences.inc"

const conformance::UnpackedSuite& Suite() {
    return conformance::Unpack(XMLCONF_ZIP);
}

// Whether the document's prolog holds a document type declaration, found by
// skipping a byte-order mark, the XML declaration, comments, processing
// instructions and white space. UTF-16 is read by its low bytes, which is
// enough for markup.
bool HasDoctype(const std::string& path) {
    std::string bytes = testsupport::ReadFile(path);
    std::string text;
    if (bytes.size() >= 2 && ((bytes[0] == '\xff' && bytes[1] == '\xfe') ||
                              (bytes[0] == '\xfe' && bytes[1] == '\xff'))) {
        size_t low = bytes[0] == '\xff' ? 2 : 3;
        for (size_t i = low; i < bytes.size(); i += 2)
            text += bytes[i];
    } else {
        text = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? bytes.substr(3) : bytes;
    }
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
            return false;
        const char* end = text.compare(at, 2, "<?") == 0     ? "?>"
                          : text.compare(at, 4, "<!--") == 0 ? "-->"
                                                             : nullptr;
        if (!end)
            break;
        at = text.find(end, at + 2);
        if (at == std::string::npos)
            return false;
        at += std::strlen(end);
    }
    return text.compare(at, 9, "<!DOCTYPE") == 0;
}

// Whether the case's TYPE holds for this parser: Xerces-C++ 3.2 follows the
// fifth edition of XML 1.0, so cases written for editions 1 to 4 only do
// not apply, and the library parses with namespaces on, so cases meant for
// a parser without namespaces do not apply either. They are run and
// recorded all the same.
bool Applies(const Case& c) {
    if (!c.edition.empty() && c.edition.find('5') == std::string::npos)
        return false;
    return c.nameSpace != "no";
}

// The system identifiers that the parse reports in `output` name; the
// format is checked on the way.
std::vector<std::string> ReportedFiles(const std::string& output, std::string& malformed) {
    static const std::regex report("\n\n(Warning|Error|Fatal Error): in file ([^\n]*), line "
                                   "([0-9]+), char ([0-9]+)\nMessage: [^\n]*\n\n");
    std::vector<std::string> files;
    size_t reports = 0;
    for (size_t at = 0; (at = output.find(" in file ", at)) != std::string::npos; at += 9)
        ++reports;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), report);
         it != std::sregex_iterator(); ++it)
        files.push_back((*it)[2].str());
    if (files.size() != reports)
        malformed = output.substr(0, 600);
    return files;
}

struct Result {
    const Case* c;
    int status;
    std::string output;
};

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, SubSuite) {
    const conformance::UnpackedSuite& suite = Suite();
    if (!suite.error.empty())
        GTEST_SKIP() << suite.error;

    std::map<std::string, const Difference*> differences;
    for (const Difference& d : kDifferences)
        differences[d.id] = &d;

    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    std::map<std::string, std::map<std::string, int>> table; // type -> outcome -> count
    size_t run = 0, listed = 0;
    std::FILE* dump = nullptr;
    if (const char* path = std::getenv("CONFORMANCE_DUMP"))
        dump = std::fopen((std::string(path) + "." + GetParam() + ".tsv").c_str(), "w");
    auto start = std::chrono::steady_clock::now();
    for (const Case& c : suite.cases) {
        if (c.suite != GetParam())
            continue;
        ++run;
        db->Reset();
        // The suite's external DTDs and entities are its own files: they
        // are read.
        static_cast<TargetDBSettings*>(db)->SetAllowExternalEntities(true);
        int status;
        std::string output;
        {
            testsupport::StdoutCapture capture;
            status = db->ParseFile(c.path.c_str(), false);
            output = capture.Finish();
        }
        Outcome outcome = OutcomeOf(status);

        std::string malformed;
        std::vector<std::string> files = ReportedFiles(output, malformed);
        EXPECT_TRUE(malformed.empty()) << c.id << ": a report is not in the usual form:\n"
                                       << malformed;
        // A report names the document, or the suite's file (an external
        // entity or DTD) in which the problem was found.
        bool namesFile = false;
        for (const auto& f : files)
            if (f == c.path || (f.compare(0, suite.dir.size(), suite.dir) == 0 && fs::exists(f)))
                namesFile = true;

        // The parser validates when a document names a grammar, so an invalid
        // document without a document type declaration loads as a valid one.
        std::string want;
        if (!Applies(c) || c.type == "error")
            want = "";
        else if (c.type == "valid")
            want = OutcomeName(Outcome::Loaded);
        else if (c.type == "invalid")
            want = OutcomeName(HasDoctype(c.path) ? Outcome::Errors : Outcome::Loaded);
        else if (c.type == "not-wf")
            want = "non-zero";
        table[(want.empty() && c.type != "error" ? "n/a " : "") + c.type][OutcomeName(outcome)]++;
        bool asWanted = want.empty() || want == OutcomeName(outcome) ||
                        (want == "non-zero" && outcome != Outcome::Loaded);
        if (dump)
            std::fprintf(dump, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n", c.id.c_str(), c.type.c_str(),
                         c.version.c_str(), c.edition.c_str(), c.recommendation.c_str(),
                         c.nameSpace.c_str(), c.entities.c_str(), status,
                         fs::relative(c.path, suite.dir).c_str());

        auto listedAs = differences.find(c.id);
        if (listedAs != differences.end()) {
            ++listed;
            EXPECT_FALSE(asWanted)
                << c.id << " is listed as differing (" << listedAs->second->reason
                << ") but now gives " << status << " as its TYPE " << c.type << " asks";
            EXPECT_STREQ(listedAs->second->outcome, OutcomeName(outcome))
                << c.id << " (" << c.type << ", " << c.path << ") gave status " << status << "\n"
                << output.substr(0, 1000);
        } else {
            EXPECT_TRUE(asWanted) << c.id << " (" << c.type << ", " << c.path << ") gave status "
                                  << status << ", expected " << want << "\n"
                                  << output.substr(0, 1000);
        }
        // Errors are reported, and a not-well-formed document is reported
        // even when an exception ended its parse.
        if (outcome == Outcome::Errors || (want == "non-zero" && outcome != Outcome::Loaded)) {
            EXPECT_TRUE(namesFile) << c.id << " (" << c.type << ") gave status " << status
                                   << " without a report naming " << c.path << "\n"
                                   << output.substr(0, 1000);
        }
    }
    db->Reset();
    lib.DestroyParserCPP();
    if (dump)
        std::fclose(dump);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_GT(run, 0u) << "no case of sub-suite " << GetParam();
    std::printf("[ suite    ] %s: %zu cases in %.1f s, %zu listed differences\n",
                GetParam().c_str(), run, seconds, listed);
    for (const auto& [type, outcomes] : table) {
        std::printf("[ suite    ]   %-8s", type.c_str());
        for (const auto& [outcome, count] : outcomes)
            std::printf("  %s: %d", outcome.c_str(), count);
        std::printf("\n");
    }
}

// By default a case's external DTD is not read: valid-not-sa-003, whose
// external subset declares its element and an attribute default, then loads
// as a document whose DTD declares nothing, with a warning naming the
// subset; allowed, it loads valid with the default.
TEST(ConformanceDefault, AnExternalDtdIsSkippedUnlessAllowed) {
    const conformance::UnpackedSuite& suite = Suite();
    if (!suite.error.empty())
        GTEST_SKIP() << suite.error;
    const Case* found = nullptr;
    for (const Case& c : suite.cases)
        if (c.id == "valid-not-sa-003")
            found = &c;
    ASSERT_NE(nullptr, found);
    auto& lib = testsupport::Library::Get();
    auto* db = static_cast<TargetDBSettings*>(lib.CreateParserCPP());
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "by default");
        db->Reset();
        db->SetAllowExternalEntities(allow);
        int status;
        std::string output;
        {
            testsupport::StdoutCapture capture;
            status = db->ParseFile(found->path.c_str(), false);
            output = capture.Finish();
        }
        int skipped = 0;
        for (std::uint32_t i = 0; i < db->GetDiagnosticCount(); ++i) {
            TargetDBDiagnostic d;
            ASSERT_EQ(0, db->GetDiagnostic(i, &d));
            if (d.kind != TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY)
                continue;
            ++skipped;
            EXPECT_EQ(TARGETDB_SEVERITY_WARNING, d.severity);
            EXPECT_EQ(found->path, d.file);
            EXPECT_NE(nullptr, std::strstr(d.message, "'003-1.ent'")) << d.message;
        }
        DBNode* doc = db->FindNodeByPath("doc");
        ASSERT_NE(db->GetNullNode(), doc) << output;
        DBAttribute* a1 = doc->FindAttribute("a1");
        bool hasA1 = a1 != nullptr && a1 != db->GetNullAttribute();
        if (allow) {
            EXPECT_EQ(0, status) << output;
            EXPECT_EQ(0, skipped);
            ASSERT_TRUE(hasA1) << output;
            EXPECT_STREQ("v1", a1->GetValue());
        } else {
            EXPECT_GT(status, 0) << output;
            EXPECT_EQ(1, skipped);
            EXPECT_FALSE(hasA1) << a1->GetValue();
            EXPECT_NE(std::string::npos,
                      output.find("\n\nWarning: in file " + found->path + ", line 1, char "))
                << output;
            EXPECT_NE(std::string::npos, output.find("no declaration found for element 'doc'"))
                << output;
        }
    }
    db->Reset();
    lib.DestroyParserCPP();
}

TEST(ConformanceCatalogue, EveryCaseBelongsToARunSubSuite) {
    const conformance::UnpackedSuite& suite = Suite();
    if (!suite.error.empty())
        GTEST_SKIP() << suite.error;
    std::set<std::string> known = {"xmltest", "sun", "oasis", "ibm", "japanese", "eduni"};
    std::set<std::string> ids;
    for (const Case& c : suite.cases) {
        EXPECT_TRUE(known.count(c.suite)) << c.id << " is in an unknown sub-suite " << c.suite;
        EXPECT_TRUE(fs::exists(c.path)) << c.id << ": " << c.path;
        EXPECT_TRUE(ids.insert(c.id).second) << "duplicate ID " << c.id;
    }
    for (const Difference& d : kDifferences)
        EXPECT_TRUE(ids.count(d.id)) << "listed difference " << d.id << " is no case";
    EXPECT_EQ(suite.cases.size(), 2585u);
}

INSTANTIATE_TEST_SUITE_P(W3C, Conformance,
                         ::testing::Values("xmltest", "sun", "oasis", "ibm", "japanese", "eduni"),
                         [](const auto& info) { return info.param; });

} // namespace
