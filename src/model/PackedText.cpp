#include "model/PackedText.h"

#include "model/ObjectPool.h"
#include "model/TreeStorage.h"
#include "model/Utf16Scan.h"

namespace targetdb {

void PackedText::SetElsewhere(char* p, unsigned char mark) {
    FreeHeap();
    bytes_[0] = '\0';
    bytes_[1] = static_cast<char>(mark);
    std::memcpy(bytes_ + kPointerAt, &p, sizeof p);
}

void PackedText::AssignLong(const char* text, std::size_t len) {
    char* p = new char[len + 1];
    std::memcpy(p, text, len);
    p[len] = '\0';
    SetElsewhere(p, kHeapMark);
}

void PackedText::AssignLongPooled(TreeStorage& storage, const char* text, std::size_t len) {
    if (len + 1 > TreeStorage::kPooledTextBytes) {
        AssignLong(text, len);
        return;
    }
    // Copied before the old text goes: `text` may be that text.
    char* p = static_cast<char*>(storage.Texts(len + 1).Allocate());
    std::memcpy(p, text, len);
    p[len] = '\0';
    SetElsewhere(p, kPoolMark);
}

bool PackedText::AssignAsciiPooled(TreeStorage& storage, const char16_t* text) {
    // One pass finds the length and whether every unit is ASCII, a second
    // narrows the units straight into their place, a plain loop over a
    // known range that the compiler turns into vector code.
    std::size_t len;
    if (!ScanAscii(text, len))
        return false;
    if (len <= kInline) {
        char tmp[kInline + 1] = {};
        for (std::size_t i = 0; i < len; ++i)
            tmp[i] = static_cast<char>(text[i]);
        tmp[kInline] = static_cast<char>(kInline - len);
        FreeHeap();
        std::memcpy(bytes_, tmp, sizeof tmp);
        return true;
    }
    char* p;
    unsigned char mark = kPoolMark;
    if (len + 1 <= TreeStorage::kPooledTextBytes) {
        p = static_cast<char*>(storage.Texts(len + 1).Allocate());
    } else {
        p = new char[len + 1];
        mark = kHeapMark;
    }
    for (std::size_t i = 0; i < len; ++i)
        p[i] = static_cast<char>(text[i]);
    p[len] = '\0';
    SetElsewhere(p, mark);
    return true;
}

const char* PackedText::MakeShared(TreeStorage& storage) {
    if (!IsHeap())
        return nullptr;
    auto mark = static_cast<unsigned char>(bytes_[1]);
    if (mark == kPoolMark) {
        storage.KeepShared(HeapPtr());
        bytes_[1] = static_cast<char>(kSharedMark);
        mark = kSharedMark;
    }
    return mark == kSharedMark ? HeapPtr() : nullptr;
}

void PackedText::CopyElsewhere(const PackedText& other) {
    Assign(other.c_str(), other.size());
}

void PackedText::ReleaseHeap() {
    char* p = HeapPtr();
    auto mark = static_cast<unsigned char>(bytes_[1]);
    if (mark == kPoolMark)
        TreeStorage::Of(p).Texts(std::strlen(p) + 1).Release(p);
    else if (mark == kHeapMark)
        delete[] p;
    // A shared text goes with its storage.
    bytes_[1] = '\0';
}

} // namespace targetdb
