/*
 * Tests whether a string can serve as an XML name by decoding its UTF-8 one character at a time.
 * The public check loops over the decoder, which moves the position forward, and hands each code
 * point to a range test. Malformed bytes and forbidden characters both end the loop with the same
 * false.
 */
#include "XmlName.h"

#include <cstdint>

namespace tool {

namespace {

bool IsNameStart(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes one UTF-8 character at `at`, advancing it; false for a malformed,
// overlong or surrogate sequence.
bool Decode(std::string_view text, std::size_t& at, std::uint32_t& c) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    int extra;
    // Smallest code point that needs this sequence length. C0 AF would decode to 0x2F, below the
    // two-byte minimum 0x80, so it is refused.
    std::uint32_t min;
    if (b < 0x80) {
        c = b;
        extra = 0;
        min = 0;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        extra = 1;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        extra = 2;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    ++at;
    for (int i = 0; i < extra; ++i, ++at) {
        if (at >= text.size())
            return false;
        unsigned char next = static_cast<unsigned char>(text[at]);
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    return c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

bool IsXmlName(std::string_view text) {
    if (text.empty())
        return false;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::uint32_t c;
        if (!Decode(text, at, c))
            return false;
        // Digits, '-' and '.' pass only after the first character, so "a1" is a name and "1a" is
        // not.
        if (first ? !IsNameStart(c) : !IsNameChar(c))
            return false;
        first = false;
    }
    return true;
}

} // namespace tool
