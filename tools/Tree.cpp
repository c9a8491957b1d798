#include "Tree.h"

#include <cstring>
#include <filesystem>

namespace tool {

namespace fs = std::filesystem;

namespace {

bool IsIncludeTag(const char* tag) {
    return std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0;
}

// The full name `href` stands for when read from a file in `directory`,
// found the way the library finds it (the same resolution, run from there).
std::string ResolveFrom(TargetDB& db, const std::string& directory, const std::string& href) {
    std::error_code ec;
    fs::path saved = fs::current_path(ec);
    if (ec)
        return {};
    fs::current_path(directory, ec);
    if (ec)
        return {};
    const char* resolved = db.ResolveFileName(href.c_str());
    std::string result = resolved ? resolved : "";
    fs::current_path(saved, ec);
    return result;
}

} // namespace

TreeCounts CountTree(Database& database) {
    TreeCounts counts;
    std::vector<DBNode*> pending;
    DBNode* first = database.db().GetRoot()->GetFirstChild();
    if (!database.IsNull(first))
        pending.push_back(first);
    // Each entry is the next node to visit in one sibling list.
    while (!pending.empty()) {
        DBNode* node = pending.back();
        pending.pop_back();
        ++counts.elements;
        for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
            ++counts.attributes;
        DBNode* next = node->GetNextSibling();
        if (!database.IsNull(next))
            pending.push_back(next);
        DBNode* child = node->GetFirstChild();
        if (!database.IsNull(child))
            pending.push_back(child);
    }
    return counts;
}

std::vector<IncludeLink> CollectIncludes(Database& database, const std::string& topFile,
                                         bool expanded) {
    struct Frame {
        DBNode* next; // the next node of this sibling list
        std::string file;
        int depth;
    };
    std::vector<IncludeLink> links;
    std::vector<Frame> frames;
    frames.push_back({database.db().GetRoot()->GetFirstChild(), topFile, 0});
    while (!frames.empty()) {
        DBNode* node = frames.back().next;
        if (database.IsNull(node)) {
            frames.pop_back();
            continue;
        }
        frames.back().next = node->GetNextSibling();
        std::string file = frames.back().file;
        int depth = frames.back().depth;
        if (IsIncludeTag(node->GetTag())) {
            IncludeLink link;
            link.depth = depth;
            link.tag = node->GetTag();
            link.href = node->GetAttributeValue("href");
            link.hasId = !database.IsNull(node->FindAttribute("id"));
            link.id = node->GetAttributeValue("id");
            link.from = file;
            DBNode* grafted = node->GetNextSibling();
            if (expanded && !database.IsNull(grafted) &&
                link.href == grafted->GetAttributeValue("href")) {
                link.target =
                    ResolveFrom(database.db(), fs::path(file).parent_path().string(), link.href);
                links.push_back(link);
                frames.back().next = grafted->GetNextSibling();
                frames.push_back({grafted->GetFirstChild(),
                                  link.target.empty() ? file : link.target, depth + 1});
                continue;
            }
            links.push_back(link);
        }
        frames.push_back({node->GetFirstChild(), file, depth});
    }
    return links;
}

nlohmann::ordered_json ExportTree(Database& database) {
    using json = nlohmann::ordered_json;
    struct Frame {
        DBNode* nextChild;
        json object;
    };
    auto make = [&database](DBNode* node) {
        json attributes = json::object();
        for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
            attributes[a->GetName()] = a->GetValue();
        json object = json::object();
        object["tag"] = node->GetTag();
        object["attributes"] = std::move(attributes);
        object["children"] = json::array();
        return object;
    };
    DBNode* root = database.db().GetRoot();
    std::vector<Frame> frames;
    frames.push_back({root->GetFirstChild(), make(root)});
    for (;;) {
        DBNode* child = frames.back().nextChild;
        if (!database.IsNull(child)) {
            frames.back().nextChild = child->GetNextSibling();
            frames.push_back({child->GetFirstChild(), make(child)});
            continue;
        }
        json done = std::move(frames.back().object);
        frames.pop_back();
        if (frames.empty())
            return done;
        frames.back().object["children"].push_back(std::move(done));
    }
}

} // namespace tool
