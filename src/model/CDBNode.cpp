#include "model/CDBNode.h"

#include <cstring>
#include <new>

#include "model/DBNodeMgr.h"
#include "model/NameTable.h"
#include "model/NodeExtra.h"
#include "model/Walk.h"

using targetdb::AttrAppender;
using targetdb::AttrBlock;
using targetdb::AttrCursor;
using targetdb::AttrRecord;
using targetdb::IsRealNode;
using targetdb::NameId;
using targetdb::NodeExtra;
using targetdb::TreeStorage;
namespace names = targetdb::names;
namespace walk = targetdb::walk;

namespace {

inline bool IsRealAttribute(const DBAttribute* a) {
    return a != nullptr && a != NULL_ATTRIBUTE;
}

} // namespace

void CDBNode::operator delete(void* p) {
    if (p != nullptr)
        TreeStorage::Of(p).nodes.Release(p);
}

static_assert(sizeof(CDBNode) == 64, "a node is meant to take 64 bytes");

// Takes the following siblings along as well as the children, so a node that is to go alone must
// be unlinked from its parent first.
CDBNode::~CDBNode() {
    ReleaseAttributes();
    ReleaseChain();
    delete extra;
}

void CDBNode::ReleaseAttributes() {
    if (HasBlock())
        AttrBlock::Free(Block());
    else if (IsRealAttribute(Chain()))
        delete static_cast<CDBAttribute*>(Chain());
    // The block behind the objects goes after them: they read nothing of
    // their records on the way.
    if (extra != nullptr && extra->recordBlock != nullptr) {
        AttrBlock::Free(extra->recordBlock);
        extra->recordBlock = nullptr;
    }
    SetChain(NULL_ATTRIBUTE);
}

DBAttribute* CDBNode::Objects() {
    if (!HasBlock())
        return Chain();
    // From here on the objects are the list, and the bookkeeping keeps the
    // block they view; it is made first, so that nothing is left half done
    // when it cannot be.
    AttrBlock* b = Block();
    NodeExtra& x = Extra();
    CDBAttribute* head = NULL_ATTRIBUTE;
    AttrRecord* r = b->Records();
    const NameId* names = Storage().nameLists.Names(b->names);
    for (std::uint32_t i = b->count; i-- > 0;) {
        CDBAttribute* a = new (Storage()) CDBAttribute(&r[i], names[i]);
        a->SetNext(head);
        head = a;
    }
    x.recordBlock = b;
    SetChain(head);
    return head;
}

void CDBNode::MarkContributed(AttrRecord* record) {
    if (this == NULL_NODE)
        return;
    // The flag lives on the attribute object and not in the record, so the objects have to be made
    // even if nobody has asked for them yet.
    for (DBAttribute* a = Objects(); IsRealAttribute(a); a = a->GetNext()) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        if (attr->Record() == record) {
            attr->contributed = true;
            return;
        }
    }
}

AttrRecord* CDBNode::FindRecord(NameId name) {
    for (AttrCursor c(this); !c.Done(); c.Next())
        if (c.Name() == name)
            return &c.Record();
    return nullptr;
}

NameId CDBNode::NameOf(const AttrRecord* record) {
    for (AttrCursor c(this); !c.Done(); c.Next())
        if (&c.Record() == record)
            return c.Name();
    return names::kNone;
}

// A node without an "id" and one with an empty "id" both give "", and so have the same key under
// their parent.
const char* CDBNode::IdValue() {
    AttrRecord* r = IdRecord();
    return r ? r->value.c_str() : "";
}

// The parent whose child lookup must hear of it when this node gains an
// attribute called `addedName`: only a first "id" changes the node's key.
CDBNode* CDBNode::ParentIndexFor(NameId addedName) {
    if (addedName != names::kId || !IsRealNode(parent))
        return nullptr;
    CDBNode* p = static_cast<CDBNode*>(parent);
    if (p->extra == nullptr || FindRecord(addedName) != nullptr)
        return nullptr;
    return p;
}

