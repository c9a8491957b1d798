// Random edits of the example board: a few sets, additions and removals on
// random nodes, then the edits written at their source. Whatever the edits,
// either every file is written and loads back as the edited tree, or the call
// refuses and no file changes.
#include <filesystem>
#include <random>
#include <vector>

#include "SourceEditsSupport.h"
#include "targetdb/TargetDBExtension.h"

namespace sourceedits {
namespace {

namespace fs = std::filesystem;

std::vector<DBNode*> AllNodes(TargetDB* db) {
    std::vector<DBNode*> nodes;
    std::vector<DBNode*> stack{db->GetRoot()->GetFirstChild()};
    while (!stack.empty()) {
        DBNode* n = stack.back();
        stack.pop_back();
        if (n == db->GetNullNode())
            continue;
        nodes.push_back(n);
        stack.push_back(n->GetNextSibling());
        stack.push_back(n->GetFirstChild());
    }
    return nodes;
}

// Every file below `dir` with its text.
Files Snapshot(const std::string& dir) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = testsupport::ReadFile(entry.path());
    return files;
}

class RandomEdits : public SourceEditsTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomEdits, WriteAllOrNothing) {
    std::mt19937 random(GetParam());
    const std::string board = temp / "evalboard";
    fs::copy(TARGETDB_EXAMPLES "/evalboard", board, fs::copy_options::recursive);
    const Files before = Snapshot(board);
    Load("evalboard/Default.xml");
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };

    const std::size_t edits = 1 + pick(4);
    std::string trace;
    for (std::size_t i = 0; i < edits; ++i) {
        std::vector<DBNode*> nodes = AllNodes(db);
        DBNode* node = nodes[pick(nodes.size())];
        const std::string name = std::string("a") + std::to_string(pick(3));
        trace += std::string(" ") + node->GetPath();
        switch (pick(5)) {
        case 0:
        case 1: {
            // An existing attribute or a new one.
            DBAttribute* a = node->GetFirstAttribute();
            std::string attr = a != db->GetNullAttribute() && pick(2) == 0 ? a->GetName() : name;
            trace += " set " + attr;
            db->SetAttribute(node, attr.c_str(), ("v" + std::to_string(i)).c_str());
            break;
        }
        case 2:
            trace += " add";
            db->AddNode(node, "extra", ("e" + std::to_string(i)).c_str());
            break;
        case 3:
            if (node != db->GetRoot()->GetFirstChild()) {
                trace += " rm";
                db->RemoveNode(node);
            }
            break;
        default: {
            DBAttribute* a = node->GetFirstAttribute();
            if (a != db->GetNullAttribute()) {
                std::string attr = a->GetName();
                trace += " rm-attr " + attr;
                db->RemoveAttribute(node, attr.c_str());
            }
        }
        }
    }
    SCOPED_TRACE(trace);
    const std::string edited = Outline();
    const std::uint32_t flags = pick(2) == 0 ? std::uint32_t(TARGETDB_EDITS_SHARED) : 0u;
    const std::int32_t status = db->WriteEdits(flags);
    ASSERT_TRUE(status == 0 || status == -1) << status;
    if (status == -1) {
        EXPECT_STRNE("", db->GetEditRefusal());
        EXPECT_EQ(before, Snapshot(board)) << db->GetEditRefusal();
        return;
    }
    // Only the files reported changed; without other nodes changed through
    // a shared file, they load as the edited tree.
    Files after = Snapshot(board);
    std::size_t changed = 0;
    for (const auto& [name, text] : before)
        changed += after[name] != text ? 1 : 0;
    EXPECT_EQ(db->GetEditFileCount(), changed);
    if (db->GetEditOtherNodeCount() == 0) {
        EXPECT_EQ(edited, Reloaded("evalboard/Default.xml"));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Range(0u, 200u));

} // namespace
} // namespace sourceedits
