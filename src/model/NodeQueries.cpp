// What a node answers about itself and the nodes around it: its path, its
// attribute values, and its children and following nodes by tag and "id".

#include <cstring>
#include <memory>
#include <string_view>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/NameTable.h"
#include "model/NodeExtra.h"
#include "model/Walk.h"

using targetdb::AttrRecord;
using targetdb::ChildIndex;
using targetdb::IsRealNode;
using targetdb::NameId;
using targetdb::NameTable;
using targetdb::NodeExtra;
using targetdb::PackedText;
namespace names = targetdb::names;
namespace walk = targetdb::walk;

namespace {

inline bool IsEmpty(const char* s) {
    return s == nullptr || *s == '\0';
}
constexpr std::size_t kIndexThreshold = 32;

// The tag and "id" a search asks for, a null or empty text matching any.
struct Wanted {
    NameId tag = names::kNone; // any tag
    const char* id = nullptr;
    bool anyId = true;
    // False when no node of `names`'s tree can match: the tag was never
    // interned there.
    bool Set(const NameTable& names, const char* tagText, const char* idText) {
        if (!IsEmpty(tagText)) {
            tag = names.Find(tagText);
            if (tag == names::kNone)
                return false;
        }
        id = idText;
        anyId = IsEmpty(idText);
        return true;
    }
    bool Matches(CDBNode* n) const {
        return (tag == names::kNone || n->Tag() == tag) &&
               (anyId || std::strcmp(n->IdValue(), id) == 0);
    }
    walk::Next Visit(CDBNode* n) const {
        return Matches(n) ? walk::Next::kStop : walk::Next::kChildren;
    }
};

} // namespace

// The path is written into this node's buffer alone, from the end: one walk
// up the parents measures it and a second fills it in. Ancestors' buffers
// are left as they are, so a path costs memory in proportion to its own
// length however deep the node is (rebuilding every ancestor's path would
// take memory growing with the square of the depth).
const char* CDBNode::GetPath() {
    if (this == NULL_NODE)
        return "";
    std::size_t length = 0;
    for (DBNode* n = this; IsRealNode(n); n = static_cast<CDBNode*>(n)->parent) {
        auto* node = static_cast<CDBNode*>(n);
        length += 1 + std::strlen(node->TagText());
        std::size_t idLength = std::strlen(node->IdValue());
        if (idLength != 0)
            length += 1 + idLength;
    }
    std::string& buf = Extra().pathBuf;
    buf.assign(length, '\0');
    std::size_t end = length;
    for (DBNode* n = this; IsRealNode(n); n = static_cast<CDBNode*>(n)->parent) {
        auto* node = static_cast<CDBNode*>(n);
        const char* id = node->IdValue();
        std::size_t idLength = std::strlen(id);
        if (idLength != 0) {
            end -= idLength;
            std::memcpy(&buf[end], id, idLength);
            buf[--end] = ':';
        }
        const char* tag = node->TagText();
        std::size_t tagLength = std::strlen(tag);
        end -= tagLength;
        std::memcpy(&buf[end], tag, tagLength);
        buf[--end] = '/';
    }
    return buf.c_str();
}

// Read from the records: a value stays where it is when attribute objects
// are made later, so this needs none.
const char* CDBNode::GetAttributeValue(const char* name) {
    if (this == NULL_NODE || name == nullptr)
        return NULL_ATTRIBUTE->GetValue();
    NameId id = Names().Find(name);
    AttrRecord* r = id == names::kNone ? nullptr : FindRecord(id);
    return r ? r->value.c_str() : NULL_ATTRIBUTE->GetValue();
}

// Every attribute name is interned, so a name never interned names none.
DBAttribute* CDBNode::FindAttribute(const char* name) {
    if (this == NULL_NODE || name == nullptr)
        return NULL_ATTRIBUTE;
    NameId id = Names().Find(name);
    if (id == names::kNone)
        return NULL_ATTRIBUTE;
    for (DBAttribute* a = Objects(); a != NULL_ATTRIBUTE && a != nullptr;) {
        CDBAttribute* attr = static_cast<CDBAttribute*>(a);
        if (attr->Name() == id)
            return attr;
        a = attr->GetNext();
    }
    return NULL_ATTRIBUTE;
}

DBNode* CDBNode::FindChild(const char* tagText, const char* id) {
    if (this == NULL_NODE || id == nullptr || tagText == nullptr)
        return NULL_NODE;
    NameId t = Names().Find(tagText);
    if (t == names::kNone)
        return NULL_NODE; // no node anywhere has this tag
    return FindChildInterned(t, id);
}

CDBNode* CDBNode::FindChildInterned(NameId t, const char* id) {
    if (this == NULL_NODE || id == nullptr || firstChild == NULL_NODE)
        return NULL_NODE;
    // The id in the form of a stored value, so that most comparisons are of
    // twelve bytes.
    PackedText key;
    key.Assign(id);
    return FindChildInterned(t, id, key);
}

