/*
 * Walks the loaded tree for the rows' checks: the tags of a node's direct children are joined into
 * one string, so a single comparison covers their number, names and order.
 */
#include "HostileRow.h"

namespace hostile {

bool IsNull(TargetDB* db, DBNode* n) {
    return n == db->GetNullNode();
}

DBNode* DocElement(TargetDB* db) {
    return db->GetRoot()->GetFirstChild();
}

std::vector<std::string> ChildTags(TargetDB* db, DBNode* parent) {
    std::vector<std::string> tags;
    // The list ends at the database's own null node, which IsNull recognises by address.
    for (DBNode* n = parent->GetFirstChild(); !IsNull(db, n); n = n->GetNextSibling())
        tags.push_back(n->GetTag());
    return tags;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& t : v)
        s += (s.empty() ? "" : ",") + t;
    return s;
}

void ExpectChildTags(TargetDB* db, DBNode* parent, const std::string& tags, Checks& c) {
    std::string got = Join(ChildTags(db, parent));
    c.That(got == tags, "children of <" + std::string(parent->GetTag()) + "> are [" + got +
                            "], expected [" + tags + "]");
}

} // namespace hostile