void CDBNode::SetRecordValue(AttrRecord* record, const char* value, std::size_t len) {
    if (this == NULL_NODE || record == nullptr)
        return;
    CDBNode* p = nullptr;
    if (IsRealNode(parent) && FindRecord(names::kId) == record)
        p = static_cast<CDBNode*>(parent);
    if (p)
        p->ChildKeyWillChange(this);
    record->value.Assign(value, len);
    if (p)
        p->ChildKeyChanged(this);
}

namespace targetdb {

AttrRecord* AttrAppender::Append(NameId name, const char* value, std::size_t len) {
    CDBNode* n = node_;
    if (n == NULL_NODE)
        return nullptr;
    CDBNode* p = n->ParentIndexFor(name);
    if (p)
        p->ChildKeyWillChange(n);
    AttrRecord* record;
    AttrBlock* b = n->HasBlock() ? n->Block() : nullptr;
    if (b != nullptr && b->count < b->capacity) {
        record = ::new (&b->Records()[b->count]) AttrRecord;
        b->names = n->Storage().nameLists.Extend(b->names, b->count, name);
        record->value.Assign(value, len);
        ++b->count;
    } else {
        if (tail_ == nullptr) {
            for (DBAttribute* a = n->Objects(); IsRealAttribute(a); a = a->GetNext())
                tail_ = static_cast<CDBAttribute*>(a);
        }
        CDBAttribute* attr = new (n->Storage()) CDBAttribute(name, value, len);
        if (tail_ != nullptr)
            tail_->SetNext(attr);
        else
            n->SetChain(attr); // Objects() above made the objects the list
        tail_ = attr;
        record = attr->Record();
    }
    if (p)
        p->ChildKeyChanged(n);
    return record;
}

AttrCursor::AttrCursor(CDBNode* node) {
    if (node->HasBlock()) {
        record_ = node->Block()->Records();
        begin_ = record_;
        end_ = record_ + node->Block()->count;
        names_ = node->Storage().nameLists.Names(node->Block()->names);
    } else {
        object_ = node->Chain();
        if (object_ == nullptr)
            object_ = NULL_ATTRIBUTE;
    }
}

bool AttrCursor::IsEnd(DBAttribute* a) {
    return !IsRealAttribute(a);
}

} // namespace targetdb

// Deletes the following siblings and the children with their subtrees, each
// node once everything below it is gone. The walk reads a node's links before
// the node is deleted, and needs no memory however deep or wide the tree.
void CDBNode::ReleaseChain() {
    if (this == NULL_NODE)
        return;
    DBNode* children = firstChild;
    DBNode* siblings = nextSibling;
    firstChild = NULL_NODE;
    nextSibling = NULL_NODE;
    auto enter = [](CDBNode*, std::size_t) { return walk::Next::kChildren; };
    auto release = [](CDBNode* n, std::size_t) {
        // Its children are gone and the walk has its sibling: its own
        // destructor has nothing more to release.
        n->firstChild = NULL_NODE;
        n->nextSibling = NULL_NODE;
        delete n;
    };
    if (IsRealNode(children))
        walk::Chain(static_cast<CDBNode*>(children), enter, release);
    if (IsRealNode(siblings))
        walk::Chain(static_cast<CDBNode*>(siblings), enter, release);
}

NodeExtra& CDBNode::Extra() {
    if (extra == nullptr)
        extra = new (Storage()) NodeExtra();
    return *extra;
}

// A stale index stays allocated but is treated as absent.
bool CDBNode::HasChildIndex() const {
    return extra != nullptr && extra->index != nullptr && !extra->indexStale;
}

void CDBNode::ChildListChanged() {
    SiblingsChanged();
    if (extra == nullptr)
        return;
    extra->lastChild = nullptr;
    extra->countKnown = false;
    extra->indexStale = true;
}

void CDBNode::ChildKeyWillChange(CDBNode* child) {
    SiblingsChanged();
    if (!HasChildIndex())
        return;
    if (child->nextSibling == NULL_NODE)
        extra->index->RemoveLast(child);
    else if (extra->index->IsEntry(child))
        extra->indexStale = true;
}

