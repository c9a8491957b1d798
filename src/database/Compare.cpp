/*
 * Compares two database trees and returns the differences as a list of changes, each with
 * addresses and, where known, source sites. Starting from the two roots taken as a pair, each pair
 * of nodes has its attributes compared first; then its children are listed, grouped by tag and id,
 * and aligned into pairs, removals and additions. An explicit stack of these steps carries the
 * walk down the trees, so changes come out depth first in document order. The lists built on the
 * way hold views into both trees, so neither tree may change while a comparison runs.
 */
#include "database/Compare.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "database/CompareAddress.h"
#include "model/Walk.h"
#include "targetdb/TargetDBChanges.h"

namespace targetdb {

namespace compare {

namespace {

// Marks an index without a partner in the match lists of the alignment; it is a separate constant
// from Provenance::kNone, which marks a missing site.
constexpr std::size_t kNone = SIZE_MAX;

// Name and value are views into the name table and the node's own record, so an Attr is valid only
// while its tree is unchanged.
struct Attr {
    std::string_view name;
    std::string_view value;
    std::uint32_t position; // in the node's list, for its site
};

// One child as the alignment sees it.
struct Entry {
    // The node stays readable after attrs has been moved out into an Action; the check of the
    // child order at the end of Align relies on that.
    CDBNode* node;
    std::string_view tag;
    std::string_view id;
    // Ignored names are already left out here, so an index into this list is not a position in the
    // node; Attr::position is.
    std::vector<Attr> attrs;          // compared attributes, in list order
    std::vector<std::uint32_t> order; // indices of attrs sorted by name
    // Taken over attrs in list order or in name order, depending on Options::order, so only hashes
    // made under the same options can be compared.
    std::uint64_t hash = 0;
};

using Key = std::pair<std::string_view, std::string_view>;
// Mixing the first hash into the second keeps keys apart that a plain exclusive or would throw
// together: with that, every key whose tag equals its id would hash to 0.
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<std::string_view>()(k.first);
        return h ^ (std::hash<std::string_view>()(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                    (h >> 2));
    }
};

// Adds one text to a running hash. The step after the loop makes the end of each text count, so
// that the pairs "ab", "c" and "a", "bc" feed different sequences into the hash.
std::uint64_t Mix(std::uint64_t h, std::string_view text) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    h ^= 0xff; // a separator no text byte of a name ends with alone
    return h * 0x100000001b3ULL;
}

// The hash and the count only rule out unequal entries cheaply. Equal hashes can still come from
// different attributes, so names and values are compared before the answer is true. Without
// `order` both lists are read through their name-sorted indices, so a=1 b=2 equals b=2 a=1.
bool SameAttributes(const Entry& a, const Entry& b, bool order) {
    if (a.hash != b.hash || a.attrs.size() != b.attrs.size())
        return false;
    for (std::size_t i = 0; i < a.attrs.size(); ++i) {
        const Attr& x = order ? a.attrs[i] : a.attrs[a.order[i]];
        const Attr& y = order ? b.attrs[i] : b.attrs[b.order[i]];
        if (x.name != y.name || x.value != y.value)
            return false;
    }
    return true;
}

// What the walk does next at one level: a matched pair to go into, or a node
// only one side has.
struct Action {
    // For kRemoved newNode is null and newAttrs empty, for kAdded oldNode is null and oldAttrs
    // empty; kPair has both nodes.
    enum Kind { kPair, kRemoved, kAdded } kind;
    CDBNode* oldNode;
    CDBNode* newNode;
    std::vector<Attr> oldAttrs;
    std::vector<Attr> newAttrs;
};

// Does one comparison: it keeps references to the sides and the options, which must outlive it,
// and gathers the changes in changes_, which Run gives away at the end. An object is therefore
// good for a single Run.
class Comparison {
public:
    Comparison(const Side& oldSide, const Side& newSide, const Options& options)
        : old_(oldSide), new_(newSide), options_(options) {}

    std::vector<Change> Run();

private:
    // One level of the walk: the actions Align made for the children of one pair, and the index of
    // the first not yet taken.
    struct Frame {
        std::vector<Action> actions;
        std::size_t next = 0;
    };

