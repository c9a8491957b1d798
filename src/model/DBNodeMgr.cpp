#include "model/DBNodeMgr.h"

#include "model/AttrStore.h"
#include "model/NameTable.h"
#include "model/NodeExtra.h"

using targetdb::NodeExtra;
using targetdb::TreeStorage;
namespace names = targetdb::names;

CDBNode* NULL_NODE = nullptr;
CDBAttribute* NULL_ATTRIBUTE = nullptr;

namespace targetdb {
DBNodeMgr g_nodeMgr;
} // namespace targetdb

DBNodeMgr::DBNodeMgr() : sentinels_(TreeStorage::Make()) {
    // The attribute sentinel first: its own constructor finds no sentinel yet
    // and leaves `next` null, which is then pointed at itself.
    CDBAttribute* attr = new (*sentinels_) CDBAttribute();
    attr->name_ = names::kNullAttribute;
    attr->record->value.Assign("");
    attr->next = attr;
    NULL_ATTRIBUTE = attr;

    CDBNode* node = new (*sentinels_) CDBNode();
    node->tag = names::kNullNode;
    node->parent = node;
    node->firstChild = node;
    node->nextSibling = node;
    node->SetChain(NULL_ATTRIBUTE);
    NULL_NODE = node;
}

DBNodeMgr::~DBNodeMgr() {
    // The sentinels link only to themselves and to each other, which the
    // destructors skip, so each is deleted once and alone.
    if (NULL_ATTRIBUTE != nullptr)
        delete NULL_ATTRIBUTE;
    if (NULL_NODE != nullptr)
        delete NULL_NODE;
    NULL_ATTRIBUTE = nullptr;
    NULL_NODE = nullptr;
    if (sentinels_ != nullptr)
        sentinels_->Drop();
    sentinels_ = nullptr;
}

void* NodeExtra::operator new(std::size_t, TreeStorage& storage) {
    return storage.extras.Allocate();
}

void NodeExtra::operator delete(void* p, TreeStorage& storage) {
    storage.extras.Release(p);
}

void NodeExtra::operator delete(void* p) {
    if (p != nullptr)
        TreeStorage::Of(p).extras.Release(p);
}