// Turns a key into one or two bits of a 64-bit mask. If the low six bits of the final hash give 5
// and the next six give 9, the result is 32 + 512 = 544; if both give the same number, one bit is
// set. A key whose bits are not all in the parent's mask belongs to no child, while a full match
// proves nothing.
std::uint64_t CDBNode::ChildKeyBits(NameId tag, const char* id) {
    std::uint32_t h = 2166136261u ^ tag;
    for (const char* p = id; *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    return (std::uint64_t(1) << (h & 63)) | (std::uint64_t(1) << ((h >> 6) & 63));
}

void CDBNode::ChildKeyChanged(CDBNode* child) {
    // The new key's bits are added and the old ones stay, since another child may share them. The
    // mask can thus hold too many bits but not too few.
    if (extra != nullptr && extra->countKnown)
        extra->keyBits |= ChildKeyBits(child->tag, child->IdValue());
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
    SetInternedTag(Storage().names.Intern(text));
}

// Setting the tag the node already has returns early, which spares the parent's index needless
// work.
void CDBNode::SetLinkedTag(NameId interned) {
    if (this == NULL_NODE || interned == tag)
        return;
    CDBNode* p = IsRealNode(parent) ? static_cast<CDBNode*>(parent) : nullptr;
    if (p)
        p->ChildKeyWillChange(this);
    tag = interned;
    if (p)
        p->ChildKeyChanged(this);
}

// Replaces the link without deleting the old children. A null is ignored; the list is emptied by
// passing NULL_NODE.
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
    // The parent's notes cover this link: its last child may no longer be the last, and the count
    // may be wrong.
    if (IsRealNode(parent))
        static_cast<CDBNode*>(parent)->ChildListChanged();
}

void CDBNode::SetFirstAttribute(DBAttribute* attribute) {
    if (this == NULL_NODE || attribute == nullptr)
        return;
    CDBNode* p = IsRealNode(parent) ? static_cast<CDBNode*>(parent) : nullptr;
    if (p)
        p->ChildKeyWillChange(this);
    Objects(); // the records' views, if not made yet, become the list being replaced
    SetChain(attribute);
    if (p)
        p->ChildKeyChanged(this);
}

// Makes sure the last child and the child count are known, walking the
// child list once when they are not.
NodeExtra& CDBNode::ChildBook() {
    NodeExtra& x = Extra();
    // A node without children keeps a null last child, so this runs again on each call, at no cost
    // as there is nothing to walk.
    if (x.lastChild == nullptr || !x.countKnown) {
        std::size_t count = 0;
        CDBNode* last = nullptr;
        std::uint64_t bits = 0;
        for (DBNode* c = firstChild; IsRealNode(c); c = static_cast<CDBNode*>(c)->nextSibling) {
            last = static_cast<CDBNode*>(c);
            bits |= ChildKeyBits(last->tag, last->IdValue());
            ++count;
        }
        x.lastChild = last;
        x.childCount = count;
        x.keyBits = bits;
        x.countKnown = true;
    }
    return x;
}

void CDBNode::AppendChild(DBNode* child) {
    if (this == NULL_NODE || !IsRealNode(child) || child == this)
        return;
    SiblingsChanged();
    CDBNode* head = static_cast<CDBNode*>(child);
    // One new child, the way a tree is built: the first needs no
    // bookkeeping, a later one is added to what is known already.
    if (head->nextSibling == NULL_NODE) {
        NodeExtra* x = extra;
        if (x == nullptr && firstChild == NULL_NODE) {
            firstChild = head;
            return;
        }
        if (x != nullptr && x->lastChild != nullptr && x->countKnown && x->index == nullptr) {
            x->lastChild->nextSibling = head;
            ++x->childCount;
            x->keyBits |= ChildKeyBits(head->tag, head->IdValue());
            x->lastChild = head;
            return;
        }
    }
    AppendChain(head);
}

