#include "model/PackedText.h"

namespace targetdb {

void PackedText::AssignLong(const char* text, std::size_t len) {
    char* p = new char[len + 1];
    std::memcpy(p, text, len);
    p[len] = '\0';
    FreeHeap();
    bytes_[0] = '\0';
    bytes_[1] = static_cast<char>(kHeapMark);
    std::memcpy(bytes_ + kPointerAt, &p, sizeof p);
}

void PackedText::CopyElsewhere(const PackedText& other) {
    Assign(other.c_str(), other.size());
}

void PackedText::ReleaseHeap() {
    delete[] HeapPtr();
    bytes_[1] = '\0';
}

} // namespace targetdb
