/*
 * Walks two trees side by side, keeping a stack of parent pairs, and returns a sentence about the
 * first mismatch or an empty string. At each level the helpers step over include nodes, copy the
 * attributes of both nodes into sorted lists and word the first difference between those lists. A
 * pair of nodes goes on the stack only after its tags and attributes have matched, so a popped
 * pair needs only its children compared. The two starting nodes are not compared themselves.
 */
#include "database/TreeCompare.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/CDBNode.h"

namespace targetdb {

namespace {

// Called after every move along a sibling list, so the walk never rests on an include node. The
// end of the list comes back unchanged, and the test for a real node has to precede the cast.
DBNode* SkipIncludes(DBNode* n) {
    while (IsRealNode(n) && static_cast<CDBNode*>(n)->includeRef)
        n = n->GetNextSibling();
    return n;
}

std::vector<std::pair<std::string, std::string>> Attributes(DBNode* n) {
    std::vector<std::pair<std::string, std::string>> out;
    for (DBAttribute* a = n->GetFirstAttribute(); a != NULL_ATTRIBUTE; a = a->GetNext())
        out.emplace_back(a->GetName(), a->GetValue());
    // Stable, so attributes that share a name keep their list order and are compared first with
    // first, second with second.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
}

std::string Describe(const std::vector<std::pair<std::string, std::string>>& a,
                     const std::vector<std::pair<std::string, std::string>>& b) {
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i >= b.size())
            return "attribute '" + a[i].first + "' is missing after the reload";
        if (i >= a.size())
            return "attribute '" + b[i].first + "' appears after the reload";
        // Both lists are sorted, so at the first differing name the smaller one is what the other
        // list lacks: {base, size} against {size} stops at i = 0 and reports 'base' as missing.
        if (a[i].first != b[i].first)
            return "attribute '" + std::min(a[i].first, b[i].first) +
                   (a[i].first < b[i].first ? "' is missing after the reload"
                                            : "' appears after the reload");
        if (a[i].second != b[i].second)
            return "attribute '" + a[i].first + "' reads \"" + b[i].second +
                   "\" after the reload instead of \"" + a[i].second + "\"";
    }
    return "";
}

} // namespace

std::string FirstDifference(CDBNode* a, CDBNode* b, const std::set<std::string>& changed,
                            const std::set<std::string>& removed) {
    // Pairs of parents whose children are still to compare; no recursion.
    std::vector<std::pair<DBNode*, DBNode*>> pending{{a, b}};
    while (!pending.empty()) {
        // Copied, not bound by reference, because pop_back destroys the element.
        auto [pa, pb] = pending.back();
        pending.pop_back();
        std::vector<std::pair<DBNode*, DBNode*>> children;
        DBNode* x = SkipIncludes(pa->GetFirstChild());
        DBNode* y = SkipIncludes(pb->GetFirstChild());
        while (IsRealNode(x) || IsRealNode(y)) {
            // Paths are built only when `changed` has entries. `removed` is consulted under the
            // same condition, so it has no effect beside an empty `changed`.
            if (IsRealNode(x) && !changed.empty()) {
                const std::string path = x->GetPath();
                // Removed as the node it is a copy of was.
                if (removed.count(path) != 0) {
                    // Only x moves on: the same y is then held against the next node of `a`.
                    x = SkipIncludes(x->GetNextSibling());
                    continue;
                }
                // Changed by the same edit, its id perhaps too.
                if (changed.count(path) != 0 && IsRealNode(y) &&
                    std::string(x->GetTag()) == y->GetTag()) {
                    // The pair is not added to `children`, which is what leaves its subtree out.
                    // With a different tag the ordinary checks below run instead.
                    x = SkipIncludes(x->GetNextSibling());
                    y = SkipIncludes(y->GetNextSibling());
                    continue;
                }
            }
            // The loop condition leaves at least one of the two real, so when y has run out x can
            // be asked for its path.
            if (!IsRealNode(y))
                return std::string(x->GetPath()) + ": missing after the reload";
            if (!IsRealNode(x))
                return std::string(pa->GetPath()) + ": has a node " + y->GetTag() +
                       " after the reload that the edited tree does not have";
            if (std::string(x->GetTag()) != y->GetTag())
                return std::string(x->GetPath()) + ": a node " + y->GetTag() +
                       " stands in its place after the reload";
            std::string why = Describe(Attributes(x), Attributes(y));
            if (!why.empty())
                return std::string(x->GetPath()) + ": " + why;
            children.emplace_back(x, y);
            x = SkipIncludes(x->GetNextSibling());
            y = SkipIncludes(y->GetNextSibling());
        }
        // Each level is compared before the one below it, the first child's
        // subtree before the next one's.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return "";
}

} // namespace targetdb
