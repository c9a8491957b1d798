/*
 * Turns UTF-16 into UTF-8 in one pass, after a fast run over leading ASCII, reusing the caller's
 * buffer.
 */
#include "sax/Utf8.h"

namespace utf8 {

void FromUtf16(const XMLCh* text, std::string& out) {
    out.clear();
    if (text == nullptr)
        return;
    // Plain ASCII is the common case: copy it straight through.
    const XMLCh* p = text;
    std::size_t ascii = 0;
    while (p[ascii] != 0 && p[ascii] < 0x80)
        ++ascii;
    out.resize(ascii);
    for (std::size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char>(p[i]);
    p += ascii;
    for (; *p != 0; ++p) {
        char32_t c = *p;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Looking at p[1] stays within the text, since p is not at the terminator; a high
        // surrogate in last place sees the 0 and falls to the replacement below.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step skips the low
            // half.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The ranges set the length: U+00E9 takes two bytes, C3 A9.
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

} // namespace utf8
