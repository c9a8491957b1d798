// The scanner over the W3C XML Conformance Test Suite: for every document
// that Xerces-C++ reads (no validation, no external entities), each element
// the parser reports is found by the scanner at the reported line and
// column with the reported name, and each element that comes from an
// entity's replacement text is refused. The suite's zip is unpacked into a
// temporary directory at test time. The counts are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Files.h"
#include "ParserSites.h"
#include "SourceScanCheck.h"
#include "source/StartTagScanner.h"

namespace {

namespace fs = std::filesystem;

const conformance::UnpackedSuite& Suite() {
    return conformance::Unpack(XMLCONF_ZIP);
}

TEST(SourceConformance, EveryReportedStartTagIsFoundOrRefusedAsEntityText) {
    const conformance::UnpackedSuite& suite = Suite();
    if (!suite.error.empty())
        GTEST_SKIP() << suite.error;
    ASSERT_FALSE(suite.cases.empty());

    std::map<std::string, std::size_t> count;
    for (fuzzharness::ParseMode mode :
         {fuzzharness::ParseMode::Plain, fuzzharness::ParseMode::AsLibrary}) {
        const char* parse = mode == fuzzharness::ParseMode::Plain ? "plain parse: "
                                                                  : "parsed as the library does: ";
        std::set<std::string> seen; // a document listed by several cases is checked once
        for (const conformance::Case& c : suite.cases) {
            if (!seen.insert(c.path).second)
                continue;
            ++count[parse + std::string("documents")];
            std::string bytes = testsupport::ReadFile(c.path);
            fuzzharness::Parsed parsed = fuzzharness::ParseSites(bytes, mode);
            if (!parsed.ok) {
                ++count[parse + std::string("documents the parser refuses, of TYPE ") + c.type];
                continue;
            }
            ++count[parse + std::string("documents the parser reads, of TYPE ") + c.type];
            if (!targetdb::source::EditableEncoding(bytes, nullptr)) {
                ++count[parse +
                        std::string("documents not in UTF-8 or ASCII (refused for editing)")];
                count[parse + std::string("elements in those documents")] += parsed.sites.size();
                continue;
            }
            targetdb::source::ScannedFile file(bytes);
            std::string where = parse + c.id + " (" + c.type + ", " +
                                fs::relative(c.path, suite.dir).string() + ")";
            if (!file.ok()) {
                // A document the parser reads only because it checks less
                // without validation or external entities may be one the
                // scanner refuses; a well-formed one may not.
                ++count[parse + std::string("documents the scanner refuses")];
                std::printf("[ refused  ] %s: %s\n", where.c_str(), file.error().c_str());
                EXPECT_TRUE(c.type == "not-wf" || c.type == "error")
                    << where << ": the scanner refuses a well-formed document: " << file.error();
                continue;
            }
            ++count[parse + std::string("documents checked")];
            std::size_t written = 0;
            for (const fuzzharness::Site& site : parsed.sites) {
                std::string why;
                auto tag = file.FindStartTag(site.line, site.column, &why);
                std::string at = where + ": <" + site.name + "> at " + std::to_string(site.line) +
                                 ":" + std::to_string(site.column);
                if (site.fromEntity) {
                    ++count[parse + std::string("elements from entity text")];
                    if (tag) {
                        ++count[parse + std::string("elements from entity text, found (wrong)")];
                        ADD_FAILURE() << at << " comes from an entity but the scanner found <"
                                      << tag->name << ">";
                    } else {
                        ++count[parse + std::string("elements from entity text, refused")];
                    }
                    continue;
                }
                ++written;
                ++count[parse + std::string("elements written in the document")];
                if (!tag) {
                    ++count[parse +
                            std::string("elements written in the document, not found (wrong)")];
                    ADD_FAILURE() << at << " not found: " << why;
                } else if (tag->name != site.name) {
                    ++count[parse + std::string("elements written in the document, found with "
                                                "another name (wrong)")];
                    ADD_FAILURE() << at << " found as <" << tag->name << ">";
                } else {
                    ++count[parse + std::string("elements written in the document, found")];
                }
            }
            if (written != file.elements().size()) {
                ++count[parse +
                        std::string("documents where the scanner sees other elements (wrong)")];
                ADD_FAILURE() << where << ": the parser reports " << written
                              << " elements written in the document, the scanner "
                              << file.elements().size();
            }
        }
    }
    for (const auto& [what, n] : count)
        std::printf("[ counts   ] %-60s %zu\n", what.c_str(), n);
}

} // namespace

namespace {

// The rules of the source_scan fuzz target hold on every document of the
// suite, those the parser refuses included.
TEST(SourceConformance, SplicesKeepTheScannersRulesOnEveryDocument) {
    const conformance::UnpackedSuite& suite = Suite();
    if (!suite.error.empty())
        GTEST_SKIP() << suite.error;
    std::set<std::string> seen;
    std::size_t read = 0, refused = 0;
    for (const conformance::Case& c : suite.cases) {
        if (!seen.insert(c.path).second)
            continue;
        std::string bytes = testsupport::ReadFile(c.path);
        EXPECT_EQ("", fuzzharness::CheckSourceScan(bytes)) << c.id << " (" << c.path << ")";
        ++(targetdb::source::ScannedFile(bytes).ok() ? read : refused);
    }
    std::printf("[ counts   ] documents the scanner reads %zu, refuses %zu\n", read, refused);
}

} // namespace
