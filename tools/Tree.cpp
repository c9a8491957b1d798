#include "Tree.h"

#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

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

void WriteJson(Database& database, std::ostream& out, int indent) {
    const bool pretty = indent >= 0;
    const char* colon = pretty ? ": " : ":";
    auto newline = [&](int level) {
        if (pretty)
            out << '\n' << std::string(static_cast<std::size_t>(level * indent), ' ');
    };
    auto text = [&](const char* value) {
        out << nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // Writes a node's object up to its open children array and returns its
    // first child; a node without children is written whole, and null returned.
    auto open = [&](DBNode* node, int level) -> DBNode* {
        out << '{';
        newline(level + 1);
        out << "\"tag\"" << colon;
        text(node->GetTag());
        out << ',';
        newline(level + 1);
        out << "\"attributes\"" << colon << '{';
        DBAttribute* a = node->GetFirstAttribute();
        if (!database.IsNull(a)) {
            for (bool first = true; !database.IsNull(a); a = a->GetNext(), first = false) {
                if (!first)
                    out << ',';
                newline(level + 2);
                text(a->GetName());
                out << colon;
                text(a->GetValue());
            }
            newline(level + 1);
        }
        out << "},";
        newline(level + 1);
        out << "\"children\"" << colon << '[';
        DBNode* child = node->GetFirstChild();
        if (database.IsNull(child)) {
            out << "]";
            newline(level);
            out << '}';
            return nullptr;
        }
        return child;
    };

    struct Frame {
        DBNode* next; // the next child to write
        int level;    // the level of the node's object
        bool wroteChild;
    };
    std::vector<Frame> frames;
    if (DBNode* child = open(database.db().GetRoot(), 0))
        frames.push_back({child, 0, false});
    while (!frames.empty()) {
        Frame& top = frames.back();
        int level = top.level;
        if (DBNode* node = top.next) {
            top.next = database.IsNull(node->GetNextSibling()) ? nullptr : node->GetNextSibling();
            if (top.wroteChild)
                out << ',';
            top.wroteChild = true;
            newline(level + 2);
            if (DBNode* child = open(node, level + 2))
                frames.push_back({child, level + 2, false});
            continue;
        }
        newline(level + 1);
        out << ']';
        newline(level);
        out << '}';
        frames.pop_back();
    }
    out << '\n';
}

} // namespace tool
