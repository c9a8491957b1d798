// An owned, NUL-terminated text in 12 bytes with no alignment of its own:
// up to 11 characters in place, a longer text elsewhere: in a text pool of
// its tree's storage when it is made for a tree (AssignPooled,
// AssignAsciiPooled: no lock, no allocator header, released into the pool
// it came from), else on the heap. It is all of an attribute record (the
// record's name is kept apart), which holds most attribute values (numbers,
// addresses, access rights, ids) without an allocation of their own.
//
// In place, bytes 0..10 hold the text and its terminator with zeros after it,
// and byte 11 the room left (zero, the terminator, for 11 characters).
// Elsewhere, byte 0 is zero, byte 1 is the heap, the pool or the shared mark
// and bytes 4..11 hold the pointer. In sanitizer builds a record puts the
// text at an offset where bytes 4..11 form an aligned word, so that the leak
// checker, which looks for pointers in aligned words only, sees the heap
// copy as reachable (model/AttrStore.h).
#ifndef TARGETDB_MODEL_PACKEDTEXT_H
#define TARGETDB_MODEL_PACKEDTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace targetdb {

class TreeStorage;

// Keeps a short loop a loop: unrolled in full, the conversion below takes
// many times the code, which the per-element path of a load cannot spare.
#if defined(__clang__)
#define TARGETDB_NO_UNROLL _Pragma("nounroll")
#elif defined(__GNUC__)
#define TARGETDB_NO_UNROLL _Pragma("GCC unroll 1")
#else
#define TARGETDB_NO_UNROLL
#endif

class PackedText {
public:
    PackedText() {
        std::memset(bytes_, 0, kInline);
        bytes_[kInline] = static_cast<char>(kInline);
    }
    ~PackedText() { FreeHeap(); }
    PackedText(const PackedText&) = delete;
    PackedText& operator=(const PackedText&) = delete;

    const char* c_str() const { return IsHeap() ? HeapPtr() : bytes_; }
    std::size_t size() const {
        return IsHeap() ? std::strlen(HeapPtr())
                        : kInline - static_cast<unsigned char>(bytes_[kInline]);
    }

    void Assign(const char* text, std::size_t len) {
        if (len <= kInline) {
            // Made aside first: the text may be our own, in place or on the heap.
            char tmp[kInline + 1] = {};
            std::memcpy(tmp, text, len);
            tmp[kInline] = static_cast<char>(kInline - len);
            FreeHeap();
            std::memcpy(bytes_, tmp, sizeof tmp);
            return;
        }
        AssignLong(text, len);
    }
    void Assign(const char* text) { Assign(text, std::strlen(text)); }
    // Assign, with a text too long for its place taken from the text pools
    // of `storage`, the storage of the tree the text belongs to, which must
    // outlive it.
    void AssignPooled(TreeStorage& storage, const char* text, std::size_t len) {
        if (len <= kInline)
            Assign(text, len);
        else
            AssignLongPooled(storage, text, len);
    }
    // Takes a NUL-terminated UTF-16 text that is plain ASCII, of any length,
    // narrowing it straight into its place or into a text of `storage`'s
    // pools; returns false, changing nothing, for a text beyond ASCII.
    bool AssignAsciiPooled(TreeStorage& storage, const char16_t* text);

    // A text of its tree's pools that copies of the tree may share: made
    // shared, it is never released on its own but goes with its storage, so
    // that any number of texts of that storage can point at it (Share).
    // Returns the shared text, or null for a text in place or on the heap.
    const char* MakeShared(TreeStorage& storage);
    // Points at `shared`, a text MakeShared returned in the storage this
    // text belongs to, releasing what was there.
    void Share(const char* shared) { SetElsewhere(const_cast<char*>(shared), kSharedMark); }

    // Takes a NUL-terminated UTF-16 text that is plain ASCII and fits in
    // place, which is what most values are, without converting it through a
    // buffer; returns false, changing nothing, for any other text.
    bool AssignShortAscii(const char16_t* text) {
        char tmp[kInline + 1] = {};
        std::size_t len = 0;
        TARGETDB_NO_UNROLL
        for (; text[len] != 0; ++len) {
            if (len == kInline || text[len] >= 0x80)
                return false;
            tmp[len] = static_cast<char>(text[len]);
        }
        tmp[kInline] = static_cast<char>(kInline - len);
        FreeHeap();
        std::memcpy(bytes_, tmp, sizeof tmp);
        return true;
    }

