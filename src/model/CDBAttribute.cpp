#include "model/CDBAttribute.h"

#include <cassert>

#include "model/DBNodeMgr.h"
#include "model/NameTable.h"
#include "model/ObjectPool.h"

namespace {

ObjectPool& AttributePool() {
    static ObjectPool pool(sizeof(CDBAttribute));
    return pool;
}

const char* UnknownName() {
    static const char* name = names::Intern("UNKNOWN_ATTRIBUTE");
    return name;
}

} // namespace

void* CDBAttribute::operator new(std::size_t size) {
    if (size != sizeof(CDBAttribute))
        return ::operator new(size);
    return AttributePool().Allocate();
}

void CDBAttribute::operator delete(void* p) {
    AttributePool().Release(p);
}

CDBAttribute::CDBAttribute()
    : CDBType(DBTYPE_ATTRIBUTE), name(UnknownName()), next(NULL_ATTRIBUTE) {
    static_assert(sizeof(CDBAttribute) == 48, "an attribute is meant to take 48 bytes");
    assert(value.PointerSlotAligned());
    value.Assign("UNKNOWN_ATTRIBUTE");
}

CDBAttribute::CDBAttribute(const char* internedName, const char* text, std::size_t len)
    : CDBType(DBTYPE_ATTRIBUTE), name(internedName), next(NULL_ATTRIBUTE) {
    assert(value.PointerSlotAligned());
    value.Assign(text, len);
}

CDBAttribute::~CDBAttribute() {
    // Release the rest of the list one attribute at a time, not recursively.
    DBAttribute* a = next;
    next = NULL_ATTRIBUTE;
    while (a != nullptr && a != NULL_ATTRIBUTE) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        a = attr->next;
        attr->next = NULL_ATTRIBUTE;
        delete attr;
    }
}

void CDBAttribute::SetName(const char* text) {
    if (this == NULL_ATTRIBUTE || text == nullptr)
        return;
    name = names::Intern(text);
}
