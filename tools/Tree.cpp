#include "Tree.h"

#include "Address.h"
#include "Output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tool {

namespace fs = std::filesystem;

namespace {

// The full name `href` stands for when read from a file in `directory`, as
// the library resolves it while it parses that file, without entering the
// directory: a name with a directory part is read from there; a bare name
// too, when the file is there, and otherwise from the library's fallback
// directory.
std::string ResolveFrom(TargetDB& db, const std::string& directory, const std::string& href) {
    auto resolve = [&db](const std::string& name) {
        const char* resolved = db.ResolveFileName(name.c_str());
        return std::string(resolved ? resolved : "");
    };
    if (directory.empty() || (!href.empty() && href[0] == '/'))
        return resolve(href);
    std::string found = resolve(directory + "/" + href);
    bool bare = href.find_first_of("/\\") == std::string::npos;
    // The tool's database object implements every extension interface.
    const char* fallback = static_cast<TargetDBSettings&>(db).GetFallbackDirectory();
    if (found.empty() && bare && fallback != nullptr)
        found = resolve(fallback + href);
    return found;
}

} // namespace

void ForEachInDocumentOrder(Database& database, const std::function<void(DBNode*, int)>& visit) {
    struct Frame {
        DBNode* next; // the next child to visit
        int depth;
    };
    DBNode* root = database.db().GetRoot();
    visit(root, 0);
    std::vector<Frame> frames{{root->GetFirstChild(), 1}};
    while (!frames.empty()) {
        Frame& top = frames.back();
        DBNode* node = top.next;
        if (database.IsNull(node)) {
            frames.pop_back();
            continue;
        }
        top.next = node->GetNextSibling();
        int depth = top.depth;
        visit(node, depth);
        frames.push_back({node->GetFirstChild(), depth + 1});
    }
}

bool IsIncludeElement(Database& database, DBNode* node) {
    const char* tag = node->GetTag();
    return (std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0) &&
           !database.IsNull(node->FindAttribute("href"));
}

DBNode* LoadedBy(Database& database, DBNode* element) {
    DBNode* next = element->GetNextSibling();
    if (database.IsNull(next) || IsIncludeElement(database, next) ||
        std::strcmp(next->GetAttributeValue("href"), element->GetAttributeValue("href")) != 0)
        return nullptr;
    return next;
}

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
        if (IsIncludeElement(database, node)) {
            IncludeLink link;
            link.depth = depth;
            link.tag = node->GetTag();
            link.href = node->GetAttributeValue("href");
            link.hasId = !database.IsNull(node->FindAttribute("id"));
            link.id = node->GetAttributeValue("id");
            link.from = file;
            link.element = node;
            DBNode* grafted = expanded ? LoadedBy(database, node) : nullptr;
            if (grafted) {
                link.target =
                    ResolveFrom(database.db(), fs::path(file).parent_path().string(), link.href);
                link.loaded = grafted;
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

std::vector<SnapshotEntry> TakeSnapshot(Database& database) {
    std::vector<SnapshotEntry> entries;
    std::vector<std::size_t> lastAtDepth; // the entry of the latest node at each depth
    ForEachInDocumentOrder(database, [&](DBNode* node, int depth) {
        std::size_t parent = depth == 0 ? 0 : lastAtDepth[static_cast<std::size_t>(depth) - 1];
        SnapshotEntry e{parent, depth, node->GetTag(), {}};
        for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
            e.attributes.emplace_back(a->GetName(), a->GetValue());
        entries.push_back(std::move(e));
        lastAtDepth.resize(static_cast<std::size_t>(depth) + 1);
        lastAtDepth.back() = entries.size() - 1;
    });
    return entries;
}

const IncludeLink* IncludedFrom(Database& database, const std::vector<IncludeLink>& links,
                                DBNode* node) {
    std::unordered_map<DBNode*, const IncludeLink*> byLoaded;
    for (const IncludeLink& link : links)
        if (link.loaded)
            byLoaded.emplace(link.loaded, &link);
    for (DBNode* n = node; !database.IsNull(n); n = n->GetParent()) {
        auto found = byLoaded.find(n);
        if (found != byLoaded.end())
            return found->second;
    }
    return nullptr;
}

namespace {

// The path of a snapshot entry, written as the library writes paths.
std::string SnapshotPath(const std::vector<SnapshotEntry>& entries, std::size_t index) {
    std::vector<std::string> steps;
    for (;;) {
        const SnapshotEntry& e = entries[index];
        std::string step = "/" + e.tag;
        for (const auto& [name, value] : e.attributes)
            if (name == "id") {
                if (!value.empty())
                    step += ":" + value;
                break;
            }
        steps.push_back(step);
        if (e.parent == index)
            break;
        index = e.parent;
    }
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        path += *it;
    return path;
}

} // namespace

std::string CompareSnapshots(const std::vector<SnapshotEntry>& expected,
                             const std::vector<SnapshotEntry>& actual) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SnapshotEntry& e = expected[i];
        std::string path = SnapshotPath(expected, i);
        if (i >= actual.size() || actual[i].depth != e.depth || actual[i].tag != e.tag ||
            SnapshotPath(actual, i) != path)
            return path + " would not load as it is";
        const auto& have = actual[i].attributes;
        for (const auto& [name, value] : e.attributes) {
            auto found = std::find_if(have.begin(), have.end(), [&wanted = name](const auto& a) {
                return a.first == wanted;
            });
            if (found == have.end())
                return "attribute '" + name + "' of " + path + " would be lost";
            if (found->second != value)
                return "attribute '" + name + "' of " + path + " would read '" + found->second +
                       "' instead of '" + value + "'";
        }
        if (have != e.attributes)
            return "the attributes of " + path + " would not load as they are";
    }
    if (actual.size() > expected.size())
        return SnapshotPath(actual, expected.size()) + " would be added";
    return {};
}

void WriteJson(Database& database, std::ostream& out, int indent, bool paths) {
    const bool pretty = indent >= 0;
    Addresses addresses(database);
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
        if (paths) {
            out << "\"path\"" << colon;
            text(addresses.Of(node).c_str());
            out << ',';
            newline(level + 1);
        }
        out << "\"source\"" << colon;
        std::vector<Place> sites = database.Sites(node);
        if (sites.empty())
            out << "null";
        else
            text(ToString(sites.front()).c_str());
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

void WriteDump(Database& database, std::ostream& out, bool sites) {
    ForEachInDocumentOrder(database, [&](DBNode* node, int depth) {
        std::size_t indent = 2 * static_cast<std::size_t>(depth);
        out << std::string(indent, ' ') << "Tag: " << Shown(out, node->GetTag());
        if (sites) {
            std::vector<Place> found = database.Sites(node);
            if (!found.empty())
                out << '\t' << Shown(out, ToString(found.front()));
        }
        out << '\n';
        for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
            out << std::string(indent + 4, ' ') << Shown(out, a->GetName()) << " = "
                << Shown(out, a->GetValue()) << '\n';
    });
}

} // namespace tool
