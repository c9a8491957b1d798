#include "Harness.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "targetdb/TargetDBStructure.h"

namespace fuzzharness {
namespace {

namespace fs = std::filesystem;

// Bounds that keep one step fast whatever the input: how many nodes the walk
// visits, how many of them are searched and edited, and how deep a node may
// be for GetPath (whose cost grows with the square of the depth).
constexpr size_t kMaxWalk = 20000;
constexpr size_t kMaxPicked = 8;
constexpr size_t kMaxPathDepth = 200;

void WriteBytes(const std::string& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

void EmptyDirectory(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code ignored;
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(entry.path(), ignored);
    }
}

// The input's files, as the mode cuts it.
std::vector<std::pair<const char*, size_t>> Files(const char* data, size_t size, Mode mode) {
    std::vector<std::pair<const char*, size_t>> files;
    if (mode == Mode::Single) {
        files.emplace_back(data, size);
        return files;
    }
    const size_t sepLength = std::strlen(kSeparator);
    std::string_view rest(data, size);
    while (static_cast<int>(files.size()) + 1 < kMaxFiles) {
        size_t at = rest.find(kSeparator);
        if (at == std::string_view::npos)
            break;
        files.emplace_back(rest.data(), at);
        rest.remove_prefix(at + sepLength);
    }
    files.emplace_back(rest.data(), rest.size());
    return files;
}

struct Walked {
    std::vector<DBNode*> picked; // a few nodes spread over the tree
    size_t count = 0;            // nodes below the root, up to kMaxWalk
    bool complete = true;        // the walk saw every node
};

// Depth-first walk in document order with an explicit stack (no recursion,
// whatever the depth or the length of a sibling list).
Walked Walk(TargetDB* db, size_t stride) {
    Walked w;
    DBNode* null = db->GetNullNode();
    std::vector<std::pair<DBNode*, size_t>> stack;
    DBNode* first = db->GetRoot()->GetFirstChild();
    if (first != null)
        stack.emplace_back(first, 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (w.count == kMaxWalk) {
            w.complete = false;
            break;
        }
        ++w.count;
        if (depth <= kMaxPathDepth && w.picked.size() < kMaxPicked && w.count % stride == 1)
            w.picked.push_back(node);
        DBNode* next = node->GetNextSibling();
        if (next != null)
            stack.emplace_back(next, depth);
        DBNode* child = node->GetFirstChild();
        if (child != null)
            stack.emplace_back(child, depth + 1);
    }
    return w;
}

// A value made from the input that holds every character the writer must
// escape.
std::string ValueFrom(const char* data, size_t size) {
    std::string v = "<&>\"'";
    for (size_t i = 0; i < size && i < 24; ++i)
        v += static_cast<char>(0x20 + static_cast<unsigned char>(data[i]) % 95);
    return v;
}

bool Contains(const char* data, size_t size, const char* text) {
    return std::string_view(data, size).find(text) != std::string_view::npos;
}

} // namespace

void RunOne(const Api& api, const std::string& workDir, const std::uint8_t* bytes, size_t size,
            Mode mode) {
    const char* data = reinterpret_cast<const char*>(bytes);
    EmptyDirectory(workDir);
    auto files = Files(data, size, mode);
    for (size_t i = 0; i < files.size(); ++i)
        WriteBytes(workDir + "/" + std::to_string(i) + ".xml", files[i].first, files[i].second);
    const std::string top = workDir + "/0.xml";

    TargetDB* db = api.create();
    db->Reset();
    db->SetVerbose(size % 3 == 0);
    const int status = db->ParseFile(top.c_str(), mode == Mode::Split);
    DBNode* null = db->GetNullNode();
    DBAttribute* nullAttribute = db->GetNullAttribute();

    Walked walked = Walk(db, 1 + size % 7);

    // FindNode from the root, again and again, visits every node once in
    // document order.
    if (walked.complete) {
        size_t found = 0;
        for (DBNode* n = db->FindNode(db->GetRoot(), "", ""); n != null && found <= walked.count;
             n = db->FindNode(n, "", ""))
            ++found;
        if (found != walked.count)
            api.fail("FindNode enumerated " + std::to_string(found) + " nodes, the tree has " +
                     std::to_string(walked.count));
    }

    // A node's own path finds it, or a node with the same path before it.
    for (DBNode* node : walked.picked) {
        std::string tag = node->GetTag();
        std::string id = node->GetAttributeValue("id");
        std::string path = node->GetPath();
        if (tag.find_first_of(":/") != std::string::npos || id.find('/') != std::string::npos)
            continue; // such steps cannot be told apart from the path's own syntax
        DBNode* hit = db->FindNodeByPath(path.c_str());
        if (hit == null || !std::strstr(hit->GetPath(), path.c_str()))
            api.fail("FindNodeByPath(\"" + path.substr(0, 200) + "\") missed its node");
    }

    // Edits, and the sentinels' refusal of them.
    const std::string value = ValueFrom(data, size);
    for (DBNode* node : walked.picked) {
        DBAttribute* a = db->SetAttribute(node, "fuzz", value.c_str());
        if (a == nullAttribute || value != node->GetAttributeValue("fuzz"))
            api.fail("SetAttribute did not set the value");
        // An element written inside an include element loads beside it:
        // nothing is added below an include node.
        const bool includeNode = static_cast<TargetDBStructure*>(db)->GetLastGrafted(node) != null;
        DBNode* added = db->AddNode(node, "added", "n1");
        if (includeNode ? added != null
                        : added == null || node->FindChild("added", "n1") != added)
            api.fail("AddNode below an include node added a child, or elsewhere no findable one");
    }
    if (db->SetAttribute(null, "fuzz", "x") != nullAttribute || db->AddNode(null, "a", "b") != null)
        api.fail("an edit of the null node did not return a sentinel");
    if (null->GetFirstChild() != null || null->GetFirstAttribute() != nullAttribute)
        api.fail("the null node was changed");

    if (std::FILE* sink = std::fopen("/dev/null", "w")) {
        db->GetRoot()->Print(sink, -1);
        std::fclose(sink);
    }

    const std::string expanded = workDir + "/saved-expanded.xml";
    const std::string kept = workDir + "/saved-kept.xml";
    const bool compact = (size & 1) != 0;
    // A save is refused when its text would not load back (the fuzzed value
    // may hold characters no XML file holds, the tree may have no document
    // element); a refused save writes nothing.
    const int expandedResult =
        db->SaveFile(expanded.c_str(), static_cast<std::uint32_t>(size % 4), compact, false);
    if (expandedResult != 0 && !(expandedResult == -1 && !fs::exists(expanded)))
        api.fail("SaveFile (expanded) failed and left a file, or gave " +
                 std::to_string(expandedResult));
    // Keeping the includes, a save is also refused when an edit lies where
    // the file cannot carry it (below included content without an "id", say).
    const int keptResult = db->SaveFile(kept.c_str(), 2, !compact, true);
    if (keptResult != 0 && !(keptResult == -1 && !fs::exists(kept)))
        api.fail("SaveFile (includes kept) failed and left a file, or gave " +
                 std::to_string(keptResult));

    // What was saved expanded loads again. Left out: documents naming a
    // schema (the edits do not follow it) and trees whose first element is
    // an include element (an expanded save leaves it out).
    const char* firstTag = db->GetRoot()->GetFirstChild()->GetTag();
    const bool reloadMustWork = status == 0 && expandedResult == 0 && !walked.picked.empty() &&
                                !Contains(data, size, "chema") &&
                                std::strcmp(firstTag, "include") != 0 &&
                                std::strcmp(firstTag, "instance") != 0;
    db->Reset();
    const int again = db->ParseFile(expanded.c_str(), true);
    if (reloadMustWork && again != 0)
        api.fail("the expanded save of a document that loaded with 0 loads with " +
                 std::to_string(again));
    db->Reset();
    db->ParseFile(kept.c_str(), true);
    Walk(db, 1);
    db->Reset();
    api.destroy();
}

} // namespace fuzzharness
