#include "model/CDBNode.h"

#include <cstring>

#include "model/ChildIndex.h"
#include "model/DBNodeMgr.h"
#include "model/NameTable.h"
#include "model/ObjectPool.h"

namespace {

ObjectPool& NodePool() {
    static ObjectPool pool(sizeof(CDBNode));
    return pool;
}

const char* UnknownTag() {
    static const char* tag = names::Intern("UNKNOWN_NODE");
    return tag;
}

inline bool IsRealNode(const DBNode* n) {
    return n != nullptr && n != NULL_NODE;
}
inline bool IsRealAttribute(const DBAttribute* a) {
    return a != nullptr && a != NULL_ATTRIBUTE;
}

} // namespace

void* CDBNode::operator new(std::size_t size) {
    if (size != sizeof(CDBNode))
        return ::operator new(size);
    return NodePool().Allocate();
}

void CDBNode::operator delete(void* p) {
    NodePool().Release(p);
}

CDBNode::CDBNode()
    : CDBType(DBTYPE_NODE), tag(UnknownTag()), parent(NULL_NODE), firstChild(NULL_NODE),
      nextSibling(NULL_NODE), firstAttribute(NULL_ATTRIBUTE) {
    static_assert(sizeof(CDBNode) == 72, "a node is meant to take 72 bytes");
}

CDBNode::~CDBNode() {
    if (IsRealAttribute(firstAttribute))
        delete static_cast<CDBAttribute*>(firstAttribute);
    firstAttribute = NULL_ATTRIBUTE;
    ReleaseChain();
    delete extra;
}

// Deletes the following siblings and the children with their subtrees.
// Nodes waiting for deletion are kept in a list threaded through their own
// sibling links, so the walk needs no stack however deep or wide the tree.
void CDBNode::ReleaseChain() {
    CDBNode* work = nullptr;
    auto take = [&work](DBNode* head) {
        if (!IsRealNode(head))
            return;
        CDBNode* first = static_cast<CDBNode*>(head);
        CDBNode* last = first;
        while (IsRealNode(last->nextSibling))
            last = static_cast<CDBNode*>(last->nextSibling);
        last->nextSibling = work;
        work = first;
    };
    if (this == NULL_NODE)
        return;
    take(nextSibling);
    take(firstChild);
    nextSibling = NULL_NODE;
    firstChild = NULL_NODE;
    while (work != nullptr) {
        CDBNode* n = work;
        work = static_cast<CDBNode*>(n->nextSibling);
        take(n->firstChild);
        n->firstChild = NULL_NODE;
        n->nextSibling = NULL_NODE;
        delete n;
    }
}

NodeExtra& CDBNode::Extra() {
    if (extra == nullptr)
        extra = new NodeExtra();
    return *extra;
}

bool CDBNode::HasChildIndex() const {
    return extra != nullptr && extra->index != nullptr && !extra->indexStale;
}

void CDBNode::ChildListChanged() {
    if (extra == nullptr)
        return;
    extra->lastChild = nullptr;
    extra->countKnown = false;
    extra->indexStale = true;
}

void CDBNode::ChildKeyWillChange(CDBNode* child) {
    if (!HasChildIndex())
        return;
    if (child->nextSibling == NULL_NODE)
        extra->index->RemoveLast(child);
    else if (extra->index->IsEntry(child))
        extra->indexStale = true;
}

void CDBNode::ChildKeyChanged(CDBNode* child) {
    if (!HasChildIndex())
        return;
    const char* id = child->IdValue();
    if (extra->index->Find(child->tag, id) == nullptr)
        extra->index->AddLast(child); // no sibling has this key: the child is the first
    else if (child->nextSibling != NULL_NODE)
        extra->indexStale = true; // an earlier or a later sibling; order unknown here
}

void CDBNode::SetTag(const char* text) {
    if (this == NULL_NODE || text == nullptr)
        return;
    SetInternedTag(names::Intern(text));
}

void CDBNode::SetInternedTag(const char* interned) {
    if (this == NULL_NODE || interned == tag)
        return;
    CDBNode* p = IsRealNode(parent) ? static_cast<CDBNode*>(parent) : nullptr;
    if (p)
        p->ChildKeyWillChange(this);
    tag = interned;
    if (p)
        p->ChildKeyChanged(this);
}

void CDBNode::SetFirstChild(DBNode* node) {
    if (this == NULL_NODE || node == nullptr)
        return;
    firstChild = node;
    ChildListChanged();
}

void CDBNode::SetNextSibling(DBNode* node) {
    if (this == NULL_NODE || node == nullptr)
        return;
    nextSibling = node;
    if (IsRealNode(parent))
        static_cast<CDBNode*>(parent)->ChildListChanged();
}

void CDBNode::SetFirstAttribute(DBAttribute* attribute) {
    if (this == NULL_NODE || attribute == nullptr)
        return;
    CDBNode* p = IsRealNode(parent) ? static_cast<CDBNode*>(parent) : nullptr;
    if (p)
        p->ChildKeyWillChange(this);
    firstAttribute = attribute;
    if (p)
        p->ChildKeyChanged(this);
}

