#include "model/TreeImage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Provenance.h"
#include "model/TreeStorage.h"
#include "model/Walk.h"

namespace targetdb {

namespace {

constexpr std::uint32_t kModified = 1, kSaveRoot = 2, kIncluded = 4, kIncludeRef = 8;
// The node has attributes marked as edited.
constexpr std::uint32_t kEdited = 16;
// The node has no edited attribute and every value in place: its attributes'
// names come first, then their values' images, which are its records byte
// for byte and are copied in one go.
constexpr std::uint32_t kRecordImages = 32;
// Whether the records of a block are their values' images, one after another.
constexpr bool kRecordsAreImages = sizeof(AttrRecord) == PackedText::kImageSize;
// The second of the twelve bytes of a value kept on the heap, whose bytes
// follow, and of a value that is a shared text of the captured tree's
// storage, whose address is in bytes 4..11.
constexpr unsigned char kHeapValue = 0xFF;
constexpr unsigned char kSharedValue = 0xFD;

bool IsMarked(const char* image, unsigned char mark) {
    return image[0] == '\0' && static_cast<unsigned char>(image[1]) == mark;
}

const char* SharedText(const char* image) {
    const char* p;
    std::memcpy(&p, image + 4, sizeof p);
    return p;
}
// levelsUp of a node that is the first child of the node before it.
constexpr std::uint32_t kChild = 0xFFFFFFFFu;

template <class T> T Get(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// `first` and its following siblings in document order. `visit` is given
// each node and how the walk reached it, which is all the build needs to
// link it: kChild for the first child of the node before, else how many
// levels the walk climbed from the node before to reach it as a sibling.
template <class Visit> void WalkChain(CDBNode* first, Visit visit) {
    std::size_t before = 0; // the depth of the node visited before
    walk::Chain(first, [&](CDBNode* n, std::size_t depth) {
        visit(n, depth > before ? kChild : static_cast<std::uint32_t>(before - depth));
        before = depth;
        return walk::Next::kChildren;
    });
}

std::uint32_t NodeFlags(CDBNode* n, std::uint32_t& count) {
    std::uint32_t flags = (n->modified ? kModified : 0) | (n->saveRoot ? kSaveRoot : 0) |
                          (n->included ? kIncluded : 0) | (n->includeRef ? kIncludeRef : 0);
    count = 0;
    bool inPlace = true;
    for (AttrCursor a(n); !a.Done(); a.Next()) {
        ++count;
        if (a.Modified() || a.Contributed())
            flags |= kEdited;
        inPlace = inPlace && a.Record().value.InPlace();
    }
    // More attributes than a block holds are made as objects, the way an
    // edited node's are.
    if (count > AttrBlock::kMaxRoom)
        flags |= kEdited;
    if (inPlace && (flags & kEdited) == 0)
        flags |= kRecordImages;
    return flags;
}

} // namespace

char* ImageArena::Take(std::size_t size) {
    // A copy larger than a quarter block gets a block of its own, so that
    // little room is left unused at a block's end.
    if (size > kBlockSize / 4) {
        blocks_.emplace_back(new char[size]);
        return blocks_.back().get();
    }
    if (size > left_) {
        blocks_.emplace_back(new char[kBlockSize]);
        free_ = blocks_.back().get();
        left_ = kBlockSize;
    }
    char* p = free_;
    // Node headers are read with memcpy, so the copies need no alignment.
    free_ += size;
    left_ -= size;
    return p;
}

// Measured first, so that the copy takes exactly its room and is written
// once.
void TreeImage::Capture(CDBNode* first, Provenance* sites, ImageArena* arena) {
    owned_.reset();
    bytes_ = nullptr;
    size_ = 0;
    names_ = nullptr;
    if (!IsRealNode(first))
        return;
    names_ = &first->Names();
    // A long value of the tree's text pools becomes a text its storage
    // keeps, which every copy built in that storage shares: the copy holds
    // its address, and a build neither allocates nor copies it.
    TreeStorage& storage = TreeStorage::Of(first);
    std::size_t total = 0;
    WalkChain(first, [&total, &storage](CDBNode* n, std::uint32_t) {
        std::uint32_t count;
        std::uint32_t flags = NodeFlags(n, count);
        total += sizeof(Node);
        std::size_t perAttribute = sizeof(NameId) + PackedText::kImageSize +
                                   ((flags & kEdited) ? sizeof(std::uint32_t) : 0);
        for (AttrCursor a(n); !a.Done(); a.Next()) {
            total += perAttribute;
            PackedText& value = a.Record().value;
            if (!value.InPlace() && value.MakeShared(storage) == nullptr)
                total += value.size();
        }
    });
    char* p;
    if (arena != nullptr) {
        p = arena->Take(total);
    } else {
        owned_.reset(new char[total]);
        p = owned_.get();
    }
    bytes_ = p;
    size_ = total;
    WalkChain(first, [&p, sites, &storage](CDBNode* n, std::uint32_t levelsUp) {
        std::uint32_t count;
        std::uint32_t flags = NodeFlags(n, count);
        Node header{n->Tag(), flags, count, levelsUp, sites ? sites->Keep(n) : 0};
        std::memcpy(p, &header, sizeof header);
        p += sizeof header;
        if (flags & kRecordImages) {
            for (AttrCursor a(n); !a.Done(); a.Next()) {
                NameId attrName = a.Name();
                std::memcpy(p, &attrName, sizeof attrName);
                p += sizeof attrName;
            }
            for (AttrCursor a(n); !a.Done(); a.Next()) {
                a.Record().value.CopyImage(p);
                p += PackedText::kImageSize;
            }
            return;
        }
        for (AttrCursor a(n); !a.Done(); a.Next()) {
            AttrRecord& r = a.Record();
            NameId attrName = a.Name();
            std::memcpy(p, &attrName, sizeof attrName);
            p += sizeof attrName;
            std::size_t length = 0;
            const char* shared;
            if (r.value.InPlace()) {
                r.value.CopyImage(p);
            } else if ((shared = r.value.MakeShared(storage)) != nullptr) {
                std::memset(p, 0, PackedText::kImageSize);
                p[1] = static_cast<char>(kSharedValue);
                std::memcpy(p + 4, &shared, sizeof shared);
            } else {
                length = r.value.size();
                std::memset(p, 0, PackedText::kImageSize);
                p[1] = static_cast<char>(kHeapValue);
                auto stored = static_cast<std::uint32_t>(length);
                std::memcpy(p + 4, &stored, sizeof stored);
            }
            p += PackedText::kImageSize;
            if (flags & kEdited) {
                std::uint32_t mark = (a.Modified() ? 1u : 0u) | (a.Contributed() ? 2u : 0u);
                std::memcpy(p, &mark, sizeof mark);
                p += sizeof mark;
            }
            std::memcpy(p, r.value.c_str(), length);
            p += length;
        }
    });
}

// Within one tree (an include loaded again) the numbers stay as they are,
// which the build of every kept include needs without a test per name.
CDBNode* TreeImage::Build(TreeStorage& storage, Provenance* sites) const {
    if (size_ == 0)
        return nullptr;
    if (&storage.names == names_)
        return BuildAs<false>(storage, sites);
    return BuildAs<true>(storage, sites);
}

template <bool kTranslate>
CDBNode* TreeImage::BuildAs(TreeStorage& storage, Provenance* sites) const {
    NameTable& into = storage.names;
    auto name = [&](std::uint32_t id) {
        if constexpr (kTranslate)
            return into.Intern(names_->Text(id));
        else
            return id;
    };
    NameLists& lists = storage.nameLists;
    std::vector<NameId> listNames;
    // The list of the node built before, which the next one likely repeats.
    std::uint32_t lastList = NameLists::kEmpty;
    auto listOf = [&](const NameId* names, std::uint32_t count) {
        if (lists.Length(lastList) != count ||
            std::memcmp(lists.Names(lastList), names, count * sizeof(NameId)) != 0)
            lastList = lists.Intern(names, count);
        return lastList;
    };
    const char* at = bytes_;
    const char* end = at + size_;
    CDBNode* first = nullptr;
    CDBNode* previous = nullptr; // the node made before
    while (at < end) {
        Node record = Get<Node>(at);
        CDBNode* node = DBNodeMgr::CreateNode(storage);
        node->SetInternedTag(name(record.tag));
        node->modified = (record.flags & kModified) != 0;
        node->saveRoot = (record.flags & kSaveRoot) != 0;
        node->included = (record.flags & kIncluded) != 0;
        node->includeRef = (record.flags & kIncludeRef) != 0;
        if (sites != nullptr)
            sites->Give(record.sites, node);

        // Edited attributes are objects of their own, as they were; a node
        // without them gets one block of records.
        if ((record.flags & kRecordImages) != 0) {
            AttrRecord* r = node->NewRecords(record.attributes);
            if (record.attributes != 0) {
                listNames.resize(record.attributes);
                std::memcpy(listNames.data(), at, record.attributes * sizeof(NameId));
                at += record.attributes * sizeof(NameId);
                if constexpr (kTranslate)
                    for (NameId& n : listNames)
                        n = name(n);
                node->NameRecords(listOf(listNames.data(), record.attributes));
                std::size_t bytes = std::size_t(record.attributes) * PackedText::kImageSize;
                if constexpr (kRecordsAreImages) {
                    std::memcpy(static_cast<void*>(r), at, bytes);
                } else {
                    for (std::uint32_t i = 0; i < record.attributes; ++i)
                        r[i].value.SetImage(at + i * PackedText::kImageSize);
                }
                at += bytes;
            }
        } else if ((record.flags & kEdited) == 0) {
            AttrRecord* r = node->NewRecords(record.attributes);
            listNames.resize(record.attributes);
            for (std::uint32_t i = 0; i < record.attributes; ++i) {
                listNames[i] = name(Get<std::uint32_t>(at));
                const char* image = at;
                at += PackedText::kImageSize;
                if (IsMarked(image, kSharedValue)) {
                    const char* text = SharedText(image);
                    if constexpr (kTranslate)
                        r[i].value.AssignPooled(storage, text, std::strlen(text));
                    else
                        r[i].value.Share(text);
                } else if (IsMarked(image, kHeapValue)) {
                    std::uint32_t length;
                    std::memcpy(&length, image + 4, sizeof length);
                    r[i].value.AssignPooled(storage, at, length);
                    at += length;
                } else {
                    r[i].value.SetImage(image);
                }
            }
            if (record.attributes != 0)
                node->NameRecords(listOf(listNames.data(), record.attributes));
        } else {
            CDBAttribute* head = NULL_ATTRIBUTE;
            CDBAttribute* tail = nullptr;
            for (std::uint32_t i = 0; i < record.attributes; ++i) {
                std::uint32_t attrName = name(Get<std::uint32_t>(at));
                const char* image = at;
                at += PackedText::kImageSize;
                std::uint32_t marks = Get<std::uint32_t>(at);
                CDBAttribute* made;
                if (IsMarked(image, kSharedValue)) {
                    const char* text = SharedText(image);
                    made = new (storage) CDBAttribute(attrName, text, std::strlen(text));
                } else if (IsMarked(image, kHeapValue)) {
                    std::uint32_t length;
                    std::memcpy(&length, image + 4, sizeof length);
                    made = new (storage) CDBAttribute(attrName, at, length);
                    at += length;
                } else {
                    made = new (storage) CDBAttribute(attrName, image, std::strlen(image));
                }
                made->modified = (marks & 1) != 0;
                made->contributed = (marks & 2) != 0;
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

} // namespace targetdb