    bool Ignored(std::string_view name) const {
        for (const std::string& n : options_.ignored)
            if (n == name)
                return true;
        return false;
    }
    // An include node is left out only when includes are ignored; what it loaded follows it as
    // siblings and is still compared.
    bool Skipped(const CDBNode* node) const { return options_.ignoreIncludes && node->includeRef; }
    // The compared children of `parent`, each with its compared attributes.
    std::vector<Entry> Children(const Side& side, CDBNode* parent) const;
    // The compared attributes of `node`; `laid` are the sites of `node` that
    // belong to include elements laid over it (left out when asked).
    std::vector<Attr> Attributes(const Side& side, CDBNode* node,
                                 const std::vector<std::uint32_t>& laid) const;
    std::vector<Action> Align(CDBNode* oldParent, CDBNode* newParent);
    void CompareAttributes(const Action& pair);
    void CompareChildOrder(const Action& pair, const std::vector<Entry>& oldEntries,
                           const std::vector<Entry>& newEntries,
                           const std::vector<std::size_t>& newToOld);
    void NodeOnOneSide(const Action& action);

    SiteText NodeSite(const Side& side, const CDBNode* node) const;
    SiteText AttributeSite(const Side& side, const CDBNode* node, std::uint32_t position) const;
    Change& Add(std::int32_t kind, const CDBNode* oldNode, const CDBNode* newNode);

