// An element node: interned tag, links to parent, first child and next
// sibling, and an attribute list. A node owns its attributes, its first child
// and its next sibling, so deleting a root releases the whole tree; the
// release walks the tree without recursion.
//
// The attributes are kept as compact records (model/AttrStore.h) until a
// caller asks for attribute objects (GetFirstAttribute, FindAttribute); the
// objects are then made once, as views of the records, and stay valid for as
// long as the node. Everything inside the library reads the records through
// AttrCursor and never makes objects.
//
// A node is made in its tree's storage (DBNodeMgr::CreateNode), and every
// object it makes for itself (attribute objects, record blocks, its
// bookkeeping) comes from there too; its tag and its attributes' names are
// numbers of that storage's name table.
#ifndef TARGETDB_MODEL_CDBNODE_H
#define TARGETDB_MODEL_CDBNODE_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>

#include "model/AttrStore.h"
#include "model/CDBAttribute.h"
#include "model/CDBType.h"
#include "model/NameTable.h"
#include "model/TreeStorage.h"
#include "targetdb/DBNode.h"

namespace targetdb {
struct NodeExtra;
class AttrCursor;
class AttrAppender;
class ChildIndex;
class Provenance;
} // namespace targetdb

class CDBNode;
extern CDBNode* NULL_NODE;
extern CDBAttribute* NULL_ATTRIBUTE;

class CDBNode : public DBNode, public CDBType {
public:
    CDBNode()
        : CDBType(targetdb::DBTYPE_NODE), tag(targetdb::names::kUnknownNode), parent(NULL_NODE),
          firstChild(NULL_NODE), nextSibling(NULL_NODE),
          attrs(reinterpret_cast<std::uintptr_t>(NULL_ATTRIBUTE)) {}
    ~CDBNode() override;

    const char* GetTag() override { return TagText(); }
    const char* GetPath() override;
    const char* GetAttributeValue(const char* name) override;
    DBNode* GetParent() override { return parent; }
    // The links, read without a virtual call.
    DBNode* Parent() const { return parent; }
    DBNode* FirstChild() const { return firstChild; }
    DBNode* NextSibling() const { return nextSibling; }
    DBNode* GetFirstChild() override { return firstChild; }
    DBNode* FindChild(const char* tag, const char* id) override;
    DBNode* GetNextSibling() override { return nextSibling; }
    DBAttribute* GetFirstAttribute() override { return Objects(); }
    DBAttribute* FindAttribute(const char* name) override;
    DBNode* FindDescendant(const char* tag, const char* id) override;
    void Print(FILE* stream, std::int32_t indent) override;

