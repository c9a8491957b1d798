/*
 * Creates and destroys attribute objects, each of which either owns a record or views one that
 * belongs to a node's block. The object and a record it owns come from pools of the same storage,
 * which is found from the object's address.
 */
#include "model/CDBAttribute.h"

#include <new>

#include "model/DBNodeMgr.h"
#include "model/TreeStorage.h"

using targetdb::AttrRecord;
using targetdb::DBTYPE_ATTRIBUTE;
using targetdb::NameId;
using targetdb::TreeStorage;
namespace names = targetdb::names;

namespace {

// A record in the storage of the attribute at `self`, which is being made.
AttrRecord* NewRecord(const void* self, const char* text, std::size_t len) {
    // Only the address of `self` is used, because its constructor is still running.
    AttrRecord* r = new (TreeStorage::Of(self)) AttrRecord;
    r->value.Assign(text, len);
    return r;
}

} // namespace

void* CDBAttribute::operator new(std::size_t, TreeStorage& storage) {
    return storage.attributes.Allocate();
}

void CDBAttribute::operator delete(void* p, TreeStorage& storage) {
    storage.attributes.Release(p);
}

void CDBAttribute::operator delete(void* p) {
    if (p != nullptr)
        TreeStorage::Of(p).attributes.Release(p);
}

// The 17 is the length of "UNKNOWN_ATTRIBUTE" without its terminating zero.
CDBAttribute::CDBAttribute()
    : CDBType(DBTYPE_ATTRIBUTE), modified(false), contributed(false), ownsRecord(true),
      name_(names::kUnknownAttribute), record(NewRecord(this, "UNKNOWN_ATTRIBUTE", 17)),
      next(NULL_ATTRIBUTE) {
    static_assert(sizeof(CDBAttribute) == 32, "an attribute is meant to take 32 bytes");
}

CDBAttribute::CDBAttribute(NameId name, const char* text, std::size_t len)
    : CDBType(DBTYPE_ATTRIBUTE), modified(false), contributed(false), ownsRecord(true), name_(name),
      record(NewRecord(this, text, len)), next(NULL_ATTRIBUTE) {}

// The viewed record must outlive this object, whose destructor leaves it alone.
CDBAttribute::CDBAttribute(AttrRecord* viewed, NameId name)
    : CDBType(DBTYPE_ATTRIBUTE), modified(false), contributed(false), ownsRecord(false),
      name_(name), record(viewed), next(NULL_ATTRIBUTE) {}

// Deletes every attribute that follows as well, so one that is to go alone must be unlinked first.
CDBAttribute::~CDBAttribute() {
    // Release the rest of the list one attribute at a time, not recursively.
    DBAttribute* a = next;
    next = NULL_ATTRIBUTE;
    while (a != nullptr && a != NULL_ATTRIBUTE) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        a = attr->next;
        // Cut off before the delete, so the nested destructor finds an empty list and the call
        // depth stays the same for a list of any length.
        attr->next = NULL_ATTRIBUTE;
        delete attr;
    }
    if (ownsRecord)
        delete record;
}

// Does nothing for the shared null attribute or a null text.
void CDBAttribute::SetName(const char* text) {
    if (this == NULL_ATTRIBUTE || text == nullptr)
        return;
    name_ = TreeStorage::Of(this).names.Intern(text);
}
