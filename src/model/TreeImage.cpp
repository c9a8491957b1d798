#include "model/TreeImage.h"

#include <utility>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

namespace {

constexpr std::uint32_t kModified = 1, kSaveRoot = 2, kIncluded = 4, kIncludeRef = 8;

bool IsRealNode(const DBNode* n) {
    return n != nullptr && n != NULL_NODE;
}

std::uint32_t CountChain(DBNode* first) {
    std::uint32_t count = 0;
    for (DBNode* n = first; IsRealNode(n); n = n->GetNextSibling())
        ++count;
    return count;
}

} // namespace

void TreeImage::Capture(CDBNode* first) {
    nodes_.clear();
    attributes_.clear();
    values_.clear();
    topCount_ = CountChain(first);
    // Document order with an explicit stack of the siblings still to visit.
    std::vector<DBNode*> pending;
    DBNode* n = first;
    while (IsRealNode(n) || !pending.empty()) {
        if (!IsRealNode(n)) {
            n = pending.back();
            pending.pop_back();
            continue;
        }
        CDBNode* node = static_cast<CDBNode*>(n);
        Node record{node->Tag(),
                    (node->modified ? kModified : 0) | (node->saveRoot ? kSaveRoot : 0) |
                        (node->included ? kIncluded : 0) | (node->includeRef ? kIncludeRef : 0),
                    0, CountChain(node->GetFirstChild())};
        for (AttrCursor a(node); !a.Done(); a.Next()) {
            const AttrRecord& r = a.Record();
            const char* text = r.value.c_str();
            std::size_t length = r.value.size();
            attributes_.push_back(
                Attribute{r.name, static_cast<std::uint32_t>(length), a.Modified() ? 1u : 0u});
            values_.append(text, length);
            ++record.attributes;
        }
        nodes_.push_back(record);
        if (IsRealNode(node->GetNextSibling()))
            pending.push_back(node->GetNextSibling());
        n = node->GetFirstChild();
    }
}

CDBNode* TreeImage::Build() const {
    if (nodes_.empty())
        return nullptr;
    struct Open {
        CDBNode* parent; // null for the top chain
        CDBNode* last;   // the last child made so far
        std::uint32_t left;
    };
    std::vector<Open> open;
    open.push_back(Open{nullptr, nullptr, topCount_});
    CDBNode* first = nullptr;
    const Attribute* attribute = attributes_.data();
    const char* value = values_.data();
    for (const Node& record : nodes_) {
        while (open.back().left == 0)
            open.pop_back();
        Open& at = open.back();
        CDBNode* node = g_nodeMgr.CreateNode();
        node->SetInternedTag(record.tag);
        node->modified = (record.flags & kModified) != 0;
        node->saveRoot = (record.flags & kSaveRoot) != 0;
        node->included = (record.flags & kIncluded) != 0;
        node->includeRef = (record.flags & kIncludeRef) != 0;
        const Attribute* end = attribute + record.attributes;
        bool edited = false;
        for (const Attribute* a = attribute; a != end; ++a)
            edited = edited || a->modified != 0;
        if (!edited) {
            node->ReserveAttributes(record.attributes);
            AttrAppender append(node);
            for (; attribute != end; value += attribute->length, ++attribute)
                append.Append(attribute->name, value, attribute->length);
        } else {
            // A node with edited attributes has attribute objects of its own,
            // which carry the marks.
            CDBAttribute* head = NULL_ATTRIBUTE;
            CDBAttribute* tail = nullptr;
            for (; attribute != end; value += attribute->length, ++attribute) {
                CDBAttribute* a = new CDBAttribute(attribute->name, value, attribute->length);
                a->modified = attribute->modified != 0;
                if (tail == nullptr)
                    head = a;
                else
                    tail->SetNext(a);
                tail = a;
            }
            node->SetFirstAttribute(head);
        }
        if (at.parent == nullptr) {
            if (at.last == nullptr)
                first = node;
            else
                at.last->SetNextSibling(node);
        } else {
            if (at.last == nullptr)
                at.parent->SetFirstChild(node);
            else
                at.last->SetNextSibling(node);
            node->SetParent(at.parent);
        }
        at.last = node;
        --at.left;
        if (record.children != 0)
            open.push_back(Open{node, nullptr, record.children});
    }
    return first;
}

std::size_t TreeImage::Bytes() const {
    return nodes_.capacity() * sizeof(Node) + attributes_.capacity() * sizeof(Attribute) +
           values_.capacity();
}
