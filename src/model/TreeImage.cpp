#include "model/TreeImage.h"

#include <cstring>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Provenance.h"

namespace {

constexpr std::uint32_t kModified = 1, kSaveRoot = 2, kIncluded = 4, kIncludeRef = 8;
// levelsUp of a node that is the first child of the node before it.
constexpr std::uint32_t kChild = 0xFFFFFFFFu;

bool IsRealNode(const DBNode* n) {
    return n != nullptr && n != NULL_NODE;
}

template <class T> void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> T Get(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

// Document order through the links themselves: down to the first child, on
// to the next sibling, or up through the parents to the first that has one.
// Each node records how it was reached, which is all the build needs.
void TreeImage::Capture(CDBNode* first, Provenance* sites) {
    bytes_.clear();
    if (!IsRealNode(first))
        return;
    bytes_.reserve(256);
    DBNode* top = first->GetParent(); // the walk never climbs to it
    CDBNode* n = first;
    std::uint32_t levelsUp = 0;
    for (;;) {
        std::size_t at = bytes_.size();
        Put(bytes_, Node{n->Tag(),
                         (n->modified ? kModified : 0) | (n->saveRoot ? kSaveRoot : 0) |
                             (n->included ? kIncluded : 0) | (n->includeRef ? kIncludeRef : 0),
                         0, levelsUp, sites ? sites->Keep(n) : 0});
        std::uint32_t count = 0;
        for (AttrCursor a(n); !a.Done(); a.Next(), ++count) {
            const AttrRecord& r = a.Record();
            std::size_t length = r.value.size();
            Put(bytes_,
                Attribute{r.name, static_cast<std::uint32_t>(length), a.Modified() ? 1u : 0u});
            bytes_.append(r.value.c_str(), length);
        }
        std::memcpy(&bytes_[at + offsetof(Node, attributes)], &count, sizeof count);

        if (IsRealNode(n->GetFirstChild())) {
            n = static_cast<CDBNode*>(n->GetFirstChild());
            levelsUp = kChild;
            continue;
        }
        levelsUp = 0;
        while (!IsRealNode(n->GetNextSibling())) {
            DBNode* up = n->GetParent();
            if (up == top || !IsRealNode(up))
                return;
            n = static_cast<CDBNode*>(up);
            ++levelsUp;
        }
        n = static_cast<CDBNode*>(n->GetNextSibling());
    }
}

CDBNode* TreeImage::Build(Provenance* sites) const {
    if (bytes_.empty())
        return nullptr;
    const char* at = bytes_.data();
    const char* end = at + bytes_.size();
    CDBNode* first = nullptr;
    CDBNode* previous = nullptr; // the node made before
    while (at < end) {
        Node record = Get<Node>(at);
        CDBNode* node = g_nodeMgr.CreateNode();
        node->SetInternedTag(record.tag);
        node->modified = (record.flags & kModified) != 0;
        node->saveRoot = (record.flags & kSaveRoot) != 0;
        node->included = (record.flags & kIncluded) != 0;
        node->includeRef = (record.flags & kIncludeRef) != 0;
        if (sites != nullptr)
            sites->Give(record.sites, node);

        // Edited attributes are objects of their own, as they were; a node
        // without them gets one block of records.
        bool edited = false;
        const char* attributes = at;
        for (std::uint32_t i = 0; i < record.attributes; ++i) {
            Attribute a = Get<Attribute>(at);
            edited = edited || a.modified != 0;
            at += a.length;
        }
        at = attributes;
        if (!edited) {
            node->ReserveAttributes(record.attributes);
            AttrAppender append(node);
            for (std::uint32_t i = 0; i < record.attributes; ++i) {
                Attribute a = Get<Attribute>(at);
                append.Append(a.name, at, a.length);
                at += a.length;
            }
        } else {
            CDBAttribute* head = NULL_ATTRIBUTE;
            CDBAttribute* tail = nullptr;
            for (std::uint32_t i = 0; i < record.attributes; ++i) {
                Attribute a = Get<Attribute>(at);
                CDBAttribute* made = new CDBAttribute(a.name, at, a.length);
                made->modified = a.modified != 0;
                at += a.length;
                if (tail == nullptr)
                    head = made;
                else
                    tail->SetNext(made);
                tail = made;
            }
            node->SetFirstAttribute(head);
        }

        if (previous == nullptr) {
            first = node;
        } else if (record.levelsUp == kChild) {
            previous->SetFirstChild(node);
            node->SetParent(previous);
        } else {
            CDBNode* sibling = previous;
            for (std::uint32_t i = 0; i < record.levelsUp; ++i)
                sibling = static_cast<CDBNode*>(sibling->GetParent());
            sibling->SetNextSibling(node);
            if (IsRealNode(sibling->GetParent()))
                node->SetParent(sibling->GetParent());
        }
        previous = node;
    }
    return first;
}
