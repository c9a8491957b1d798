#include "model/DBNodeMgr.h"

#include "model/AttrStore.h"
#include "model/ModelPools.h"
#include "model/NameTable.h"
#include "model/NodeExtra.h"

CDBNode* NULL_NODE = nullptr;
CDBAttribute* NULL_ATTRIBUTE = nullptr;

ModelPools::ModelPools()
    : nodes(sizeof(CDBNode)), attributes(sizeof(CDBAttribute)), records(sizeof(AttrRecord)),
      extras(sizeof(NodeExtra)), unknownNode(names::Intern("UNKNOWN_NODE")),
      unknownAttribute(names::Intern("UNKNOWN_ATTRIBUTE")) {
    for (std::uint32_t n = 0; n <= kPooledCapacity; ++n)
        blocks[n].reset(new ObjectPool(AttrBlock::Bytes(n)));
}

// Defined before the node factory in this file, so made before it.
ModelPools g_pools;
DBNodeMgr g_nodeMgr;

DBNodeMgr::DBNodeMgr() {
    // The attribute sentinel first: its own constructor finds no sentinel yet
    // and leaves `next` null, which is then pointed at itself.
    CDBAttribute* attr = new CDBAttribute();
    attr->record->name = names::Intern("NULL_ATTRIBUTE");
    attr->record->value.Assign("");
    attr->next = attr;
    NULL_ATTRIBUTE = attr;

    CDBNode* node = new CDBNode();
    node->tag = names::Intern("NULL_NODE");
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
}

void* NodeExtra::operator new(std::size_t size) {
    return size == sizeof(NodeExtra) ? g_pools.extras.Allocate() : ::operator new(size);
}

void NodeExtra::operator delete(void* p) {
    g_pools.extras.Release(p);
}
