// Load, save and load again: every layout a database file can have, the
// project's multi-file fixtures and examples, and each real device file of
// the shared data folder, give back the tree they started from, saved fully
// expanded and saved keeping the include elements, before and after edits
// deep in included content. Saves keeping the include elements that could
// not be loaded back into the same nodes are refused and leave the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Capture.h"
#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "Tree.h"

namespace {

namespace fs = std::filesystem;
using testsupport::operator<<;
using roundtrip::FirstDifference;
using roundtrip::MergeAsALoadDoes;
using roundtrip::Snapshot;
using roundtrip::Tree;

const std::string kData = TARGETDB_TEST_DATA;
const std::string kExamples = TARGETDB_EXAMPLES;
const std::string kRealData = TARGETDB_REAL_DATA;

struct Layout {
    std::string name;
    std::string source; // a folder, copied whole, or one file, copied alone
    std::string top;    // the file loaded, relative to the copy
    // The nodes edited, by path; "" stands for the first of the deepest nodes.
    std::vector<std::string> edits;
    bool ftsDir = false; // FTS_DIR names the copy
};

std::string TestName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

// The XML files of the real data folder, each a database of its own.
std::vector<fs::path> RealFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kRealData, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        if (it->is_regular_file() &&
            (ext == ".pdsc" || ext == ".atdf" || ext == ".svd" || ext == ".xsd" || ext == ".xml"))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Layout> Layouts() {
    const std::string own = kData + "/roundtrip";
    std::vector<Layout> rows = {
        // A new attribute, an overriding one and a new child merged after an instance.
        {"merge_after_an_instance",
         own + "/merge-after",
         "board.xml",
         {"peripheral:uart1/register:DATA/field:BITS", "peripheral:uart1/register:STATUS"}},
        // The top file's element comes first: two siblings with one tag and id.
        {"merge_before_an_instance", own + "/merge-before", "board.xml", {"peripheral:uart1"}},
        {"include_of_an_include", own + "/include-of-include", "board.xml", {"pin:p1"}},
        {"top_level_instance", own + "/top-instance", "Default.xml", {}},
        {"idless_containers", own + "/idless", "board.xml", {"peripheral:p1"}},
        {"merge_inside_an_included_file",
         own + "/merge-inside-included",
         "board.xml",
         {"part:p/uart:u/reg:extra"}},
        {"instances_without_href",
         own + "/hrefless",
         "device.xml",
         {"module/instance/signals/signal", "pins:pins1/pin:p1"}},
        {"escapes_control_characters_and_text_beyond_ascii",
         own + "/escapes",
         "board.xml",
         {"part:p1/pin:é1"}},
        {"split_board",
         kData + "/golden/split",
         "board.xml",
         {"regs:core/reg:r1", "uart:uart1/reg:status"}},
        {"merged_into_an_instance",
         kData + "/cli/merge",
         "board.xml",
         {"peripheral:uart1/register:DATA"}},
        {"instances_merges_and_nested_includes",
         kData + "/load/include",
         "top.xml",
         {"cpu:c1/reg:r0", "periph:p/uart:u0", "cpu:c0"}},
        {"same_file_included_twice", kData + "/load/include", "twice.xml", {"leaf:2"}},
        {"included_file_is_an_include", kData + "/load/include", "wrapper.xml", {"leaf"}},
        {"example_evalboard",
         kExamples + "/evalboard",
         "Default.xml",
         {"soc:soc0/peripheral:uart1/register:BAUD/field:DIV",
          "soc:soc0/core:cpu1/registers:csr/register:mepc",
          "soc:soc0/memoryMap:es3200-map/region:sram"}},
        {"example_sensorboard",
         kExamples,
         "sensorboard/Default.xml",
         {"sensor:U4/register:CONFIG/field:RATE", "probe:swd-probe/signal:SWO"},
         true},
    };
    for (const fs::path& file : RealFiles())
        rows.push_back({"real_" + TestName(file.filename().string()),
                        file.string(),
                        file.filename().string(),
                        {""}});
    return rows;
}

// A copy of a layout in a fresh temporary folder, with FTS_DIR naming it
// when the layout asks for that; all undone afterwards.
class Workspace {
public:
    explicit Workspace(const Layout& layout) {
        if (fs::is_directory(layout.source))
            fs::copy(layout.source, dir_, fs::copy_options::recursive);
        else
            fs::copy_file(layout.source, dir_ + "/" + fs::path(layout.source).filename().string());
        top_ = dir_ + "/" + layout.top;
        if (const char* old = std::getenv("FTS_DIR")) {
            hadFtsDir_ = true;
            oldFtsDir_ = old;
        }
        if (layout.ftsDir)
            setenv("FTS_DIR", (dir_ + "/").c_str(), 1);
        else
            unsetenv("FTS_DIR");
    }
    ~Workspace() {
        if (hadFtsDir_)
            setenv("FTS_DIR", oldFtsDir_.c_str(), 1);
        else
            unsetenv("FTS_DIR");
    }
    const std::string& dir() const { return dir_; }
    const std::string& top() const { return top_; }

private:
    testsupport::TempDir temp_;
    const std::string dir_ = temp_.path();
    std::string top_, oldFtsDir_;
    bool hadFtsDir_ = false;
};

// The process's one database object of the C++ family.
class Database {
public:
    Database() : db_(testsupport::Library::Get().CreateParserCPP()) {}
    ~Database() { testsupport::Library::Get().DestroyParserCPP(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    TargetDB* operator->() const { return db_; }
    TargetDB* get() const { return db_; }

    // A fresh load of `file` from its own folder; what it printed is kept.
    std::int32_t Load(const std::string& file) {
        db_->Reset();
        testsupport::StdoutCapture capture;
        std::int32_t status = db_->ParseFile(file.c_str(), true);
        printed_ = capture.Finish();
        return status;
    }
    const std::string& printed() const { return printed_; }

    Tree Whole() const { return Snapshot(db_, db_->GetRoot(), true); }
    // What an expanded save of this tree loads as.
    Tree Expanded() const {
        Tree t = Snapshot(db_, db_->GetRoot(), false);
        MergeAsALoadDoes(t);
        return t;
    }

private:
    TargetDB* db_;
    std::string printed_;
};

DBNode* FirstDeepest(TargetDB* db) {
    DBNode* best = db->GetNullNode();
    std::size_t bestDepth = 0;
    struct Item {
        DBNode* node;
        std::size_t depth;
    };
    std::vector<Item> work{{db->GetRoot(), 0}};
    while (!work.empty()) {
        Item it = work.back();
        work.pop_back();
        if (it.depth > bestDepth) {
            best = it.node;
            bestDepth = it.depth;
        }
        std::vector<Item> children;
        for (DBNode* c = it.node->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
            children.push_back({c, it.depth + 1});
        work.insert(work.end(), children.rbegin(), children.rend());
    }
    return best;
}

// A value that needs every escape the writer knows, and text beyond ASCII.
std::string EditedValue(int round) {
    return "round " + std::to_string(round) + ": tab\t lf\n cr\r & <a> \"q\" 'p' é 日本 😀";
}

// Sets a new attribute and changes an existing one of `node`, and adds a
// child with an attribute below it.
void Edit(TargetDB* db, DBNode* node, int round) {
    const std::string value = EditedValue(round);
    ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(node, "edited", value.c_str()));
    for (DBAttribute* a = node->GetFirstAttribute(); a != db->GetNullAttribute(); a = a->GetNext())
        if (std::string(a->GetName()) != "id" && std::string(a->GetName()) != "edited") {
            std::string changed = std::string(a->GetValue()) + " changed " + std::to_string(round);
            db->SetAttribute(node, a->GetName(), changed.c_str());
            break;
        }
    DBNode* added = db->AddNode(node, "added", ("n" + std::to_string(round)).c_str());
    ASSERT_NE(db->GetNullNode(), added);
    ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(added, "value", value.c_str()));
}

class RoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P(RoundTrip, LoadsBackAsTheSameTree) {
    const Layout& layout = GetParam();
    Workspace ws(layout);
    Database db;
    const std::string expanded = ws.dir() + "/expanded.xml";

