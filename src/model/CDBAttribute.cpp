/*
 * Builds attributes around a record of their own or as views of a block's record; the flag set at
 * construction decides whether the destructor deletes the record. Deleting an attribute also
 * deletes those after it, so one that goes alone must be unlinked first.
 */
#include "model/CDBAttribute.h"

#include <new>

#include "model/DBNodeMgr.h"
#include "model/ModelPools.h"

namespace {

AttrRecord* NewRecord(NameId name, const char* text, std::size_t len) {
    AttrRecord* r = new AttrRecord;
    r->name = name;
    r->value.Assign(text, len);
    return r;
}

} // namespace

void* CDBAttribute::operator new(std::size_t size) {
    if (size != sizeof(CDBAttribute))
        return ::operator new(size);
    return g_pools.attributes.Allocate();
}

void CDBAttribute::operator delete(void* p) {
    g_pools.attributes.Release(p);
}

CDBAttribute::CDBAttribute()
    : CDBType(DBTYPE_ATTRIBUTE), ownsRecord(true),
      record(NewRecord(g_pools.unknownAttribute, "UNKNOWN_ATTRIBUTE", 17)), next(NULL_ATTRIBUTE) {
    static_assert(sizeof(CDBAttribute) == 32, "an attribute is meant to take 32 bytes");
}

CDBAttribute::CDBAttribute(NameId name, const char* text, std::size_t len)
    : CDBType(DBTYPE_ATTRIBUTE), ownsRecord(true), record(NewRecord(name, text, len)),
      next(NULL_ATTRIBUTE) {}

CDBAttribute::CDBAttribute(AttrRecord* viewed)
    : CDBType(DBTYPE_ATTRIBUTE), ownsRecord(false), record(viewed), next(NULL_ATTRIBUTE) {}

CDBAttribute::~CDBAttribute() {
    // Release the rest of the list one attribute at a time, not recursively.
    DBAttribute* a = next;
    next = NULL_ATTRIBUTE;
    while (a != nullptr && a != NULL_ATTRIBUTE) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        a = attr->next;
        // With its link cut, the attribute finds nothing to release in its own destructor, so the
        // calls nest only one deep.
        attr->next = NULL_ATTRIBUTE;
        delete attr;
    }
    if (ownsRecord)
        delete record;
}

void CDBAttribute::SetName(const char* text) {
    if (this == NULL_ATTRIBUTE || text == nullptr)
        return;
    // For a view this writes into the node's block, so readers of the record see the new name too.
    record->name = names::Intern(text);
}