    const Side& old_;
    const Side& new_;
    const Options& options_;
    AddressBook oldAddresses_;
    AddressBook newAddresses_;
    std::vector<Change> changes_;
};

// Site 0 stands for the node itself. A null node or one without a recorded site gives an empty
// SiteText, so callers need no check of their own.
SiteText Comparison::NodeSite(const Side& side, const CDBNode* node) const {
    Site s;
    if (node == nullptr || !side.provenance->GetSite(node, 0, s))
        return SiteText();
    return SiteText{side.provenance->FileName(s.file), s.line, s.column};
}

// `position` counts in the node's full attribute list, ignored names included, which is why Attr
// carries it along.
SiteText Comparison::AttributeSite(const Side& side, const CDBNode* node,
                                   std::uint32_t position) const {
    std::uint32_t index = side.provenance->AttributeSite(node, position);
    Site s;
    if (index == Provenance::kNone || !side.provenance->GetSite(node, index, s))
        return SiteText();
    return SiteText{side.provenance->FileName(s.file), s.line, s.column};
}

// With `laid` holding site 1 and the attributes id and base written by site 0 and href by site 1,
// firstLaid becomes 2 and the href at position 2 is dropped. An href at position 0 followed by an
// attribute of site 0 stays, whichever site wrote its value, because it stands before firstLaid.
std::vector<Attr> Comparison::Attributes(const Side& side, CDBNode* node,
                                         const std::vector<std::uint32_t>& laid) const {
    std::vector<Attr> attrs;
    const Provenance& p = *side.provenance;
    // The "href" an include element laid over its content, which the
    // content did not have, is the include's and no part of the content.
    // Such attributes were appended after the content's own: they start
    // after the last attribute that an earlier site (the content's file)
    // wrote. The other values an include element lays over its content (an
    // instance's base, say) are the content's in the flat database too.
    std::uint32_t firstLaid = 0;
    std::uint32_t lowestLaid = Provenance::kNone;
    for (std::uint32_t s : laid)
        lowestLaid = std::min(lowestLaid, s);
    std::uint32_t position = 0;
    if (!laid.empty()) {
        // The whole list is read before anything is chosen, since the last attribute of an earlier
        // site decides where the laid ones can begin.
        for (AttrCursor a(node); !a.Done(); a.Next(), ++position) {
            std::uint32_t writer = p.AttributeSite(node, position);
            if (writer < lowestLaid)
                firstLaid = position + 1;
        }
    }
    position = 0;
    const NameTable& names = node->Names();
    // The position advances for skipped attributes too, so it keeps matching the node's own list.
    for (AttrCursor a(node); !a.Done(); a.Next(), ++position) {
        const AttrRecord& r = a.Record();
        std::string_view name = names.Text(a.Name());
        if (Ignored(name))
            continue;
        if (!laid.empty() && position >= firstLaid && name == "href") {
            std::uint32_t writer = p.AttributeSite(node, position);
            // Standing behind the content's attributes is not enough: the href must also have been
            // written by one of the laid sites.
            if (std::find(laid.begin(), laid.end(), writer) != laid.end())
                continue;
        }
        attrs.push_back(Attr{name, std::string_view(r.value.c_str(), r.value.size()), position});
    }
    return attrs;
}

std::vector<Entry> Comparison::Children(const Side& side, CDBNode* parent) const {
    std::vector<Entry> entries;
    // The sites of the include nodes just before a node: an include node is
    // followed by what it loaded, whose sites include its element's.
    std::vector<Site> includeRun;
    std::vector<std::uint32_t> laid;
    const Provenance& p = *side.provenance;
    for (DBNode* c = parent->FirstChild(); IsRealNode(c);
         c = static_cast<CDBNode*>(c)->NextSibling()) {
        CDBNode* child = static_cast<CDBNode*>(c);
        // The site is noted before the node may be skipped, because the node after it needs the
        // site to tell which attributes the include element wrote.
        if (child->includeRef) {
            Site s;
            if (p.GetSite(child, 0, s))
                includeRun.push_back(s);
            if (Skipped(child))
                continue;
        }
        laid.clear();
        if (options_.ignoreIncludes && !child->includeRef && !includeRun.empty()) {
            std::uint32_t count = p.SiteCount(child);
            // Counting starts at 1 because site 0 is the node's own. Of the others, those that
            // coincide in file, line and column with an include element of the run are the laid
            // ones.
            for (std::uint32_t i = 1; i < count; ++i) {
                Site s;
                if (!p.GetSite(child, i, s))
                    continue;
                for (const Site& inc : includeRun)
                    if (inc.file == s.file && inc.line == s.line && inc.column == s.column)
                        laid.push_back(i);
            }
        }
        // The run ends at the first node that is not an include, so only that node is checked
        // against the include sites.
        if (!child->includeRef)
            includeRun.clear();
        Entry e;
        e.node = child;
        e.tag = child->TagText();
        e.id = child->IdValue();
        e.attrs = Attributes(side, child, laid);
        e.order.resize(e.attrs.size());
        for (std::uint32_t i = 0; i < e.order.size(); ++i)
            e.order[i] = i;
        // Sorting the indices leaves attrs in list order, which the order checks and the reported
        // text need.
        std::stable_sort(e.order.begin(), e.order.end(), [&e](std::uint32_t x, std::uint32_t y) {
            return e.attrs[x].name < e.attrs[y].name;
        });
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (std::size_t i = 0; i < e.attrs.size(); ++i) {
            const Attr& a = options_.order ? e.attrs[i] : e.attrs[e.order[i]];
            h = Mix(Mix(h, a.name), a.value);
        }
        e.hash = h;
        entries.push_back(std::move(e));
    }
    return entries;
}

// At least one node must be given, as the subtree is taken from the new node or, without one, from
// the old. The reference returned points into changes_ and is lost with the next Add, so callers
// fill in one change before adding another.
Change& Comparison::Add(std::int32_t kind, const CDBNode* oldNode, const CDBNode* newNode) {
    changes_.emplace_back();
    Change& c = changes_.back();
    c.kind = kind;
    if (oldNode)
        c.oldAddress = oldAddresses_.Of(oldNode);
    if (newNode)
        c.newAddress = newAddresses_.Of(newNode);
    c.subtree = newNode ? newAddresses_.Of(AddressBook::TopSubtree(newNode))
                        : oldAddresses_.Of(AddressBook::TopSubtree(oldNode));
    return c;
}

// "name=value" pairs of a node's compared attributes but its "id", which its
// step shows; a value that is empty or holds a blank, a quote or a backslash
// is quoted.
std::string AttributeText(const std::vector<Attr>& attrs) {
    // A value a b comes out as name="a b"; inside the quotes a quote or backslash gets a backslash
    // before it, while line breaks and tabs are kept as they are.
    std::string text;
    for (const Attr& a : attrs) {
        if (a.name == "id")
            continue;
        if (!text.empty())
            text += ' ';
        text.append(a.name);
        text += '=';
        bool quote =
            a.value.empty() || a.value.find_first_of(" \t\n\r\"\\") != std::string_view::npos;
        if (!quote) {
            text.append(a.value);
            continue;
        }
        text += '"';
        for (char ch : a.value) {
            if (ch == '"' || ch == '\\')
                text += '\\';
            text += ch;
        }
        text += '"';
    }
    return text;
}

// A node that only one side has is reported once, with its attributes and the size of its subtree;
// the walk does not go below it, so its descendants give no changes of their own.
void Comparison::NodeOnOneSide(const Action& action) {
    const bool removed = action.kind == Action::kRemoved;
    CDBNode* node = removed ? action.oldNode : action.newNode;
    const Side& side = removed ? old_ : new_;
    Change& c = Add(removed ? TARGETDB_CHANGE_NODE_REMOVED : TARGETDB_CHANGE_NODE_ADDED,
                    removed ? node : nullptr, removed ? nullptr : node);
    c.name = AddressBook::Step(node);
    (removed ? c.oldValue : c.newValue) =
        AttributeText(removed ? action.oldAttrs : action.newAttrs);
    std::uint32_t count = 0;
    // Include nodes that the comparison skips are not counted, nor is anything under them, so the
    // count agrees with what would have been compared.
    walk::Subtree(node, [&](CDBNode* n, std::size_t) {
        if (Skipped(n))
            return walk::Next::kSkipChildren;
        ++count;
        return walk::Next::kChildren;
    });
    c.nodeCount = count;
    (removed ? c.oldSite : c.newSite) = NodeSite(side, node);
}

// Reports changed and removed attributes in the old list's order, then added ones in the new
// list's order, and last, when order counts, a difference in the order of the shared names.
void Comparison::CompareAttributes(const Action& pair) {
    const std::vector<Attr>& oldAttrs = pair.oldAttrs;
    const std::vector<Attr>& newAttrs = pair.newAttrs;
    auto find = [](const std::vector<Attr>& attrs, std::string_view name) -> const Attr* {
        for (const Attr& a : attrs)
            if (a.name == name)
                return &a;
        return nullptr;
    };
    // Lists are short; a long one is looked up through a map.
    std::unordered_map<std::string_view, const Attr*> newByName, oldByName;
    // Both lists count together: 16 and 16 attributes are searched directly, 16 and 17 go through
    // the maps. For a repeated name emplace keeps the first entry, the same one the direct search
    // finds, so both ways give the same result.
    const bool mapped = oldAttrs.size() + newAttrs.size() > 32;
    if (mapped) {
        for (const Attr& a : newAttrs)
            newByName.emplace(a.name, &a);
        for (const Attr& a : oldAttrs)
            oldByName.emplace(a.name, &a);
    }
    auto inNew = [&](std::string_view name) -> const Attr* {
        if (!mapped)
            return find(newAttrs, name);
        auto it = newByName.find(name);
        return it == newByName.end() ? nullptr : it->second;
    };
    auto inOld = [&](std::string_view name) -> const Attr* {
        if (!mapped)
            return find(oldAttrs, name);
        auto it = oldByName.find(name);
        return it == oldByName.end() ? nullptr : it->second;
    };
    for (const Attr& a : oldAttrs) {
        const Attr* b = inNew(a.name);
        if (b != nullptr && b->value == a.value)
            continue;
        Change& c = Add(b ? TARGETDB_CHANGE_ATTRIBUTE_CHANGED : TARGETDB_CHANGE_ATTRIBUTE_REMOVED,
                        pair.oldNode, pair.newNode);
        c.name = std::string(a.name);
        c.oldValue = std::string(a.value);
        c.oldSite = AttributeSite(old_, pair.oldNode, a.position);
        if (b) {
            c.newValue = std::string(b->value);
            c.newSite = AttributeSite(new_, pair.newNode, b->position);
        } else {
            // The new side has no such attribute, so the change points at the node that lacks it.
            // Added attributes do the same with the old node below.
            c.newSite = NodeSite(new_, pair.newNode);
        }
    }
    for (const Attr& b : newAttrs) {
        if (inOld(b.name) != nullptr)
            continue;
        Change& c = Add(TARGETDB_CHANGE_ATTRIBUTE_ADDED, pair.oldNode, pair.newNode);
        c.name = std::string(b.name);
        c.newValue = std::string(b.value);
        c.oldSite = NodeSite(old_, pair.oldNode);
        c.newSite = AttributeSite(new_, pair.newNode, b.position);
    }
    if (!options_.order)
        return;
    // The names both sides have, each in its side's order.
    std::string oldOrder, newOrder;
    // Only shared names take part, so an addition or removal alone is no change of order: a b c
    // against a c gives "a c" twice, while a b c against c a d gives "a c" and "c a" and is
    // reported.
    for (const Attr& a : oldAttrs)
        if (inNew(a.name) != nullptr)
            oldOrder.append(oldOrder.empty() ? "" : " ").append(a.name);
    for (const Attr& b : newAttrs)
        if (inOld(b.name) != nullptr)
            newOrder.append(newOrder.empty() ? "" : " ").append(b.name);
    if (oldOrder == newOrder)
        return;
    Change& c = Add(TARGETDB_CHANGE_ATTRIBUTE_ORDER, pair.oldNode, pair.newNode);
    c.oldValue = oldOrder;
    c.newValue = newOrder;
    c.oldSite = NodeSite(old_, pair.oldNode);
    c.newSite = NodeSite(new_, pair.newNode);
}

// Reports at most one change for a parent: the first child, in the new order, whose rank differs.
// Old A B C against new B A C gives newToOld 1, 0, 2, so B is reported as moved from 2 to 1.
// Unmatched children have no rank, so old X A B against new A B reports nothing here.
void Comparison::CompareChildOrder(const Action& pair, const std::vector<Entry>& oldEntries,
                                   const std::vector<Entry>& newEntries,
                                   const std::vector<std::size_t>& newToOld) {
    // The rank of each matched old child among the matched ones, in old order.
    std::vector<std::size_t> rank(oldEntries.size(), kNone);
    std::vector<std::size_t> matchedOld;
    for (std::size_t j = 0; j < newToOld.size(); ++j)
        if (newToOld[j] != kNone)
            matchedOld.push_back(newToOld[j]);
    std::vector<std::size_t> sorted = matchedOld;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t r = 0; r < sorted.size(); ++r)
        rank[sorted[r]] = r;
    std::size_t newRank = 0;
    for (std::size_t j = 0; j < newToOld.size(); ++j) {
        if (newToOld[j] == kNone)
            continue;
        std::size_t oldRank = rank[newToOld[j]];
        if (oldRank != newRank) {
            Change& c = Add(TARGETDB_CHANGE_CHILD_ORDER, pair.oldNode, pair.newNode);
            c.name = AddressBook::Step(newEntries[j].node);
            // Ranks count from 0 in the code and from 1 in the report, and only among the matched
            // children.
            c.oldValue = std::to_string(oldRank + 1);
            c.newValue = std::to_string(newRank + 1);
            c.oldSite = NodeSite(old_, oldEntries[newToOld[j]].node);
            c.newSite = NodeSite(new_, newEntries[j].node);
            return;
        }
        ++newRank;
    }
}

