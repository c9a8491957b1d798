/*
 * Decodes UTF-8 and applies the XML rules for names and values to the result. The checkers walk a
 * text with DecodeUtf8, which moves their offset on, and hand the code points to the character
 * tests. IsNameWith and IsValidValue answer yes or no, while QNameProblem and ValueProblem make
 * the same walk and word the first problem they meet. The rules thus stand in two places, and a
 * change to one walk has to be made in the other as well.
 */
#include "XmlText.h"

#include <cstdio>

namespace targetdb {

namespace xmltext {

// Reads text[at] unchecked, so `at` must be inside the text. `c` may be overwritten even when the
// result is false.
bool DecodeUtf8(std::string_view text, std::size_t& at, std::uint32_t& c) {
    std::size_t p = at;
    unsigned char b = static_cast<unsigned char>(text[p]);
    int extra;
    std::uint32_t min;
    if (b < 0x80) {
        c = b;
        ++at;
        return true;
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
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        if (p >= text.size())
            return false;
        unsigned char next = static_cast<unsigned char>(text[p]);
        if ((next & 0xC0) != 0x80)
            return false;
        // A continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) | 0x29 =
        // 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    // A value under `min` would have fitted a shorter sequence: C0 80 gives 0, which is under
    // 0x80, and is refused.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    // Moved only on success, so that after a failure the caller still has the offset of the lead
    // byte to report.
    at = p;
    return true;
}

// Accepts ':' too, so a check that limits colons has to deal with them before it asks here.
bool IsNameStartChar(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

namespace {

// Whether `text` is a name; `colons` is how many colons it may hold.
bool IsNameWith(std::string_view text, int colons) {
    if (text.empty())
        return false;
    std::size_t at = 0;
    // True where a name has to begin, at the front and after a colon: "a1" passes but "a:1" does
    // not.
    bool start = true;
    while (at < text.size()) {
        std::uint32_t c;
        if (!DecodeUtf8(text, at, c))
            return false;
        // The allowance is tested before it is lowered: with 0 the first colon is refused, with 1
        // the second.
        if (c == ':') {
            // Between two names: neither first, nor last, nor twice.
            if (colons-- == 0 || start || at == text.size())
                return false;
            start = true;
            continue;
        }
        if (start ? !IsNameStartChar(c) : !IsNameChar(c))
            return false;
        start = false;
    }
    return true;
}

} // namespace

bool IsNcName(std::string_view text) {
    return IsNameWith(text, 0);
}

bool IsQName(std::string_view text) {
    return IsNameWith(text, 1);
}

// XML 1.1 takes the controls U+0001 to U+001F as well, but U+0000 is refused in both versions.
bool IsXmlChar(std::uint32_t c, bool xml11) {
    if (c < 0x20)
        return xml11 ? c != 0 : (c == 0x9 || c == 0xA || c == 0xD);
    return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool NeedsReference11(std::uint32_t c) {
    return (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0x7F && c <= 0x9F) ||
           c == 0x2028;
}

bool IsValidValue(std::string_view text, bool xml11) {
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[at]);
        if (b >= 0x20 && b < 0x80) { // the common case, plain ASCII
            ++at;
            continue;
        }
        std::uint32_t c;
        if (!DecodeUtf8(text, at, c) || !IsXmlChar(c, xml11))
            return false;
    }
    return true;
}

// Pads to four digits and grows beyond them: 0x1B gives "U+001B", 0x1F600 gives "U+1F600".
std::string CodePoint(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

namespace {

// The byte is made unsigned before it is widened; a negative char would otherwise print as a long
// row of F digits.
std::string NotUtf8(std::string_view text, std::size_t at) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(text[at])));
    return "is not valid UTF-8 (byte " + std::string(byte) + " at offset " + std::to_string(at) +
           ")";
}

} // namespace

// Returns "" for the same texts that IsQName accepts.
std::string QNameProblem(std::string_view text) {
    if (text.empty())
        return "is empty";
    std::size_t at = 0;
    bool start = true;
    int colons = 0;
    while (at < text.size()) {
        std::size_t here = at;
        std::uint32_t c;
        if (!DecodeUtf8(text, at, c))
            return NotUtf8(text, here);
        if (c == ':') {
            // Counted before the position is looked at, so "a::b" is reported for its number of
            // colons and not for a misplaced one.
            if (++colons > 1)
                return "has more than one ':'";
            if (start || at == text.size())
                return "has a ':' that does not stand between two names";
            start = true;
            continue;
        }
        // Tells a character that is merely in the wrong place from one that is never allowed: "1a"
        // starts with U+0031, while " a" holds U+0020.
        if (start && !IsNameStartChar(c))
            return IsNameChar(c)
                       ? "starts with " + CodePoint(c) + ", which cannot start an XML name"
                       : "holds " + CodePoint(c) + ", which no XML name may hold";
        if (!start && !IsNameChar(c))
            return "holds " + CodePoint(c) + ", which no XML name may hold";
        start = false;
    }
    return "";
}

std::string ValueProblem(std::string_view text, bool xml11) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t here = at;
        std::uint32_t c;
        if (!DecodeUtf8(text, at, c))
            return NotUtf8(text, here);
        if (IsXmlChar(c, xml11))
            continue;
        // Reached with true only in a 1.0 check, for a control that 1.1 would take; U+0000 and
        // U+FFFE go on to the general message.
        if (IsXmlChar(c, true))
            return "holds " + CodePoint(c) + ", a control character that XML 1.0 cannot hold";
        return "holds " + CodePoint(c) + ", which is not a character of XML";
    }
    return "";
}

// Cuts at the first colon without checking the name, and returns a view into the caller's text,
// which must stay alive. ":b" gives an empty prefix, just as "b" does.
std::string_view PrefixOf(std::string_view qname) {
    std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalPartOf(std::string_view qname) {
    std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

} // namespace xmltext

} // namespace targetdb
