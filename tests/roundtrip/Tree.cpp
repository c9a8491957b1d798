/*
 * Turns live database nodes into plain value trees, folds repeated ids in such a tree, and reports
 * the first place where two trees differ. Snapshot and MergeAsALoadDoes recurse into children,
 * while FirstDifference and NodeCount walk with a work list of pointers into their arguments.
 * Order matters in the comparison: attributes and children are matched by position.
 */
#include "Tree.h"

#include <cstring>

namespace roundtrip {

namespace {

// The pointer aims into the tree's own attribute list and is good only until that list changes.
// Null means no "id", which differs from an empty one.
const std::string* IdOf(const Tree& t) {
    for (const auto& a : t.attributes)
        if (a.first == "id")
            return &a.second;
    return nullptr;
}

// Tag "pin" with id "A1" gives "/pin:A1"; without an id it gives "/pin", and with an empty one
// "/pin:".
std::string Step(const Tree& t) {
    const std::string* id = IdOf(t);
    return "/" + t.tag + (id ? ":" + *id : "");
}

std::string Attributes(const Tree& t) {
    std::string text;
    for (const auto& [name, value] : t.attributes)
        text += " " + name + "=\"" + value + "\"";
    return text;
}

// Merges `from` into `into` as a repeated element merges into its node.
void MergeInto(Tree& into, Tree&& from) {
    // Merging b=3, c=4 into a=1, b=2 gives a=1, b=3, c=4: a known name keeps its position.
    for (auto& [name, value] : from.attributes) {
        bool found = false;
        for (auto& a : into.attributes)
            if (a.first == name) {
                a.second = std::move(value);
                found = true;
                break;
            }
        if (!found)
            into.attributes.emplace_back(std::move(name), std::move(value));
    }
    // Duplicates among the joined children stay for now; MergeAsALoadDoes folds them when it
    // descends into the merged node.
    for (Tree& c : from.children)
        into.children.push_back(std::move(c));
}

} // namespace

bool IsIncludeNode(TargetDB* db, DBNode* node) {
    const char* tag = node->GetTag();
    return (std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0) &&
           node->FindAttribute("href") != db->GetNullAttribute();
}

Tree Snapshot(TargetDB* db, DBNode* node, bool includeNodes) {
    Tree t;
    t.tag = node->GetTag();
    for (DBAttribute* a = node->GetFirstAttribute(); a != db->GetNullAttribute(); a = a->GetNext())
        t.attributes.emplace_back(a->GetName(), a->GetValue());
    // Leaving out an include node drops its whole subtree. The starting node itself is not tested.
    for (DBNode* c = node->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
        if (includeNodes || !IsIncludeNode(db, c))
            t.children.push_back(Snapshot(db, c, includeNodes));
    return t;
}

void MergeAsALoadDoes(Tree& tree) {
    std::vector<Tree> children = std::move(tree.children);
    tree.children.clear();
    for (Tree& c : children) {
        const std::string* id = IdOf(c);
        Tree* into = nullptr;
        // The rule depends on order: a child without an id is kept as its own entry, yet a later
        // one with id="" can merge into it.
        if (id != nullptr)
            for (Tree& earlier : tree.children) {
                const std::string* earlierId = IdOf(earlier);
                if (earlier.tag == c.tag && (earlierId ? *earlierId : std::string()) == *id) {
                    into = &earlier;
                    break;
                }
            }
        if (into != nullptr)
            MergeInto(*into, std::move(c));
        else
            tree.children.push_back(std::move(c));
    }
    // Descending only after the siblings are merged lets children that came from different
    // siblings be matched with each other.
    for (Tree& c : tree.children)
        MergeAsALoadDoes(c);
}

std::string FirstDifference(const Tree& expected, const Tree& actual) {
    struct Pair {
        const Tree* expected;
        const Tree* actual;
        std::string path;
    };
    std::vector<Pair> work{{&expected, &actual, ""}};
    while (!work.empty()) {
        Pair p = work.back();
        work.pop_back();
        std::string path = p.path + Step(*p.expected);
        if (p.expected->tag != p.actual->tag)
            return path + ": the tag reads " + p.actual->tag;
        if (p.expected->attributes != p.actual->attributes)
            return path + ": the attributes read" + Attributes(*p.actual) + " instead of" +
                   Attributes(*p.expected);
        // Steps are compared before counts, so with a, b, c expected and a, c found, the report is
        // that child 2 is "/c" instead of "/b".
        const auto& e = p.expected->children;
        const auto& a = p.actual->children;
        for (std::size_t i = 0; i < e.size() && i < a.size(); ++i)
            if (Step(e[i]) != Step(a[i]))
                return path + ": child " + std::to_string(i + 1) + " is " + Step(a[i]) +
                       " instead of " + Step(e[i]);
        if (e.size() != a.size())
            return path + ": " + std::to_string(a.size()) + " children instead of " +
                   std::to_string(e.size()) +
                   (a.size() > e.size() ? ", the first extra one " + Step(a[e.size()])
                                        : ", the first missing one " + Step(e[a.size()]));
        // Pushing in reverse makes the first child the next one popped, so differences are met in
        // document order.
        for (std::size_t i = e.size(); i-- > 0;)
            work.push_back({&e[i], &a[i], path});
    }
    return {};
}

std::size_t NodeCount(const Tree& tree) {
    std::size_t count = 0;
    std::vector<const Tree*> work{&tree};
    while (!work.empty()) {
        const Tree* t = work.back();
        work.pop_back();
        ++count;
        for (const Tree& c : t->children)
            work.push_back(&c);
    }
    return count;
}

} // namespace roundtrip
