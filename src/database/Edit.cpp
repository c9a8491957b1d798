// Editing the tree: adding a child with a tag and "id", and setting an
// attribute. What an edit creates or changes is marked modified, which the
// save keeping include elements uses to find edited included content. What
// an edit writes has no site; the edit journal keeps the sites it replaced.

#include <cstring>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"

using targetdb::PositionOf;
using targetdb::Provenance;
using targetdb::TreeStorage;
namespace names = targetdb::names;

DBNode* CTargetDB::AddNode(DBNode* parent, const char* tag, const char* id) {
    if (parent == nullptr || parent == NULL_NODE || tag == nullptr || id == nullptr)
        return NULL_NODE;
    CDBNode* owner = static_cast<CDBNode*>(parent);
    // An element written inside an include element loads beside it, not
    // below it: nothing can be added there.
    if (owner->includeRef)
        return NULL_NODE;
    DBNode* found = owner->FindChild(tag, id);
    if (found != NULL_NODE)
        return found;
    // Made where the parent's tree keeps its nodes.
    TreeStorage& storage = owner->Storage();
    CDBNode* node = DBNodeMgr::CreateNode(storage);
    owner->AppendChild(node);
    node->SetTag(tag);
    node->SetParent(owner);
    node->modified = !loading;
    CDBAttribute* attr = new (storage) CDBAttribute(names::kId, id, std::strlen(id));
    attr->modified = !loading;
    node->AppendAttribute(attr);
    provenance.SetAttributeSite(node, 0, Provenance::kNone);
    if (!loading)
        journal.Add(NodeAddedEntry(node));
    return node;
}

DBAttribute* CTargetDB::SetAttribute(DBNode* node, const char* name, const char* value) {
    if (node == nullptr || node == NULL_NODE || name == nullptr || value == nullptr)
        return NULL_ATTRIBUTE;
    CDBNode* owner = static_cast<CDBNode*>(node);
    DBAttribute* found = owner->FindAttribute(name);
    if (found != NULL_ATTRIBUTE) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(found);
        journal.Add(ValueEntry(owner, attr, name));
        const bool sameValue = std::strcmp(attr->GetValue(), value) == 0;
        owner->SetAttributeValue(attr, value, std::strlen(value));
        owner->modified = true;
        attr->modified = true;
        provenance.SetAttributeSite(owner, PositionOf(owner, attr), Provenance::kNone);
        if (owner->includeRef && !loading)
            IncludeNodeEdited(owner, name, value, false, sameValue);
        return attr;
    }
    journal.Add(ValueEntry(owner, nullptr, name));
    TreeStorage& storage = owner->Storage();
    CDBAttribute* attr =
        new (storage) CDBAttribute(storage.names.Intern(name), value, std::strlen(value));
    attr->modified = !loading;
    owner->AppendAttribute(attr);
    owner->modified = true;
    provenance.SetAttributeSite(owner, PositionOf(owner, attr), Provenance::kNone);
    if (owner->includeRef && !loading)
        IncludeNodeEdited(owner, name, value, true, false);
    return attr;
}
