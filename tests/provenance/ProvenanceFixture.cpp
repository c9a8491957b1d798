/*
 * Turns the records of a parse into strings that a test can compare. A test writes its files,
 * parses them by name, then looks up nodes by path and reads their sites. All but the writing and
 * the formatting go through `db`, which is set before each test and reset on both sides of it. A
 * failed lookup is reported but does not stop the test.
 */
#include "ProvenanceFixture.h"

#include <filesystem>

#include "Capture.h"
#include "Files.h"

namespace provenance {

void ProvenanceTest::SetUp() {
    db = static_cast<TargetDBProvenance*>(testsupport::Library::Get().CreateParserCPP());
    // Parses merge into the existing tree, so nodes left by an earlier test would gain extra
    // sites.
    db->Reset();
}

void ProvenanceTest::TearDown() {
    db->Reset();
    testsupport::Library::Get().DestroyParserCPP();
}

std::string ProvenanceTest::Write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    testsupport::WriteFile(path, text);
    return path;
}

std::int32_t ProvenanceTest::Parse(const std::string& name) {
    // Starts before the parse and is finished after it, so `printed` holds the output of the
    // latest parse only.
    testsupport::StdoutCapture capture;
    std::int32_t status = db->ParseFile((dir + "/" + name).c_str(), true);
    printed = capture.Finish();
    return status;
}

DBNode* ProvenanceTest::Node(const std::string& path) {
    DBNode* node = db->FindNodeByPath(path.c_str());
    EXPECT_NE(node, db->GetNullNode()) << path;
    return node;
}

DBAttribute* ProvenanceTest::Attribute(DBNode* node, const char* name) {
    DBAttribute* attribute = node->FindAttribute(name);
    EXPECT_NE(attribute, db->GetNullAttribute()) << node->GetPath() << " " << name;
    return attribute;
}

std::string ProvenanceTest::Text(const TargetDBSite& site) const {
    std::string file = site.file;
    // Including the slash keeps a sibling such as "/tmp/t2/a.xml" whole when dir is "/tmp/t".
    if (file.compare(0, dir.size() + 1, dir + "/") == 0)
        file.erase(0, dir.size() + 1);
    return file + ":" + std::to_string(site.line) + ":" + std::to_string(site.column);
}

std::vector<std::string> ProvenanceTest::Sites(DBNode* node) {
    std::vector<std::string> sites;
    std::uint32_t count = db->GetSiteCount(node);
    for (std::uint32_t i = 0; i < count; ++i) {
        TargetDBSite site{};
        EXPECT_EQ(db->GetSite(node, i, &site), 0);
        sites.push_back(Text(site));
    }
    TargetDBSite past{};
    // Also checked for a node without sites, where index 0 is already past the end.
    EXPECT_EQ(db->GetSite(node, count, &past), -1) << "a site past the count";
    return sites;
}

std::string ProvenanceTest::AttributeSite(DBNode* node, const char* attribute) {
    std::int32_t index = db->GetAttributeSite(node, Attribute(node, attribute));
    // A negative index means that no site wrote the attribute, as after an edit. A missing
    // attribute has already failed the test in the lookup.
    if (index < 0)
        return "none";
    TargetDBSite site{};
    EXPECT_EQ(db->GetSite(node, static_cast<std::uint32_t>(index), &site), 0);
    return Text(site);
}

} // namespace provenance