    // Writes this node and its subtree as XML, `depth` blanks before its tags
    // and `indent` more for each level below.
    virtual void WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                          bool keepIncludes);

    // The storage the node was made in, and its names.
    targetdb::TreeStorage& Storage() const { return targetdb::TreeStorage::Of(this); }
    const targetdb::NameTable& Names() const { return Storage().names; }
    const char* TagText() const { return Names().Text(tag); }

    // Building the tree.
    void SetTag(const char* text);
    void SetInternedTag(targetdb::NameId interned) {
        // A node without a parent has no lookup to tell.
        if (parent == NULL_NODE && this != NULL_NODE)
            tag = interned;
        else
            SetLinkedTag(interned);
    }
    targetdb::NameId Tag() const { return tag; }
    void SetParent(DBNode* node) { parent = node; }
    // Replace the whole child list or the sibling link; nothing is deleted.
    void SetFirstChild(DBNode* node);
    void SetNextSibling(DBNode* node);
    void SetFirstAttribute(DBAttribute* attribute);
    // Appends `child` (and the chain it heads) after the last child.
    __attribute__((hot)) void AppendChild(DBNode* child);
    // Appends `attribute` (and the chain it heads) after the last attribute.
    void AppendAttribute(DBAttribute* attribute);
    // Takes `child`, one of this node's children, out of the child list;
    // it keeps its subtree and hangs in no tree afterwards.
    void UnlinkChild(CDBNode* child);
    // Takes `attribute`, one of this node's attributes, out of the list;
    // the caller deletes it.
    void UnlinkAttribute(CDBAttribute* attribute);

    // Makes room for `count` records on a node that has no attributes yet,
    // so that an element's attributes go into one block (up to
    // AttrBlock::kMaxRoom of them; more become attribute objects).
    void ReserveAttributes(std::uint32_t count) {
        if (count != 0 && count <= targetdb::AttrBlock::kMaxRoom && HasNoAttributes() &&
            this != NULL_NODE)
            attrs =
                reinterpret_cast<std::uintptr_t>(targetdb::AttrBlock::Make(Storage(), count)) | 1;
    }
    bool HasNoAttributes() const {
        if (!HasBlock())
            return Chain() == NULL_ATTRIBUTE || Chain() == nullptr;
        return Block()->count == 0;
    }
    // `count` empty records for a node that has no attributes and no parent
    // yet, for the caller to fill in order and name through NameRecords;
    // null when there cannot be a block of that many.
    targetdb::AttrRecord* NewRecords(std::uint32_t count) {
        ReserveAttributes(count);
        if (!HasBlock() || Block()->count != 0)
            return nullptr;
        targetdb::AttrBlock* b = Block();
        targetdb::AttrRecord* r = b->Records();
        for (std::uint32_t i = 0; i < count; ++i)
            ::new (&r[i]) targetdb::AttrRecord;
        b->count = static_cast<std::uint16_t>(count);
        return r;
    }
    // Gives the records that NewRecords made the names of list `list` of
    // the storage's NameLists, one for each record.
    void NameRecords(std::uint32_t list) {
        if (HasBlock())
            Block()->names = list;
    }
    // The name of `record`, one of this node's records.
    targetdb::NameId NameOf(const targetdb::AttrRecord* record);
    // The record of the first attribute named `name`, or null.
    targetdb::AttrRecord* FindRecord(targetdb::NameId name);
    // Changes the value of one of this node's records, keeping the parent's
    // lookup of children by tag and "id" up to date.
    void SetRecordValue(targetdb::AttrRecord* record, const char* value, std::size_t len);
    // Changes the value of one of this node's attributes, the same way.
    void SetAttributeValue(CDBAttribute* attribute, const char* value, std::size_t len) {
        SetRecordValue(attribute->Record(), value, len);
    }
    // Marks the attribute that holds `record` as merged in by the loaded
    // file (CDBAttribute::contributed). The mark is carried by the attribute
    // objects, which are made for this node if they were not yet.
    void MarkContributed(targetdb::AttrRecord* record);
    // The first node after this one in document order below `bound` (see
    // walk::Onward) with the tag and "id" asked for, as FindDescendant
    // matches them; NULL_NODE when there is none.
    CDBNode* FindFollowing(const char* tag, const char* id, const DBNode* bound);
    // FindChild for an interned tag.
    CDBNode* FindChildInterned(targetdb::NameId internedTag, const char* id);
    // The same with the id also in the form of a stored value.
    __attribute__((hot)) CDBNode* FindChildInterned(targetdb::NameId internedTag, const char* id,
                                                    const targetdb::PackedText& key);
    // For `child`, a new node without parent or siblings whose "id" is
    // `idRecord` (null for none): the first child with its tag and "id", as
    // FindChildInterned finds it, or else NULL_NODE once `child` has been
    // appended (its parent link is the caller's).
    __attribute__((hot)) CDBNode* AppendUnlessFound(CDBNode* child,
                                                    const targetdb::AttrRecord* idRecord);
    // The bits of a child's key in its parent's NodeExtra::keyBits.
    __attribute__((hot)) static std::uint64_t ChildKeyBits(targetdb::NameId tag, const char* id);
    // The record of the "id" attribute, or null.
    targetdb::AttrRecord* IdRecord() {
        if (HasBlock()) {
            targetdb::AttrBlock* b = Block();
            if (b->count != 0 && Storage().nameLists.Names(b->names)[0] == targetdb::names::kId)
                return b->Records(); // where an element's own "id" usually is
        }
        return FindRecord(targetdb::names::kId);
    }
    // The value of the "id" attribute, "" when there is none.
    const char* IdValue();

    static void* operator new(std::size_t, targetdb::TreeStorage& storage) {
        return storage.nodes.Allocate();
    }
    static void operator delete(void* p, targetdb::TreeStorage& storage) {
        storage.nodes.Release(p);
    }
    static void operator delete(void* p);

    bool modified = false;
    bool saveRoot = false;
    bool included = false;
    bool includeRef = false;

