// export: the JSON, parsed back, is the tree the library loads from the same
// file; and a flattened file loads as the same tree without include nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "ToolRunner.h"
#include "targetdb/TargetDBProvenance.h"

namespace {

// Table cases print by their names.
using testsupport::operator<<;

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Loads `file` with the library, as the tool does, for the duration of a test.
class LoadedTree {
public:
    // FTS_DIR goes into this process's own environment because the library is called directly
    // here. It is set before the parse and unset after it, so it does not carry over into a later
    // test; null leaves the environment alone.
    LoadedTree(const std::string& file, bool expandIncludes, const char* ftsDir = nullptr) {
        if (ftsDir)
            setenv("FTS_DIR", ftsDir, 1);
        db_ = testsupport::Library::Get().CreateParserCPP();
        db_->Reset();
        // The include setting is made after Reset and before ParseFile, so that it governs this
        // parse.
        db_->SetExpandIncludes(expandIncludes);
        // A constructor cannot use googletest's fatal assertions, so the status is kept, and the
        // caller has to check that it is 0 before walking the tree.
        status_ = db_->ParseFile(file.c_str(), true);
        if (ftsDir)
            unsetenv("FTS_DIR");
    }
    // Nodes and attributes reached through db() must not be used after this. DestroyParserCPP
    // takes no handle, so keep only one LoadedTree alive at a time.
    ~LoadedTree() {
        db_->Reset();
        testsupport::Library::Get().DestroyParserCPP();
    }
    TargetDB* db() const { return db_; }
    int status() const { return status_; }

private:
    TargetDB* db_;
    int status_;
};

// The creating site of `node` as "FILE:LINE:COLUMN", or null.
json SourceOf(TargetDB* db, DBNode* node) {
    TargetDBSite site;
    // Any result but 0 becomes JSON null, which equals the null source that the export writes for
    // DB_ROOT.
    if (static_cast<TargetDBProvenance*>(db)->GetSite(node, 0, &site) != 0)
        return nullptr;
    return std::string(site.file) + ":" + std::to_string(site.line) + ":" +
           std::to_string(site.column);
}

// Compares the JSON tree with the library's tree, node by node, without recursion.
void ExpectSameTree(const json& top, TargetDB* db) {
    // Each entry pairs a JSON object with the library node it should describe. The pointers into
    // the JSON stay good because nothing here changes it.
    std::vector<std::pair<const json*, DBNode*>> pending{{&top, db->GetRoot()}};
    std::size_t nodes = 0;
    while (!pending.empty()) {
        auto [j, node] = pending.back();
        pending.pop_back();
        ++nodes;
        std::string path = node->GetPath();
        // A different tag means the two trees are out of step, so the comparison ends here. The
        // path, source and attribute checks are non-fatal, so one run can report several
        // differences.
        ASSERT_EQ((*j)["tag"], node->GetTag()) << path;
        EXPECT_EQ((*j)["path"], path);
        EXPECT_EQ((*j)["source"], SourceOf(db, node)) << path;
        const json& attributes = (*j)["attributes"];
        auto it = attributes.begin();
        DBAttribute* a = node->GetFirstAttribute();
        // Both lists advance together, and ordered_json keeps the order of the text, so attribute
        // order is compared too. The library's list ends at whatever GetNullAttribute returns;
        // test against that.
        for (; it != attributes.end() && a != db->GetNullAttribute(); ++it, a = a->GetNext()) {
            EXPECT_EQ(it.key(), a->GetName()) << path;
            EXPECT_EQ(it.value(), a->GetValue()) << path << " " << a->GetName();
        }
        // With three attributes in the JSON and two in the tree, the loop stops at the JSON's
        // third, and this check is what notices the extra one.
        EXPECT_TRUE(it == attributes.end() && a == db->GetNullAttribute())
            << path << ": attribute lists differ in length";
        const json& children = (*j)["children"];
        std::size_t i = 0;
        for (DBNode* c = node->GetFirstChild(); c != db->GetNullNode();
             c = c->GetNextSibling(), ++i) {
            // Indexing a const JSON array past its end is undefined, so the bound is checked
            // before children[i] is taken.
            ASSERT_LT(i, children.size()) << path << ": more children in the tree";
            pending.push_back({&children[i], c});
        }
        ASSERT_EQ(i, children.size()) << path << ": more children in the JSON";
    }
    // A lone root would match trivially; at least one node below it must have been compared.
    EXPECT_GT(nodes, 1u);
}

// Standard error must be empty, so this helper does not suit runs with --verbose. Text that is not
// JSON makes parse throw, which googletest reports as a failure of the calling test.
json Export(const std::vector<std::string>& args, const cli::RunOptions& options = {}) {
    cli::RunResult r = cli::RunTool(args, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return json::parse(r.out);
}

// The two flags choose settings that must reach both the tool and the library; the file may start
// with a placeholder that cli::Expand replaces.
struct ExportCase {
    const char* name;
    std::string file;
    bool noIncludes = false;
    bool ftsDir = false;
};

class ExportMatchesTree : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportMatchesTree, NodeByNode) {
    const ExportCase& c = GetParam();
    std::string file = cli::Expand({c.file})[0];
    // The final slash matters, because FTS_DIR is used as a plain prefix. The string is a local so
    // that its c_str() outlives the LoadedTree constructor.
    std::string fts = cli::ExamplesDir() + "/";
    cli::RunOptions options;
    if (c.ftsDir)
        options.env.push_back({"FTS_DIR", fts});
    std::vector<std::string> args{"export", file};
    if (c.noIncludes)
        args.push_back("--no-includes");
    json exported = Export(args, options);
    // The include flag is inverted: --no-includes for the tool corresponds to expandIncludes false
    // for the library.
    LoadedTree tree(file, !c.noIncludes, c.ftsDir ? fts.c_str() : nullptr);
    ASSERT_EQ(tree.status(), 0);
    ExpectSameTree(exported, tree.db());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ExportMatchesTree,
    ::testing::Values(ExportCase{"evalboard", "@EX@/evalboard/Default.xml"},
                      ExportCase{"evalboard_no_includes", "@EX@/evalboard/Default.xml", true},
                      ExportCase{"sensorboard", "@EX@/sensorboard/Default.xml", false, true},
                      ExportCase{"escapes", "@DATA@/escapes.xml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Export, Layout) {
    std::string file = cli::DataDir() + "/valid.xml";
    // The export names sources by their full path, so the expected text is built from the
    // canonical name.
    std::string source = fs::canonical(file).string();
    cli::RunResult compact = cli::RunTool({"export", "--compact", file});
    EXPECT_EQ(compact.out,
              "{\"tag\":\"DB_ROOT\",\"path\":\"/DB_ROOT\",\"source\":null,\"attributes\":{},"
              "\"children\":[{\"tag\":\"board\",\"path\":\"/DB_ROOT/board:b1\",\"source\":\"" +
                  source +
                  ":2:16\",\"attributes\":{\"id\":\"b1\"},\"children\":[{\"tag\":\"cpu\","
                  "\"path\":\"/DB_ROOT/board:b1/cpu:c0\",\"source\":\"" +
                  source + ":3:17\",\"attributes\":{\"id\":\"c0\"},\"children\":[]}]}]}\n");
    cli::RunResult standard = cli::RunTool({"export", file});
    // Twenty characters cover the brace, the newline, two spaces of indent and the first member;
    // the same prefix takes 22 characters with an indent of 4.
    EXPECT_EQ(standard.out.substr(0, 20), "{\n  \"tag\": \"DB_ROOT\"");
    cli::RunResult wide = cli::RunTool({"export", "--indent", "4", file});
    EXPECT_EQ(wide.out.substr(0, 22), "{\n    \"tag\": \"DB_ROOT\"");
    EXPECT_EQ(json::parse(wide.out), json::parse(compact.out));
}

TEST(Export, ToFile) {
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    std::string file = cli::ExamplesDir() + "/evalboard/Default.xml";
    cli::RunResult toStdout = cli::RunTool({"export", file});
    cli::RunResult toFile = cli::RunTool({"export", file, "-o", tmp + "/tree.json"});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    // The texts are compared as they stand, not as parsed JSON, so layout and the final newline
    // must agree as well.
    EXPECT_EQ(testsupport::ReadFile(tmp + "/tree.json"), toStdout.out);
}

// With --verbose the library's progress lines go to standard error, so the
// JSON on standard output still parses.
TEST(Export, VerboseKeepsJsonClean) {
    cli::RunResult r = cli::RunTool({"export", "--verbose", cli::DataDir() + "/valid.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(json::accept(r.out)) << r.out;
    EXPECT_NE(r.err.find("Found element: cpu"), std::string::npos) << r.err;
}

// Trees deeper than any call stack would allow to recurse over: every
// subcommand that walks the whole tree works on them with a small stack.
TEST(DeepTree, WalkedWithoutRecursion) {
    const int depth = 20000;
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    std::string file = tmp + "/deep.xml";
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a id=\"" + std::to_string(i) + "\">";
    text += "<leaf/>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    testsupport::WriteFile(file, text);
    cli::RunOptions options;
    options.stackLimit = 1 << 20;

    // Deeper than the default limit on nesting, which --max-depth raises.
    cli::RunResult check = cli::RunTool({"check", "--max-depth", "20001", file}, options);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, file + ": ok, 20001 elements, 20000 attributes, 1 file\n");
    cli::RunResult includes = cli::RunTool({"includes", "--max-depth", "20001", file}, options);
    EXPECT_EQ(includes.exitCode, 0) << includes.err;
    EXPECT_EQ(includes.out, file + "\n");

    // Paths 20,000 steps deep would make the output quadratic in the depth.
    cli::RunResult exported =
        cli::RunTool({"export", "--compact", "--no-path", "--max-depth", "20001", file}, options);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    json tree = json::parse(exported.out);
    const json* node = &tree["children"][0];
    int levels = 0;
    while ((*node)["tag"] == "a" && (*node)["children"].size() == 1) {
        EXPECT_EQ((*node)["attributes"]["id"], std::to_string(levels));
        node = &(*node)["children"][0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ((*node)["tag"], "leaf");
}

// Removes every include and instance node from a JSON tree, and the sources
// of the others, which name the files they came from.
void RemoveIncludeNodesAndSources(json& top) {
    std::vector<json*> pending{&top};
    while (!pending.empty()) {
        pending.back()->erase("source");
        json& children = (*pending.back())["children"];
        // The reference to children points into the tree, not into the stack, so it survives this
        // pop.
        pending.pop_back();
        json kept = json::array();
        for (json& child : children)
            if (child["tag"] != "include" && child["tag"] != "instance")
                kept.push_back(std::move(child));
        // Pointers to the children are taken only after the kept array is in place; pointers into
        // the old array would dangle. A dropped include node takes its own subtree with it.
        children = std::move(kept);
        for (json& child : children)
            pending.push_back(&child);
    }
}

TEST(Flatten, SameTreeWithoutIncludeNodes) {
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    std::string file = cli::ExamplesDir() + "/evalboard/Default.xml";
    cli::RunResult r = cli::RunTool({"flatten", file, "-o", tmp + "/flat.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json expected = Export({"export", file});
    // Paths are left in place, so they must agree between the two exports; sources cannot, since
    // one tree comes from flat.xml.
    RemoveIncludeNodesAndSources(expected);
    json flat = Export({"export", tmp + "/flat.xml"});
    RemoveIncludeNodesAndSources(flat);
    EXPECT_EQ(flat, expected);
}

} // namespace