void CDBNode::AppendChain(CDBNode* head) {
    if (firstChild == NULL_NODE && extra == nullptr && head->nextSibling == NULL_NODE) {
        firstChild = head; // a single child needs no bookkeeping
        return;
    }
    // The existing children must be counted before the new ones are linked in, or the loop below
    // would count the new ones twice.
    NodeExtra& x =
        extra != nullptr && extra->lastChild != nullptr && extra->countKnown ? *extra : ChildBook();
    if (x.lastChild == nullptr)
        firstChild = head;
    else
        x.lastChild->nextSibling = head;
    bool indexed = HasChildIndex();
    CDBNode* n = head;
    // The head may bring following siblings; each is counted and indexed, and the last one becomes
    // the new last child.
    for (;;) {
        ++x.childCount;
        x.keyBits |= ChildKeyBits(n->tag, n->IdValue());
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
    CDBNode* p = nullptr;
    for (DBAttribute* a = attribute; IsRealAttribute(a) && p == nullptr; a = a->GetNext())
        p = ParentIndexFor(static_cast<CDBAttribute*>(a)->Name());
    if (p)
        p->ChildKeyWillChange(this);
    DBAttribute* head = Objects();
    if (!IsRealAttribute(head)) {
        SetChain(attribute);
    } else {
        CDBAttribute* last = static_cast<CDBAttribute*>(head);
        while (IsRealAttribute(last->GetNext()))
            last = static_cast<CDBAttribute*>(last->GetNext());
        last->SetNext(attribute);
    }
    if (p)
        p->ChildKeyChanged(this);
}

// Takes the child out of the list without deleting it. Finding the one before it means walking
// from the first child, so the cost grows with its position; a node that is not a child of this
// one is left alone.
void CDBNode::UnlinkChild(CDBNode* child) {
    if (this == NULL_NODE || !IsRealNode(child) || child->parent != this)
        return;
    if (firstChild == child) {
        firstChild = child->nextSibling;
    } else {
        CDBNode* before = static_cast<CDBNode*>(firstChild);
        while (IsRealNode(before) && before->nextSibling != child)
            before = static_cast<CDBNode*>(before->nextSibling);
        if (!IsRealNode(before))
            return;
        before->nextSibling = child->nextSibling;
    }
    // Deleting a node also deletes its following siblings, so this link must be cleared before a
    // caller deletes the child.
    child->nextSibling = NULL_NODE;
    child->parent = NULL_NODE;
    ChildListChanged();
}

// The attribute objects are the list once they exist (records that have
// none are not read again), so the object is taken out of that list.
void CDBNode::UnlinkAttribute(CDBAttribute* attribute) {
    if (this == NULL_NODE || !IsRealAttribute(attribute))
        return;
    CDBAttribute* before = nullptr;
    DBAttribute* a = Objects();
    while (IsRealAttribute(a) && a != attribute) {
        before = static_cast<CDBAttribute*>(a);
        a = before->GetNext();
    }
    if (a != attribute)
        return;
    // The node's key changes when its "id" goes.
    CDBNode* p = nullptr;
    if (IsRealNode(parent) && attribute->Name() == names::kId &&
        FindRecord(names::kId) == attribute->Record())
        p = static_cast<CDBNode*>(parent);
    if (p)
        p->ChildKeyWillChange(this);
    DBAttribute* next = attribute->GetNext();
    if (before != nullptr)
        before->SetNext(next);
    else
        SetChain(next);
    attribute->SetNext(NULL_ATTRIBUTE);
    if (p)
        p->ChildKeyChanged(this);
}

namespace {

// Offset of the type code's object from the interface a caller holds, the
// same for nodes and attributes, or -1 when the two layouts differ.
std::ptrdiff_t TypeOffsetOfHandle() {
    // Measured once, on the two shared placeholder objects, because the distance between base
    // classes is the same for every object of a class.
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

} // namespace

namespace targetdb {

// The handle must be null or point to the DBNode or DBAttribute part of a live object: it arrives
// without a type, and the type code is read at a fixed distance from it.
bool HandleHasType(const void* handle, std::uint32_t code) {
    std::ptrdiff_t offset = TypeOffsetOfHandle();
    // Without a common offset no handle can be read safely: none is taken.
    if (handle == nullptr || offset < 0)
        return false;
    const char* base = static_cast<const char*>(handle);
    return reinterpret_cast<const CDBType*>(base + offset)->GetType() == code;
}

} // namespace targetdb
