/*
 * Turns the loaded tree into other forms: counts, a list of includes, a copy for comparison, JSON
 * and a text dump. The passes over the tree go through WalkTree and differ in what their callbacks
 * do on entering and leaving a node. CollectIncludes has to run before MarkFiltered and
 * IncludedFrom, which work on its links and on the node pointers in them, so the same tree must
 * still be loaded. Snapshots hold copies of the texts instead, so CompareSnapshots can set one
 * load against another without asking the library.
 */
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
    // Turns a null answer into "", which stands for "not found" in the rest of this function.
    auto resolve = [&db](const std::string& name) {
        const char* resolved = db.ResolveFileName(name.c_str());
        return std::string(resolved ? resolved : "");
    };
    // Without a directory to start from, or with an absolute name, there is nothing to prepend and
    // no fallback to try.
    if (directory.empty() || (!href.empty() && href[0] == '/'))
        return resolve(href);
    std::string found = resolve(directory + "/" + href);
    bool bare = href.find_first_of("/\\") == std::string::npos;
    // The tool's database object implements every extension interface.
    const char* fallback = static_cast<TargetDBSettings&>(db).GetFallbackDirectory();
    // The two strings are joined without a separator, so the fallback directory has to end in one.
    // A name such as "sub/a.xml" is not bare and never gets here.
    if (found.empty() && bare && fallback != nullptr)
        found = resolve(fallback + href);
    return found;
}

} // namespace

void ForEachInDocumentOrder(Database& database, const std::function<void(DBNode*, int)>& visit) {
    WalkTree(database, database.db().GetRoot(), [&visit](DBNode* node, int depth) {
        visit(node, depth);
        return WalkNext::kChildren;
    });
}

// Asks whether the attribute exists, not what it holds, so an element with an empty href still
// counts as an include.
bool IsIncludeElement(Database& database, DBNode* node) {
    const char* tag = node->GetTag();
    return (std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0) &&
           !database.IsNull(node->FindAttribute("href"));
}

// Expects an include element. The test for a second include node matters when two includes of the
// same href stand side by side and the first loaded nothing: the hrefs match, yet the second is no
// loaded content.
DBNode* LoadedBy(Database& database, DBNode* element) {
    DBNode* next = element->GetNextSibling();
    if (database.IsNull(next) || IsIncludeElement(database, next) ||
        std::strcmp(next->GetAttributeValue("href"), element->GetAttributeValue("href")) != 0)
        return nullptr;
    return next;
}

TreeCounts CountTree(Database& database) {
    TreeCounts counts;
    WalkTree(database, database.db().GetRoot(), [&](DBNode* node, int depth) {
        // The root is at depth 0 and is left out, together with its attributes.
        if (depth > 0) {
            ++counts.elements;
            for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
                ++counts.attributes;
        }
        return WalkNext::kChildren;
    });
    return counts;
}

