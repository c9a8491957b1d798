#include "database/EditJournal.h"

#include "model/CDBNode.h"

namespace targetdb {

void EditJournal::NodeRemoved(const CDBNode* node) {
    for (JournalEntry& entry : entries_) {
        // An entry's node is in the removed subtree when `node` is one of
        // its ancestors (or itself); the walk up is bounded by the depth.
        for (DBNode* n = entry.node; n != nullptr && n != NULL_NODE; n = n->GetParent())
            if (n == node) {
                entry.node = nullptr;
                break;
            }
    }
}

std::vector<Site> SitesOf(const Provenance& provenance, const CDBNode* node) {
    std::vector<Site> sites;
    const std::uint32_t count = provenance.SiteCount(node);
    sites.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        provenance.GetSite(node, i, sites[i]);
    return sites;
}

bool IsGrafted(const Provenance& provenance, CDBNode* node) {
    DBNode* parent = node->Parent();
    if (!IsRealNode(parent) || provenance.SiteCount(node) < 2)
        return false;
    DBNode* before = nullptr;
    for (DBNode* c = static_cast<CDBNode*>(parent)->FirstChild(); IsRealNode(c) && c != node;
         c = c->GetNextSibling())
        before = c;
    if (before == nullptr || !static_cast<CDBNode*>(before)->includeRef)
        return false;
    Site include, second;
    return provenance.GetSite(static_cast<CDBNode*>(before), 0, include) &&
           provenance.GetSite(node, 1, second) && SameSite(include, second);
}

} // namespace targetdb