    ASSERT_EQ(0, db.Load(ws.top())) << db.printed();
    const Tree loaded = db.Whole();
    ASSERT_GT(roundtrip::NodeCount(loaded), 1u);

    // Fully expanded: the include elements are gone, the content is in place.
    const Tree flat = db.Expanded();
    ASSERT_EQ(0, db->SaveFile(expanded.c_str(), 2, false, false));
    ASSERT_EQ(0, db.Load(expanded)) << db.printed();
    EXPECT_EQ("", FirstDifference(flat, db.Whole())) << "saved expanded";

    // Keeping the include elements, over the top file itself, without edits.
    ASSERT_EQ(0, db.Load(ws.top()));
    ASSERT_EQ(0, db->SaveFile(ws.top().c_str(), 2, true, true));
    ASSERT_EQ(0, db.Load(ws.top())) << testsupport::ReadFile(ws.top()) << db.printed();
    EXPECT_EQ("", FirstDifference(loaded, db.Whole())) << "saved keeping the includes, unedited:\n"
                                                       << testsupport::ReadFile(ws.top());

    // Edits, saved and loaded back, then edited again on the loaded tree.
    for (int round = 1; round <= 2; ++round) {
        for (const std::string& path : layout.edits) {
            DBNode* node = path.empty() ? FirstDeepest(db.get()) : db->FindNodeByPath(path.c_str());
            ASSERT_NE(db->GetNullNode(), node) << path;
            ASSERT_NO_FATAL_FAILURE(Edit(db.get(), node, round));
        }
        const Tree edited = db.Whole();
        const Tree editedFlat = db.Expanded();
        ASSERT_EQ(0, db->SaveFile(expanded.c_str(), 1, round == 1, false));
        ASSERT_EQ(0, db->SaveFile(ws.top().c_str(), 3, round == 2, true)) << "round " << round;
        ASSERT_EQ(0, db.Load(ws.top())) << testsupport::ReadFile(ws.top()) << db.printed();
        EXPECT_EQ("", FirstDifference(edited, db.Whole()))
            << "edit round " << round << ", saved keeping the includes:\n"
            << testsupport::ReadFile(ws.top());
        ASSERT_EQ(0, db.Load(expanded)) << db.printed();
        EXPECT_EQ("", FirstDifference(editedFlat, db.Whole()))
            << "edit round " << round << ", saved expanded";
        ASSERT_EQ(0, db.Load(ws.top())) << db.printed();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return TestName(info.param.name);
                         });

TEST(RealData, EveryFileIsInTheTable) {
    if (!fs::is_directory(kRealData))
        GTEST_SKIP() << "the real device files are not there: " << kRealData
                     << " is missing, so their round-trip rows are left out";
    EXPECT_FALSE(RealFiles().empty()) << "no database file found below " << kRealData;
}

// Saves keeping the include elements that a reload would not put back into
// the same nodes: -1, nothing written. Edits of the loaded file's own content
// are written, wherever they lie.
struct Refusal {
    std::string name;
    std::string layout; // a folder of tests/data/roundtrip
    std::string top;
    std::string path; // the node edited; "" for the root
    enum Edit { kSet, kAdd, kSetId } edit;
    std::int32_t result;
};

const Refusal kRefusals[] = {
    {"set_below_an_idless_container", "idless", "board.xml", "peripheral:p0/registers/register:A",
     Refusal::kSet, -1},
    {"add_below_an_idless_container", "idless", "board.xml", "peripheral:p1/registers",
     Refusal::kAdd, -1},
    {"set_on_an_idless_container", "idless", "board.xml", "peripheral:p0/interrupts", Refusal::kSet,
     -1},
    {"below_a_second_node_with_the_same_tag_and_id", "merge-before", "board.xml",
     "peripheral:uart1/register:STATUS", Refusal::kSet, -1},
    {"beside_the_document_element", "top-instance", "Default.xml", "board:b1/cpu:c0/reg:r0",
     Refusal::kAdd, -1},
    {"an_id_edited_in_included_content", "merge-after", "board.xml",
     "peripheral:uart1/register:STATUS", Refusal::kSetId, -1},
    {"an_include_element_of_included_content", "include-of-include", "board.xml",
     "board:b/instance", Refusal::kSet, -1},
    {"own_content_below_included_content", "merge-after", "board.xml",
     "peripheral:uart1/register:BAUD", Refusal::kSet, 0},
    {"own_content_beside_the_document_element", "merge-after", "board.xml", "", Refusal::kAdd, 0},
};

class KeepIncludesRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(KeepIncludesRefusal, WritesOnlyWhatLoadsBack) {
    const Refusal& c = GetParam();
    Workspace ws(Layout{c.name, kData + "/roundtrip/" + c.layout, c.top, {}});
    Database db;
    ASSERT_EQ(0, db.Load(ws.top())) << db.printed();
    DBNode* node = c.path.empty() ? db->GetRoot() : db->FindNodeByPath(c.path.c_str());
    ASSERT_NE(db->GetNullNode(), node) << c.path;
    switch (c.edit) {
    case Refusal::kSet:
        ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(node, "note", "x"));
        break;
    case Refusal::kAdd:
        ASSERT_NE(db->GetNullNode(), db->AddNode(node, "added", "n1"));
        break;
    case Refusal::kSetId:
        ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(node, "id", "renamed"));
        break;
    }
    const std::string before = testsupport::ReadFile(ws.top());
    const std::vector<std::string> files = testsupport::ListDir(ws.dir());
    const std::string fresh = ws.dir() + "/fresh.xml";