// Keeps a stack of the files being walked. If top.xml includes a.xml, which includes b.xml, the
// first link gets depth 0 and from top.xml; entering the node grafted from a.xml pushes a context,
// so the second link gets depth 1 and from a.xml.
std::vector<IncludeLink> CollectIncludes(Database& database, const std::string& topFile,
                                         bool expanded) {
    // The file and the include depth of the content being walked: the
    // loaded file's, and one more for each followed include around it, whose
    // grafted node opened it.
    struct Context {
        DBNode* grafted;
        std::string file;
        int depth;
    };
    std::vector<IncludeLink> links;
    // The bottom entry has no grafted node, so no visited node matches it in leave and the stack
    // never runs empty.
    std::vector<Context> contexts{{nullptr, topFile, 0}};
    DBNode* root = database.db().GetRoot();
    DBNode* nextGrafted = nullptr; // the node the include node just entered loaded
    auto enter = [&](DBNode* node, int) {
        if (node == root)
            return WalkNext::kChildren;
        if (node == nextGrafted) {
            // The last link is the include that loaded this node: its children were skipped, so
            // the walk came straight from it to this sibling and no other link was added in
            // between. With an empty target the name of the including file is kept.
            const IncludeLink& link = links.back();
            contexts.push_back({node, link.target.empty() ? contexts.back().file : link.target,
                                contexts.back().depth + 1});
            nextGrafted = nullptr;
            return WalkNext::kChildren;
        }
        if (!IsIncludeElement(database, node))
            return WalkNext::kChildren;
        const Context& here = contexts.back();
        IncludeLink link;
        link.depth = here.depth;
        link.tag = node->GetTag();
        link.href = node->GetAttributeValue("href");
        // Recorded apart from the value, so that an empty id can be told from a missing one.
        link.hasId = !database.IsNull(node->FindAttribute("id"));
        link.id = node->GetAttributeValue("id");
        link.from = here.file;
        link.element = node;
        // When includes were not followed, a next sibling with the same href is no loaded content,
        // so it is not looked for.
        DBNode* grafted = expanded ? LoadedBy(database, node) : nullptr;
        if (grafted) {
            // The file the library read is the one its records name for the
            // grafted node's element; looking the href up again could find
            // another one (a relative FTS_DIR is read from the including
            // file's folder, not from ours).
            std::vector<Place> sites = database.Sites(grafted);
            link.target = !sites.empty() ? sites.front().file
                                         : ResolveFrom(database.db(),
                                                       fs::path(here.file).parent_path().string(),
                                                       link.href);
            link.loaded = grafted;
        }
        // Added before the loaded content is walked, which keeps the links in document order and
        // lets the grafted node find its link at the back.
        links.push_back(link);
        if (!grafted)
            return WalkNext::kChildren;
        // What is below a followed include node is left out; its grafted
        // next sibling is walked as content of the file it loaded.
        nextGrafted = grafted;
        return WalkNext::kSkipChildren;
    };
    auto leave = [&](DBNode* node, int) {
        // The grafted node's subtree is done, so its following siblings belong to the including
        // file again.
        if (node == contexts.back().grafted)
            contexts.pop_back();
    };
    WalkTree(database, root, enter, leave);
    return links;
}

// Works by elimination: with a root filter set and includes followed, an include that grafted
// nothing and that no report, missing-include entry or library error names must have been refused
// by the filter. The links and the result have to come from the same load, since they are matched
// by place.
void MarkFiltered(Database& database, const LoadOptions& options, const LoadResult& result,
                  std::vector<IncludeLink>& links) {
    if (options.rootFilter.empty() || options.noIncludes)
        return;
    auto same = [](const Place& a, const Place& b) {
        return a.line == b.line && a.column == b.column && a.file == b.file;
    };
    for (IncludeLink& link : links) {
        if (link.loaded != nullptr)
            continue;
        std::vector<Place> sites = database.Sites(link.element);
        // Without a place the element cannot be matched with the reports, so nothing is concluded
        // about it.
        if (sites.empty())
            continue;
        const Place& at = sites.front();
        bool reported = false;
        for (const ParseReport& report : result.reports)
            reported = reported || same(report.include, at);
        for (const MissingInclude& missing : result.missingIncludes)
            reported = reported || same(missing.element, at);
        for (const auto& [place, text] : result.libraryErrors)
            reported = reported || same(place, at);
        if (reported)
            continue;
        // Nothing was grafted whose records could name the file, so the href is looked up again
        // from the including file's folder; the result is "" when that finds nothing.
        link.filtered =
            ResolveFrom(database.db(), fs::path(link.from).parent_path().string(), link.href);
    }
}

// Parents are stored as indices into the result. For nodes at depths 0, 1, 2, 1 the parents are 0,
// 0, 1, 0: the fourth node looks up the latest entry at depth 0, not the entry just before it.
std::vector<SnapshotEntry> TakeSnapshot(Database& database, bool asExpanded) {
    std::vector<SnapshotEntry> entries;
    std::vector<std::size_t> lastAtDepth; // the entry of the latest node at each depth
    WalkTree(database, database.db().GetRoot(), [&](DBNode* node, int depth) {
        // Loaded content is the next sibling of its include node, not a child, so skipping the
        // include node's subtree keeps that content, at the same depth.
        if (asExpanded && depth > 0 && IsIncludeElement(database, node))
            return WalkNext::kSkipChildren;
        std::size_t parent = depth == 0 ? 0 : lastAtDepth[static_cast<std::size_t>(depth) - 1];
        SnapshotEntry e{parent, depth, node->GetTag(), {}};
        for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
            e.attributes.emplace_back(a->GetName(), a->GetValue());
        entries.push_back(std::move(e));
        // Cuts off the entries of deeper levels, which belong to a subtree already finished, and
        // makes room for this node's own level.
        lastAtDepth.resize(static_cast<std::size_t>(depth) + 1);
        lastAtDepth.back() = entries.size() - 1;
        return WalkNext::kChildren;
    });
    return entries;
}

