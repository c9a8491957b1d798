// Removing nodes and attributes from the tree. A removed node takes its whole
// subtree with it; both are released at once, without recursion, by the
// node's own release of its children.

#include "database/CTargetDB.h"
#include "database/IncludeGroups.h"
#include "model/DBNodeMgr.h"

using targetdb::IncludeRun;
using targetdb::PositionOf;

bool CTargetDB::InTree(DBNode* node) {
    if (node == nullptr || node == NULL_NODE)
        return false;
    for (DBNode* n = node; n != nullptr && n != NULL_NODE; n = n->GetParent())
        if (n == root)
            return true;
    return false;
}

std::int32_t CTargetDB::RemoveNode(DBNode* node) {
    if (node == root || !InTree(node))
        return -1;
    CDBNode* n = static_cast<CDBNode*>(node);
    CDBNode* parent = static_cast<CDBNode*>(n->GetParent());
    // An include element and what it grafted go together: removing one of
    // them removes the whole run.
    IncludeRun run = targetdb::RunAround(n, provenance);
    CDBNode* first = run.include != nullptr ? run.include : n;
    CDBNode* last = run.include != nullptr ? run.last : n;
    // What a save keeping the include elements writes cannot leave out what
    // an included file holds, only what the loaded file holds itself.
    if (first->included)
        NoteNotKeepable();
    // Written at the source, the run is one element: the include element,
    // or the node itself when it is none.
    journal.Add(RemovalEntry(first, nullptr, nullptr));
    for (CDBNode* m = first; m != nullptr;) {
        CDBNode* next = m == last ? nullptr : static_cast<CDBNode*>(m->NextSibling());
        journal.NodeRemoved(m);
        parent->UnlinkChild(m);
        delete m;
        m = next;
    }
    return 0;
}

std::int32_t CTargetDB::RemoveAttribute(DBNode* node, const char* name) {
    if (name == nullptr || !InTree(node))
        return -1;
    CDBNode* owner = static_cast<CDBNode*>(node);
    DBAttribute* found = owner->FindAttribute(name);
    if (found == NULL_ATTRIBUTE)
        return -1;
    if (owner->included)
        NoteNotKeepable();
    if (owner->includeRef && !loading)
        IncludeAttributeRemoved(owner, name);
    CDBAttribute* attribute = static_cast<CDBAttribute*>(found);
    journal.Add(RemovalEntry(owner, attribute, name));
    // The attributes after it move one place up, and their sites with them.
    provenance.AttributeRemoved(owner, PositionOf(owner, attribute));
    owner->UnlinkAttribute(attribute);
    // An attribute made as a view of its node's record leaves the record in
    // the node's block, unread from now on; its value is released at once.
    attribute->SetValue("", 0);
    delete attribute;
    return 0;
}