    ASSERT_EQ(c.result, db->SaveFile(ws.top().c_str(), 2, true, true));
    if (c.result == -1) {
        EXPECT_EQ(before, testsupport::ReadFile(ws.top())) << "the refused save changed the file";
        EXPECT_EQ(-1, db->SaveFile(fresh.c_str(), 2, false, true));
        EXPECT_EQ(files, testsupport::ListDir(ws.dir())) << "a refused save left a file";
        // Fully expanded, everything has its place.
        EXPECT_EQ(0, db->SaveFile(fresh.c_str(), 2, true, false));
        return;
    }
    // Written: the file loads back as the tree, less what lies beside the
    // document element, which a save never writes.
    Tree edited = db.Whole();
    edited.children.resize(1);
    ASSERT_EQ(0, db.Load(ws.top())) << db.printed();
    EXPECT_EQ("", FirstDifference(edited, db.Whole())) << testsupport::ReadFile(ws.top());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepIncludesRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

// Unedited, and with no value of its own merged into included content, a
// database saved keeping the include elements is its top file as loaded
// without following them: its own elements and include elements, and none
// of the values that include elements lay over their content or that an
// included file merges into content it includes.
struct Unedited {
    std::string name;
    std::string source;
    std::string top;
    bool ftsDir = false;
};

const Unedited kUnedited[] = {
    {"merge_inside_an_included_file", kData + "/roundtrip/merge-inside-included", "board.xml"},
    {"split_board", kData + "/golden/split", "board.xml"},
    {"example_evalboard", kExamples + "/evalboard", "Default.xml"},
    {"example_sensorboard", kExamples, "sensorboard/Default.xml", true},
};

class UneditedKeptSave : public ::testing::TestWithParam<Unedited> {};

TEST_P(UneditedKeptSave, IsTheTopFileAsLoadedWithoutIncludes) {
    const Unedited& c = GetParam();
    Workspace ws(Layout{c.name, c.source, c.top, {}, c.ftsDir});
    Database db;
    const std::string kept = ws.dir() + "/kept.xml";
    const std::string own = ws.dir() + "/own.xml";
    ASSERT_EQ(0, db.Load(ws.top())) << db.printed();
    ASSERT_EQ(0, db->SaveFile(kept.c_str(), 2, true, true));
    db->Reset();
    db->SetExpandIncludes(false);
    ASSERT_EQ(0, db->ParseFile(ws.top().c_str(), true));
    ASSERT_EQ(0, db->SaveFile(own.c_str(), 2, true, false));
    db->Reset();
    EXPECT_EQ(testsupport::ReadFile(own), testsupport::ReadFile(kept));
}

INSTANTIATE_TEST_SUITE_P(Cases, UneditedKeptSave, ::testing::ValuesIn(kUnedited),
                         [](const ::testing::TestParamInfo<Unedited>& info) {
                             return info.param.name;
                         });

// Tab, line feed and carriage return are written as character references,
// every other byte of a value as it is, besides the five markup escapes.
TEST(Writer, ControlCharactersAsCharacterReferences) {
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    testsupport::WriteFile(dir + "/in.xml", "<board id=\"b\"/>\n");
    Database db;
    ASSERT_EQ(0, db.Load(dir + "/in.xml"));
    DBNode* board = db->FindNodeByPath("board:b");
    db->SetAttribute(board, "v", "a\tb\nc\rd\r\n&\"'<>\x7f é");
    ASSERT_EQ(0, db->SaveFile((dir + "/out.xml").c_str(), 0, true, false));
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
        "<board id=\"b\" v=\"a&#9;b&#10;c&#13;d&#13;&#10;&amp;&quot;&apos;&lt;&gt;\x7f é\"/>\n",
        testsupport::ReadFile(dir + "/out.xml"));
}

} // namespace