// Climbs from the node itself, so a grafted node counts as part of its own file, and the first
// match is the innermost include. The result points into `links` and is valid only while that
// vector is unchanged. The map is built anew on each call.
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
    // Collected from the node up to the root and then joined in reverse. A root tagged a with a
    // child b whose id is x gives "/a/b:x"; an empty id adds nothing to its step.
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
        // Only the root is its own parent, which is what ends the climb.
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

// Compares the entries index by index, which suffices because both lists are in document order,
// and returns at the first difference. Later differences may only follow from that one.
std::string CompareSnapshots(const std::vector<SnapshotEntry>& expected,
                             const std::vector<SnapshotEntry>& actual) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SnapshotEntry& e = expected[i];
        std::string path = SnapshotPath(expected, i);
        // The length test must come first, as the other tests index `actual`. Comparing paths also
        // covers the ids of the node and its ancestors, so a changed id is reported here and not
        // as a changed attribute.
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
        // The expected attributes were all found with their values, so what can still differ is an
        // additional attribute or the order.
        if (have != e.attributes)
            return "the attributes of " + path + " would not load as they are";
    }
    // The entries up to here match, so the first surplus one is at the index equal to the expected
    // size.
    if (actual.size() > expected.size())
        return SnapshotPath(actual, expected.size()) + " would be added";
    return {};
}

// A node at depth d has its braces at level 2d and its members at level 2d + 1; its children,
// being items of an array, start at level 2d + 2. With an indent of 4, a child of the root is
// therefore indented by 8 blanks.
void WriteJson(Database& database, std::ostream& out, int indent, bool paths) {
    const bool pretty = indent >= 0;
    Addresses addresses(database);
    const char* colon = pretty ? ": " : ":";
    auto newline = [&](int level) {
        if (pretty)
            out << '\n' << std::string(static_cast<std::size_t>(level * indent), ' ');
    };
    auto text = [&](const char* value) {
        // Quotes and escapes one string through the JSON library. The replace handler puts U+FFFD
        // for invalid UTF-8, where the default handler would throw in the middle of the output.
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
        // Without attributes no line break is written, so the object appears as {} on one line.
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
            // The object is closed here, so leave must not close it again; it repeats the test for
            // a first child to know.
            out << "]";
            newline(level);
            out << '}';
            return nullptr;
        }
        return child;
    };

    // A node's object is opened when the walk enters it and, when it has
    // children, closed when the walk leaves it; a comma comes before every
    // object but the first of its array.
    bool comma = false;
    auto enter = [&](DBNode* node, int depth) {
        int level = 2 * depth;
        if (depth > 0) {
            if (comma)
                out << ',';
            newline(level);
        }
        bool children = open(node, level) != nullptr;
        // False after an opened array, so that its first child gets no comma.
        comma = !children;
        return WalkNext::kChildren;
    };
    auto leave = [&](DBNode* node, int depth) {
        if (!database.IsNull(node->GetFirstChild())) {
            int level = 2 * depth;
            newline(level + 1);
            out << ']';
            newline(level);
            out << '}';
        }
        // Whatever object comes next in this array is not its first.
        comma = true;
    };
    WalkTree(database, database.db().GetRoot(), enter, leave);
    out << '\n';
}

void WriteDump(Database& database, std::ostream& out, bool sites) {
    ForEachInDocumentOrder(database, [&](DBNode* node, int depth) {
        // Attributes are indented four blanks more than their tag: at depth 1 the tag has 2 blanks
        // and its attributes have 6.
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
