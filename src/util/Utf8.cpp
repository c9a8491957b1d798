/*
 * Turns NUL-terminated UTF-16 text into UTF-8 in two passes: one counts the code units, the other
 * encodes them into storage sized beforehand for the worst case. The reusable buffer and the
 * string functions share one encoder, so they yield the same bytes for the same text. That encoder
 * does not check its output's bounds, so its callers must size the storage first.
 */
#include "util/Utf8.h"

#include <cstring>

namespace targetdb {

namespace utf8 {
namespace {

// Writes the UTF-8 form of `text` to `out`, which has room for three bytes
// per code unit, and returns the number of bytes written.
std::size_t Encode(const XMLCh* text, std::size_t units, char* out) {
    char* o = out;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half of a pair carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 in
            // hexadecimal.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t Units(const XMLCh* text) {
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

void Buffer::Reserve(std::size_t bytes) {
    if (bytes <= capacity_)
        return;
    // Doubling from 64 keeps reallocations rare: a request for 301 bytes gives 512. The old bytes
    // are not carried over, since Assign rewrites the whole content.
    std::size_t cap = capacity_ ? capacity_ : 64;
    while (cap < bytes)
        cap *= 2;
    data_.reset(new char[cap]);
    capacity_ = cap;
}

void Buffer::Assign(const XMLCh* text) {
    if (text == nullptr) {
        Reserve(1);
        data_[0] = '\0';
        size_ = 0;
        return;
    }
    std::size_t units = Units(text);
    // Three bytes per unit suffice even for a surrogate pair, whose four bytes come from two
    // units; the extra byte holds the terminator.
    Reserve(units * 3 + 1);
    size_ = Encode(text, units, data_.get());
    data_[size_] = '\0';
}

void FromUtf16(const XMLCh* text, std::string& out) {
    out.clear();
    if (text == nullptr)
        return;
    std::size_t units = Units(text);
    std::unique_ptr<char[]> tmp(new char[units * 3 + 1]);
    out.assign(tmp.get(), Encode(text, units, tmp.get()));
}

std::string FromXerces(const XMLCh* text) {
    std::string out;
    FromUtf16(text, out);
    return out;
}

} // namespace utf8

} // namespace targetdb