CDBNode* CDBNode::FindChildInterned(NameId t, const char* id, const PackedText& key) {
    if (this == NULL_NODE || id == nullptr || firstChild == NULL_NODE)
        return NULL_NODE;
    if (extra != nullptr) {
        NodeExtra& x = extra->lastChild != nullptr && extra->countKnown ? *extra : ChildBook();
        if (x.childCount >= kIndexThreshold)
            return FindInIndex(t, id);
        // Most lookups while building find nothing, and most of those need
        // not look at the children at all.
        std::uint64_t bits = ChildKeyBits(t, id);
        if ((x.keyBits & bits) != bits)
            return NULL_NODE;
    }
    for (DBNode* c = firstChild; IsRealNode(c);) {
        CDBNode* child = static_cast<CDBNode*>(c);
        if (child->tag == t) {
            AttrRecord* r = child->IdRecord();
            if (r != nullptr ? r->value.Equals(key) : *id == '\0')
                return child;
        }
        c = child->nextSibling;
    }
    return NULL_NODE;
}

CDBNode* CDBNode::AppendUnlessFound(CDBNode* child, const AttrRecord* idRecord) {
    if (this == NULL_NODE)
        return NULL_NODE;
    SiblingsChanged(); // raised also when the child is found, which changes nothing
    NodeExtra* x = extra;
    if (x == nullptr && firstChild == NULL_NODE) {
        firstChild = child; // no sibling to find, and a single child needs no bookkeeping
        return NULL_NODE;
    }
    // A short list whose bookkeeping is at hand: the key's bits answer the
    // lookup and are added for the child in one go.
    if (x != nullptr && x->lastChild != nullptr && x->countKnown && x->index == nullptr &&
        x->childCount < kIndexThreshold) {
        const char* id = idRecord != nullptr ? idRecord->value.c_str() : "";
        std::uint64_t bits = ChildKeyBits(child->tag, id);
        if (idRecord != nullptr && (x->keyBits & bits) == bits) {
            CDBNode* found = FindChildInterned(child->tag, id, idRecord->value);
            if (found != NULL_NODE)
                return found;
        }
        x->lastChild->nextSibling = child;
        ++x->childCount;
        x->keyBits |= bits;
        x->lastChild = child;
        return NULL_NODE;
    }
    // Many children, with the bookkeeping at hand: the index answers and
    // takes the child in one probe.
    if (x != nullptr && x->lastChild != nullptr && x->countKnown &&
        x->childCount >= kIndexThreshold && idRecord != nullptr) {
        const PackedText& key = idRecord->value;
        std::string_view id(key.c_str(), key.size());
        if (x->index == nullptr || x->indexStale) {
            x->index.reset();
            x->index = std::make_unique<ChildIndex>(this);
            x->indexStale = false;
        }
        CDBNode* found = x->index->FindOrAddLast(child, id);
        if (found != nullptr)
            return found;
        x->lastChild->nextSibling = child;
        ++x->childCount;
        x->keyBits |= ChildKeyBits(child->tag, id.data());
        x->lastChild = child;
        return NULL_NODE;
    }
    if (idRecord != nullptr) {
        CDBNode* found = FindChildInterned(child->tag, idRecord->value.c_str(), idRecord->value);
        if (found != NULL_NODE)
            return found;
    }
    AppendChild(child);
    return NULL_NODE;
}

CDBNode* CDBNode::FindInIndex(NameId t, const char* id) {
    NodeExtra& x = *extra;
    if (x.index == nullptr || x.indexStale) {
        x.index.reset();
        x.index = std::make_unique<ChildIndex>(this);
        x.indexStale = false;
    }
    CDBNode* found = x.index->Find(t, id);
    return found ? found : NULL_NODE;
}

// Document order from this node: the node, its subtree, then each following
// sibling with its subtree; the walk never rises above this node's level.
DBNode* CDBNode::FindDescendant(const char* tagText, const char* id) {
    Wanted wanted;
    if (this == NULL_NODE || !wanted.Set(Names(), tagText, id))
        return NULL_NODE;
    CDBNode* found =
        walk::Chain(this, [&wanted](CDBNode* n, std::size_t) { return wanted.Visit(n); });
    return found ? found : NULL_NODE;
}

CDBNode* CDBNode::FindFollowing(const char* tagText, const char* id, const DBNode* bound) {
    Wanted wanted;
    if (this == NULL_NODE || !wanted.Set(Names(), tagText, id))
        return NULL_NODE;
    CDBNode* found = walk::Onward(this, bound, [&wanted](CDBNode* n) { return wanted.Visit(n); });
    return found ? found : NULL_NODE;
}
