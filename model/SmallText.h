// An owned, NUL-terminated text of 16 bytes that keeps up to 15 characters
// in place and longer texts on the heap. Attribute values are mostly short
// (numbers, access rights, ids), so most need no allocation of their own.
#ifndef TARGETDB_MODEL_SMALLTEXT_H
#define TARGETDB_MODEL_SMALLTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class SmallText {
public:
    SmallText() { SetInline("", 0); }
    ~SmallText() { FreeHeap(); }
    SmallText(const SmallText&) = delete;
    SmallText& operator=(const SmallText&) = delete;

    const char* c_str() const { return IsHeap() ? heap_.ptr : inline_; }
    std::size_t size() const {
        return IsHeap() ? heap_.len : kInline - static_cast<unsigned char>(inline_[kInline]);
    }

    void Assign(const char* text, std::size_t len) {
        if (len <= kInline) {
            // Copy first: the text may point into our own heap buffer.
            char tmp[kInline + 1];
            std::memcpy(tmp, text, len);
            FreeHeap();
            SetInline(tmp, len);
            return;
        }
        if (IsHeap() && heap_.len >= len) {
            std::memmove(heap_.ptr, text, len);
            heap_.ptr[len] = '\0';
            heap_.len = static_cast<std::uint32_t>(len);
            return;
        }
        char* p = new char[len + 1];
        std::memcpy(p, text, len);
        p[len] = '\0';
        FreeHeap();
        heap_.ptr = p;
        heap_.len = static_cast<std::uint32_t>(len);
        heap_.mark = static_cast<char>(kHeapMark);
    }
    void Assign(const char* text) { Assign(text, std::strlen(text)); }

private:
    static constexpr std::size_t kInline = 15;
    static constexpr unsigned char kHeapMark = 0xFF;

    bool IsHeap() const { return static_cast<unsigned char>(inline_[kInline]) == kHeapMark; }
    void FreeHeap() {
        if (IsHeap()) {
            delete[] heap_.ptr;
            inline_[kInline] = 0;
        }
    }
    // A heap buffer is reused for a text no longer than the one it was made
    // for. The last byte holds the room left, which is zero, the terminator, for
    // a text of exactly 15 characters.
    void SetInline(const char* text, std::size_t len) {
        std::memcpy(inline_, text, len);
        inline_[len] = '\0';
        inline_[kInline] = static_cast<char>(kInline - len);
    }

    union {
        char inline_[kInline + 1];
        struct {
            char* ptr;
            std::uint32_t len;
            char unused[3];
            char mark; // overlays inline_[kInline]
        } heap_;
    };
};

static_assert(sizeof(SmallText) == 16, "SmallText must stay 16 bytes");

#endif
