/*
 * Copies a live database into plain trees, saves it with and without its include nodes, and checks
 * that each saved file loads back as the tree expected of it. SaveBothWays drives the rest: it
 * takes both expected trees first, runs the two saves in turn, then reloads what was written.
 * RunSnapshot serves for the expected trees and the reloaded ones alike, so both sides of a
 * comparison are copied by the same rules.
 */
#include "RunTree.h"

#include <cerrno>

#include "Capture.h"
#include "Files.h"

namespace roundtrip {

namespace {

bool IsIncludeOf(TargetDBStructure* db, DBNode* node) {
    return db->GetLastGrafted(node) != db->GetNullNode();
}

} // namespace

Tree RunSnapshot(TargetDBStructure* db, DBNode* node, bool includeNodes) {
    Tree t;
    struct Item {
        DBNode* node;
        Tree* into;
    };
    // An explicit stack takes the place of recursion, so a deep tree cannot exhaust the call
    // stack.
    std::vector<Item> work{{node, &t}};
    while (!work.empty()) {
        Item it = work.back();
        work.pop_back();
        it.into->tag = it.node->GetTag();
        for (DBAttribute* a = it.node->GetFirstAttribute(); a != db->GetNullAttribute();
             a = a->GetNext())
            it.into->attributes.emplace_back(a->GetName(), a->GetValue());
        std::vector<DBNode*> kids;
        for (DBNode* c = it.node->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
            if (includeNodes || !IsIncludeOf(db, c))
                kids.push_back(c);
        // The children get their final size before their addresses go on the stack; growing this
        // vector later would leave those pointers dangling.
        it.into->children.resize(kids.size());
        for (std::size_t i = kids.size(); i-- > 0;)
            work.push_back({kids[i], &it.into->children[i]});
    }
    return t;
}

Tree ExpandedView(TargetDBStructure* db) {
    Tree t = RunSnapshot(db, db->GetRoot(), false);
    // The merge runs before the cut to one child, because a later top-level child may fold into
    // the first one.
    MergeAsALoadDoes(t);
    // Only the document element is written.
    if (t.children.size() > 1)
        t.children.resize(1);
    return t;
}

std::vector<std::pair<std::string, std::string>> FolderText(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : testsupport::ListDir(dir))
        files.emplace_back(name, testsupport::ReadFile(dir + "/" + name));
    return files;
}

std::string SaveBothWays(TargetDBStructure* db, const std::string& dir, const std::string& keptName,
                         std::int32_t& kept, std::int32_t& expanded) {
    const Tree whole = RunSnapshot(db, db->GetRoot(), true);
    const Tree flat = ExpandedView(db);
    const std::string keptPath = dir + "/" + keptName;
    const std::string flatPath = dir + "/expanded-copy.xml";
    std::string problems;
    auto reload = [&](const std::string& path, const Tree& expected, const char* how) {
        TargetDBStructure* other =
            static_cast<TargetDBStructure*>(static_cast<TargetDBExtension*>(db)->CreateDatabase());
        testsupport::StdoutCapture quiet;
        std::int32_t status = other->ParseFile(path.c_str(), true);
        quiet.Finish();
        if (status != 0) {
            problems += std::string(how) + ": the reload returned " + std::to_string(status) +
                        "\n" + testsupport::ReadFile(path);
        } else {
            std::string diff = FirstDifference(expected, RunSnapshot(other, other->GetRoot(), true));
            if (!diff.empty())
                problems += std::string(how) + ": " + diff + "\n" + testsupport::ReadFile(path);
        }
        delete other;
    };
    auto save = [&](const std::string& path, bool keep, std::int32_t& result) {
        const auto before = FolderText(dir);
        // Cleared after the folder is read, so that an errno left by reading files is not taken
        // for the reason of a refusal.
        errno = 0;
        result = db->SaveFile(path.c_str(), 2, keep, keep);
        if (result == -1) {
            if (errno != EINVAL)
                problems += std::string(keep ? "kept" : "expanded") +
                            ": refused with errno " + std::to_string(errno) + "\n";
            if (FolderText(dir) != before)
                problems += std::string(keep ? "kept" : "expanded") +
                            ": the refused save changed the files\n";
        } else if (result != 0) {
            problems += "SaveFile returned " + std::to_string(result) + "\n";
        }
    };
    save(keptPath, true, kept);
    // The folder text taken before this save already holds the kept file, so a refused expanded
    // save that touched it is reported too.
    save(flatPath, false, expanded);
    if (kept == 0)
        reload(keptPath, whole, "kept");
    if (expanded == 0)
        reload(flatPath, flat, "expanded");
    return problems;
}

} // namespace roundtrip