    // AssignShortAscii for an empty text, which leaves nothing to release
    // and needs no copy made aside: the characters are written in place,
    // two at a time (the second is read only when the first is no
    // terminator).
    bool FillShortAscii(const char16_t* text) {
        static_assert(kInline % 2 == 1, "the pairs end one short of the room");
        std::size_t len = 0;
        unsigned c;
        TARGETDB_NO_UNROLL
        for (; len < kInline - 1; len += 2) {
            c = text[len];
            if (c - 1u >= 0x7Fu) // the terminator, or beyond ASCII
                return EndFill(c, len);
            bytes_[len] = static_cast<char>(c);
            c = text[len + 1];
            if (c - 1u >= 0x7Fu)
                return EndFill(c, len + 1);
            bytes_[len + 1] = static_cast<char>(c);
        }
        c = text[len];
        if (c - 1u >= 0x7Fu)
            return EndFill(c, len);
        bytes_[len] = static_cast<char>(c);
        return EndFill(text[kInline], kInline);
    }

    // The twelve bytes of a text in place, to be copied as they are; a text
    // on the heap has no such image.
    static constexpr std::size_t kImageSize = 12;
    bool InPlace() const { return !IsHeap(); }
    void CopyImage(char* image) const { std::memcpy(image, bytes_, sizeof bytes_); }
    // Takes an image CopyImage made, in place of an empty text.
    void SetImage(const char* image) { std::memcpy(bytes_, image, sizeof bytes_); }

    // Becomes a copy of `other`.
    void CopyFrom(const PackedText& other) {
        if (other.InPlace() && InPlace()) {
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            return;
        }
        CopyElsewhere(other);
    }

    // Byte for byte the same text. Texts in place are compared as their
    // twelve bytes, which are zero after the terminator.
    bool Equals(const PackedText& other) const {
        if (!IsHeap() && !other.IsHeap())
            return std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
        return std::strcmp(c_str(), other.c_str()) == 0;
    }

    // True when a heap pointer would sit in an aligned word here.
    bool PointerSlotAligned() const {
        return reinterpret_cast<std::uintptr_t>(bytes_ + kPointerAt) % alignof(char*) == 0;
    }

private:
    static constexpr std::size_t kInline = 11;
    static constexpr std::size_t kPointerAt = 4;
    static constexpr unsigned char kHeapMark = 0xFF;
    static constexpr unsigned char kPoolMark = 0xFE;
    static constexpr unsigned char kSharedMark = 0xFD;
    static_assert(kPointerAt + sizeof(char*) <= kInline + 1, "a heap pointer must fit in place");
    static_assert(kImageSize == kInline + 1, "an image is the whole text");

    // Only the empty text starts with a zero in place, and it has zeros after.
    bool IsHeap() const { return bytes_[0] == '\0' && bytes_[1] != '\0'; }
    char* HeapPtr() const {
        char* p;
        std::memcpy(&p, bytes_ + kPointerAt, sizeof p);
        return p;
    }
    void FreeHeap() {
        if (IsHeap())
            ReleaseHeap();
    }
    // The rarer cases, out of line: a text on the heap made, copied or
    // released.
    void AssignLong(const char* text, std::size_t len);
    void AssignLongPooled(TreeStorage& storage, const char* text, std::size_t len);
    // Points at `p`, a text of the heap or of a pool (`mark`), releasing
    // what was there.
    void SetElsewhere(char* p, unsigned char mark);
    // Ends FillShortAscii at `len` characters, `c` the unit after them: the
    // text is complete when that is its terminator, else it is made empty
    // again.
    bool EndFill(unsigned c, std::size_t len) {
        if (c != 0) {
            std::memset(bytes_, 0, kInline);
            return false;
        }
        bytes_[kInline] = static_cast<char>(kInline - len);
        return true;
    }
    void CopyElsewhere(const PackedText& other);
    void ReleaseHeap();
    char bytes_[kInline + 1];
};

static_assert(sizeof(PackedText) == 12 && alignof(PackedText) == 1, "PackedText must pack");

} // namespace targetdb

#endif