private:
    friend class DBNodeMgr;
    friend class targetdb::ChildIndex;
    friend class targetdb::AttrCursor;
    friend class targetdb::AttrAppender;
    friend struct targetdb::NodeExtra;
    friend class targetdb::Provenance;

    targetdb::NodeExtra& Extra();
    // AppendChild for a chain, or for a node whose bookkeeping is not at hand.
    __attribute__((noinline)) void AppendChain(CDBNode* head);
    // FindChildInterned among many children, through their index.
    __attribute__((noinline)) CDBNode* FindInIndex(targetdb::NameId tag, const char* id);
    void SetLinkedTag(targetdb::NameId interned);
    targetdb::NodeExtra& ChildBook();
    // Before and after a change of a child's tag or "id".
    void ChildKeyWillChange(CDBNode* child);
    void ChildKeyChanged(CDBNode* child);
    // Raises the storage's stamp of sibling lists and keys (TreeStorage::changes).
    void SiblingsChanged() { ++Storage().changes; }
    // Forget the cached last child, child count and index.
    void ChildListChanged();
    bool HasChildIndex() const;
    // A node is a sentinel when it links to itself.
    bool IsSentinel() const { return nextSibling == this; }
    void ReleaseChain();
    void ReleaseAttributes();

    // The attribute list is either a block of records (the low bit set) or
    // the head of a list of attribute objects: those of a node whose
    // attributes were never records, or the views made of its records (whose
    // block its bookkeeping then keeps).
    bool HasBlock() const { return (attrs & 1) != 0; }
    targetdb::AttrBlock* Block() const {
        return reinterpret_cast<targetdb::AttrBlock*>(attrs & ~std::uintptr_t(1));
    }
    DBAttribute* Chain() const { return reinterpret_cast<DBAttribute*>(attrs); }
    void SetChain(DBAttribute* head) { attrs = reinterpret_cast<std::uintptr_t>(head); }
    // The head of the list of attribute objects, made from the records on
    // first use.
    DBAttribute* Objects();
    // The "id" record's parent notification around a change of the list.
    CDBNode* ParentIndexFor(targetdb::NameId addedName);

    targetdb::NameId tag;
    // Where the node came from: an entry of its tree's Provenance, 0 for none.
    std::uint32_t siteRef = 0;
    DBNode* parent;
    DBNode* firstChild;
    DBNode* nextSibling;
    std::uintptr_t attrs;
    targetdb::NodeExtra* extra = nullptr;
};

namespace targetdb {

// Whether `n` is a node of a tree: neither null nor the sentinel NULL_NODE.
inline bool IsRealNode(const DBNode* n) {
    return n != nullptr && n != NULL_NODE;
}

// Visits a node's attributes in list order, reading records whether or not
// attribute objects were made.
class AttrCursor {
public:
    explicit AttrCursor(CDBNode* node);
    bool Done() const { return object_ == nullptr ? record_ == end_ : IsEnd(object_); }
    AttrRecord& Record() const {
        return object_ == nullptr ? *record_ : *static_cast<CDBAttribute*>(object_)->Record();
    }
    NameId Name() const {
        return object_ == nullptr ? names_[record_ - begin_]
                                  : static_cast<CDBAttribute*>(object_)->Name();
    }
    bool Modified() const {
        return object_ != nullptr && static_cast<CDBAttribute*>(object_)->modified;
    }
    bool Contributed() const {
        return object_ != nullptr && static_cast<CDBAttribute*>(object_)->contributed;
    }
    void Next() {
        if (object_ == nullptr)
            ++record_;
        else
            object_ = object_->GetNext();
    }

private:
    static bool IsEnd(DBAttribute* a);
    AttrRecord* record_ = nullptr;
    AttrRecord* begin_ = nullptr;
    AttrRecord* end_ = nullptr;
    const NameId* names_ = nullptr;
    DBAttribute* object_ = nullptr;
};

// Appends attributes one after another to one node: into its block while
// there is room, else as attribute objects after the last one.
class AttrAppender {
public:
    explicit AttrAppender(CDBNode* node) : node_(node) {}
    // Returns the record that holds the new attribute.
    AttrRecord* Append(NameId name, const char* value, std::size_t len);
    // Appends an attribute with an empty value for the caller to set; for
    // "id" only on a node without a parent, whose key no lookup holds yet.
    AttrRecord* AppendEmpty(NameId name) {
        if (node_->HasBlock()) {
            AttrBlock* b = node_->Block();
            if (b->count < b->capacity) {
                AttrRecord* record = ::new (&b->Records()[b->count]) AttrRecord;
                b->names = node_->Storage().nameLists.Extend(b->names, b->count, name);
                ++b->count;
                return record;
            }
        }
        return Append(name, "", 0);
    }

private:
    CDBNode* node_;
    CDBAttribute* tail_ = nullptr; // the last attribute object, once known
};

// Whether `handle`, a DBNode* or a DBAttribute* as callers hold them, is an
// object with the type code `code`. A handle of either kind is read at the
// same offset, so it can be checked without knowing which it is; a null
// handle has no type code.
bool HandleHasType(const void* handle, std::uint32_t code);

} // namespace targetdb

#endif