// Pairs the children of two matched nodes and lists what the walk does with them. Only children
// with the same tag and id can be paired, so a child whose id changed appears as one removed and
// one added.
std::vector<Action> Comparison::Align(CDBNode* oldParent, CDBNode* newParent) {
    std::vector<Entry> a = Children(old_, oldParent);
    std::vector<Entry> b = Children(new_, newParent);
    std::vector<std::size_t> oldToNew(a.size(), kNone), newToOld(b.size(), kNone);

    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> oldGroups, newGroups;
    for (std::size_t i = 0; i < a.size(); ++i)
        oldGroups[Key(a[i].tag, a[i].id)].push_back(i);
    for (std::size_t j = 0; j < b.size(); ++j)
        newGroups[Key(b[j].tag, b[j].id)].push_back(j);
    std::vector<std::size_t> match;
    // The order in which the map yields its groups does not matter: each child is in exactly one
    // group, and the groups write to separate indices.
    for (const auto& group : oldGroups) {
        const std::vector<std::size_t>& olds = group.second;
        auto found = newGroups.find(group.first);
        if (found == newGroups.end())
            continue;
        const std::vector<std::size_t>& news = found->second;
        // A tag and id found once on each side make a pair whatever the attributes are; their
        // differences are reported by CompareAttributes.
        if (olds.size() == 1 && news.size() == 1) {
            oldToNew[olds[0]] = news[0];
            newToOld[news[0]] = olds[0];
            continue;
        }
        AlignSequences(
            olds.size(), news.size(),
            [&](std::size_t i, std::size_t j) {
                return SameAttributes(a[olds[i]], b[news[j]], options_.order);
            },
            match);
        // Between two aligned pairs, the unaligned ones of both sides are
        // paired in order; the rest of the longer side stays unmatched.
        std::vector<bool> newTaken(news.size(), false);
        for (std::size_t i = 0; i < olds.size(); ++i)
            if (match[i] != kNone)
                newTaken[match[i]] = true;
        std::size_t i = 0, j = 0;
        // Each round handles one gap between aligned pairs. With 3 old and 4 new children and old
        // 1 aligned to new 2, the first gap pairs old 0 with new 0 and leaves new 1 alone; the
        // next starts at old 2 and new 3 and pairs those. This needs aligned pairs that rise on
        // both sides, so that the next aligned child of one side belongs to the next of the other.
        while (i < olds.size() || j < news.size()) {
            std::size_t iEnd = i, jEnd = j;
            while (iEnd < olds.size() && match[iEnd] == kNone)
                ++iEnd;
            while (jEnd < news.size() && !newTaken[jEnd])
                ++jEnd;
            for (std::size_t n = 0; n < iEnd - i && n < jEnd - j; ++n)
                match[i + n] = j + n;
            if (iEnd == olds.size() || jEnd == news.size())
                break;
            i = iEnd + 1;
            j = jEnd + 1;
        }
        for (std::size_t k = 0; k < olds.size(); ++k)
            if (match[k] != kNone) {
                oldToNew[olds[k]] = news[match[k]];
                newToOld[news[match[k]]] = olds[k];
            }
    }

    // In document order: the new side's children in their order, each node
    // only the old side has given where it stood, before what was added in
    // its place.
    std::vector<Action> actions;
    actions.reserve(std::max(a.size(), b.size()));
    std::size_t next = 0; // the next old child not yet passed
    // Takes the old children without a partner up to the next one that has a partner, so a removal
    // comes before an addition in the same place: old A X B against new A Y B gives pair A, X
    // removed, Y added, pair B.
    auto removeUnmatched = [&] {
        while (next < a.size() && oldToNew[next] == kNone) {
            actions.push_back(
                Action{Action::kRemoved, a[next].node, nullptr, std::move(a[next].attrs), {}});
            ++next;
        }
    };
    for (std::size_t j = 0; j < b.size(); ++j) {
        removeUnmatched();
        std::size_t i = newToOld[j];
        if (i == kNone) {
            actions.push_back(
                Action{Action::kAdded, nullptr, b[j].node, {}, std::move(b[j].attrs)});
            continue;
        }
        // A partner further on moves `next` past it, and the unmatched children in between are
        // reported at once. Old A X B against new B A gives X removed, pair B, pair A: when A's
        // turn comes its index 0 is already below `next`, so only the pair is added and nothing is
        // reported twice.
        if (i >= next) {
            // Passed over: matched ones go with their new partners.
            for (; next < i; ++next)
                if (oldToNew[next] == kNone)
                    actions.push_back(Action{
                        Action::kRemoved, a[next].node, nullptr, std::move(a[next].attrs), {}});
            next = i + 1;
        }
        actions.push_back(Action{Action::kPair, a[i].node, b[j].node, std::move(a[i].attrs),
                                 std::move(b[j].attrs)});
    }
    for (; next < a.size(); ++next)
        if (oldToNew[next] == kNone)
            actions.push_back(
                Action{Action::kRemoved, a[next].node, nullptr, std::move(a[next].attrs), {}});
    // Runs after the attributes were moved into the actions, which is fine as it reads only the
    // nodes. Its change lands before those of the children, since they are walked only after Align
    // returns.
    if (options_.order) {
        Action parents{Action::kPair, oldParent, newParent, {}, {}};
        CompareChildOrder(parents, a, b, newToOld);
    }
    return actions;
}

std::vector<Change> Comparison::Run() {
    std::vector<Frame> stack;
    // The roots are a pair by definition: their tags and ids are not compared, and their attribute
    // lists are left empty.
    Action top{Action::kPair, old_.root, new_.root, {}, {}};
    CompareAttributes(top);
    stack.push_back(Frame{Align(old_.root, new_.root), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.actions.size()) {
            stack.pop_back();
            continue;
        }
        // The action is moved out and `next` advanced before anything is pushed, because growing
        // the stack may move the frames in memory.
        Action action = std::move(frame.actions[frame.next++]);
        if (action.kind != Action::kPair) {
            NodeOnOneSide(action);
            continue;
        }
        CompareAttributes(action);
        std::vector<Action> below = Align(action.oldNode, action.newNode);
        if (!below.empty())
            stack.push_back(Frame{std::move(below), 0}); // `frame` is not used after this
    }
    // The list is a member, so without the move it would be copied.
    return std::move(changes_);
}

} // namespace

std::vector<Change> Run(const Side& oldSide, const Side& newSide, const Options& options) {
    return Comparison(oldSide, newSide, options).Run();
}

} // namespace compare

} // namespace targetdb
