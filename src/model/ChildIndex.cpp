#include "model/ChildIndex.h"

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

ChildIndex::Key ChildIndex::KeyOf(CDBNode* child) {
    const char* id = child->IdValue();
    return Key{child->Tag(), std::string_view(id)};
}

ChildIndex::ChildIndex(CDBNode* parent) {
    for (DBNode* c = parent->GetFirstChild(); c != NULL_NODE; c = c->GetNextSibling()) {
        CDBNode* child = static_cast<CDBNode*>(c);
        map_.emplace(KeyOf(child), child);
    }
}

CDBNode* ChildIndex::Find(NameId tag, std::string_view id) const {
    auto it = map_.find(Key{tag, id});
    return it == map_.end() ? nullptr : it->second;
}

void ChildIndex::AddLast(CDBNode* child) {
    map_.emplace(KeyOf(child), child);
}

void ChildIndex::RemoveLast(CDBNode* child) {
    auto it = map_.find(KeyOf(child));
    if (it != map_.end() && it->second == child)
        map_.erase(it);
}

bool ChildIndex::IsEntry(CDBNode* child) const {
    auto it = map_.find(KeyOf(child));
    return it != map_.end() && it->second == child;
}
