// The journal's records of the tree's edits, made just before (or for a new
// node just after) each edit, while the sites it replaces are still there.

#include "database/CTargetDB.h"
#include "model/CDBAttribute.h"

using targetdb::JournalEntry;
using targetdb::PositionOf;
using targetdb::Provenance;

// Fills journal records from the tree and the provenance, changing neither. Each function returns
// its entry by value, with the kind naming the edit; fields it leaves alone keep their defaults.
// An added node needs only its pointer, while value and removal entries also take the sites and
// old values from the node as it stands.
JournalEntry CTargetDB::NodeAddedEntry(CDBNode* node) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::AddNode;
    entry.node = node;
    return entry;
}

JournalEntry CTargetDB::ValueEntry(CDBNode* node, CDBAttribute* attribute, const char* name) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::SetValue;
    entry.node = node;
    entry.sites = targetdb::SitesOf(provenance, node);
    entry.name = name;
    // Null means the node has no such attribute yet, so there is no old value or site to note.
    if (attribute != nullptr) {
        entry.existed = true;
        entry.oldValue = attribute->GetValue();
        entry.attrSite = provenance.AttributeSite(node, PositionOf(node, attribute));
    }
    return entry;
}

JournalEntry CTargetDB::RemovalEntry(CDBNode* node, CDBAttribute* attribute, const char* name) {
    JournalEntry entry;
    entry.node = node;
    entry.sites = targetdb::SitesOf(provenance, node);
    entry.path = node->GetPath();
    // A null attribute selects removal of the node itself; name is then not read.
    if (attribute == nullptr) {
        entry.kind = JournalEntry::Kind::RemoveNode;
        entry.includeNode = node->includeRef;
        entry.grafted = targetdb::IsGrafted(provenance, node);
        return entry;
    }
    entry.kind = JournalEntry::Kind::RemoveAttribute;
    entry.name = name;
    entry.existed = true;
    entry.oldValue = attribute->GetValue();
    entry.attrSite = provenance.AttributeSite(node, PositionOf(node, attribute));
    return entry;
}