// Makes sure the last child and the child count are known, walking the
// child list once when they are not.
NodeExtra& CDBNode::ChildBook() {
    NodeExtra& x = Extra();
    if (x.lastChild == nullptr || !x.countKnown) {
        std::size_t count = 0;
        CDBNode* last = nullptr;
        for (DBNode* c = firstChild; IsRealNode(c); c = static_cast<CDBNode*>(c)->nextSibling) {
            last = static_cast<CDBNode*>(c);
            ++count;
        }
        x.lastChild = last;
        x.childCount = count;
        x.countKnown = true;
    }
    return x;
}

void CDBNode::AppendChild(DBNode* child) {
    if (this == NULL_NODE || !IsRealNode(child) || child == this)
        return;
    CDBNode* head = static_cast<CDBNode*>(child);
    if (firstChild == NULL_NODE && extra == nullptr && head->nextSibling == NULL_NODE) {
        firstChild = head; // a single child needs no bookkeeping
        return;
    }
    NodeExtra& x = ChildBook();
    if (x.lastChild == nullptr)
        firstChild = head;
    else
        x.lastChild->nextSibling = head;
    bool indexed = HasChildIndex();
    CDBNode* n = head;
    for (;;) {
        ++x.childCount;
        if (indexed)
            x.index->AddLast(n);
        if (!IsRealNode(n->nextSibling))
            break;
        n = static_cast<CDBNode*>(n->nextSibling);
    }
    x.lastChild = n;
}

void CDBNode::AppendAttribute(DBAttribute* attribute) {
    if (this == NULL_NODE || !IsRealAttribute(attribute))
        return;
    const char* id = names::Id();
    CDBNode* p = nullptr;
    if (IsRealNode(parent) && static_cast<CDBNode*>(parent)->HasChildIndex() &&
        FindInterned(id) == nullptr) {
        for (DBAttribute* a = attribute; IsRealAttribute(a); a = a->GetNext()) {
            if (static_cast<CDBAttribute*>(a)->GetName() == id) {
                p = static_cast<CDBNode*>(parent);
                break;
            }
        }
    }
    if (p)
        p->ChildKeyWillChange(this);
    if (firstAttribute == NULL_ATTRIBUTE) {
        firstAttribute = attribute;
    } else {
        CDBAttribute* last = static_cast<CDBAttribute*>(firstAttribute);
        while (IsRealAttribute(last->GetNext()))
            last = static_cast<CDBAttribute*>(last->GetNext());
        last->SetNext(attribute);
    }
    if (p)
        p->ChildKeyChanged(this);
}

void CDBNode::SetAttributeValue(CDBAttribute* attribute, const char* value, std::size_t len) {
    if (this == NULL_NODE || !IsRealAttribute(attribute))
        return;
    CDBNode* p = nullptr;
    if (IsRealNode(parent) && attribute->GetName() == names::Id() &&
        FindInterned(names::Id()) == attribute)
        p = static_cast<CDBNode*>(parent);
    if (p)
        p->ChildKeyWillChange(this);
    attribute->SetValue(value, len);
    if (p)
        p->ChildKeyChanged(this);
}

void CDBNode::AppendAttributeAfter(CDBAttribute* tail, CDBAttribute* attribute) {
    if (this == NULL_NODE || !IsRealAttribute(attribute))
        return;
    CDBNode* p = nullptr;
    if (IsRealNode(parent) && attribute->GetName() == names::Id() &&
        static_cast<CDBNode*>(parent)->HasChildIndex() && FindInterned(names::Id()) == nullptr)
        p = static_cast<CDBNode*>(parent);
    if (p)
        p->ChildKeyWillChange(this);
    if (tail == nullptr)
        firstAttribute = attribute;
    else
        tail->SetNext(attribute);
    if (p)
        p->ChildKeyChanged(this);
}

CDBAttribute* CDBNode::LastAttribute() {
    CDBAttribute* last = nullptr;
    for (DBAttribute* a = firstAttribute; IsRealAttribute(a); a = a->GetNext())
        last = static_cast<CDBAttribute*>(a);
    return last;
}

CDBAttribute* CDBNode::FindInterned(const char* interned) {
    for (DBAttribute* a = firstAttribute; IsRealAttribute(a);) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        if (attr->GetName() == interned)
            return attr;
        a = attr->GetNext();
    }
    return nullptr;
}

const char* CDBNode::IdValue() {
    CDBAttribute* a = FindInterned(names::Id());
    return a ? a->GetValue() : "";
}

std::ptrdiff_t TypeOffsetOfHandle() {
    static const std::ptrdiff_t offset = [] {
        CDBNode* n = NULL_NODE;
        CDBAttribute* a = NULL_ATTRIBUTE;
        std::ptrdiff_t nodeOffset = reinterpret_cast<char*>(static_cast<CDBType*>(n)) -
                                    reinterpret_cast<char*>(static_cast<DBNode*>(n));
        std::ptrdiff_t attrOffset = reinterpret_cast<char*>(static_cast<CDBType*>(a)) -
                                    reinterpret_cast<char*>(static_cast<DBAttribute*>(a));
        return nodeOffset == attrOffset ? nodeOffset : std::ptrdiff_t(-1);
    }();
    return offset;
}
