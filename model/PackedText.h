// An owned, NUL-terminated text in 11 bytes with no alignment of its own:
// up to 10 characters in place, a longer text on the heap. It fills the room
// an attribute has left after its type code and flag, which holds most
// attribute values (numbers, addresses, access rights, ids) without an
// allocation of their own.
#ifndef TARGETDB_MODEL_PACKEDTEXT_H
#define TARGETDB_MODEL_PACKEDTEXT_H

#include <cstddef>
#include <cstring>

class PackedText {
public:
    PackedText() { SetInline("", 0); }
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
            if (!IsHeap()) {
                std::memmove(bytes_, text, len); // the text may be our own
                bytes_[len] = '\0';
                bytes_[kInline] = static_cast<char>(kInline - len);
                return;
            }
            char tmp[kInline + 1];
            std::memcpy(tmp, text, len); // the text may be our own heap copy
            FreeHeap();
            SetInline(tmp, len);
            return;
        }
        char* p = new char[len + 1];
        std::memcpy(p, text, len);
        p[len] = '\0';
        FreeHeap();
        std::memcpy(bytes_, &p, sizeof p);
        bytes_[kInline] = static_cast<char>(kHeapMark);
    }
    void Assign(const char* text) { Assign(text, std::strlen(text)); }

private:
    static constexpr std::size_t kInline = 10;
    static constexpr unsigned char kHeapMark = 0xFF;
    static_assert(sizeof(char*) <= kInline, "a heap pointer must fit in place");

    bool IsHeap() const { return static_cast<unsigned char>(bytes_[kInline]) == kHeapMark; }
    char* HeapPtr() const {
        char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    void FreeHeap() {
        if (IsHeap()) {
            delete[] HeapPtr();
            bytes_[kInline] = 0;
        }
    }
    // The last byte holds the room left, which is zero, the terminator, for a
    // text of exactly 10 characters.
    void SetInline(const char* text, std::size_t len) {
        std::memcpy(bytes_, text, len);
        bytes_[len] = '\0';
        bytes_[kInline] = static_cast<char>(kInline - len);
    }

    char bytes_[kInline + 1];
};

static_assert(sizeof(PackedText) == 11 && alignof(PackedText) == 1, "PackedText must pack");

#endif
