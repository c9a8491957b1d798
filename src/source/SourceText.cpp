/*
 * Reads the raw bytes of an XML file without parsing it as a tree. ReadFacts finds the declaration
 * through XmlDeclarationEnd and takes version and encoding out of it; EditableEncoding builds on
 * those facts and refuses text whose bytes are not plain UTF-8. The facts then go into a
 * LineCounter, the only part that keeps state between calls, which turns byte offsets into lines
 * and columns. LineEndAt and SpaceAt answer for a single offset and agree with the counter on what
 * ends a line in each XML version.
 */
#include "source/SourceText.h"

#include <algorithm>
#include <cctype>

namespace targetdb::source {

namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text shorter than the prefix compares unequal, since substr stops at the end of the text.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The value of the pseudo-attribute `name` of the XML declaration `decl`
// (the bytes between "<?xml" and "?>"), "" when it is not there.
std::string PseudoAttribute(std::string_view decl, std::string_view name) {
    // Walks the name, "=", quoted value triples from left to right; the first break in that
    // pattern ends the search with "".
    std::size_t at = 0;
    while (at < decl.size()) {
        while (at < decl.size() && IsAsciiSpace(decl[at]))
            ++at;
        std::size_t nameBegin = at;
        while (at < decl.size() && !IsAsciiSpace(decl[at]) && decl[at] != '=')
            ++at;
        std::string_view found = decl.substr(nameBegin, at - nameBegin);
        while (at < decl.size() && IsAsciiSpace(decl[at]))
            ++at;
        if (at >= decl.size() || decl[at] != '=')
            return "";
        ++at;
        while (at < decl.size() && IsAsciiSpace(decl[at]))
            ++at;
        if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
            return "";
        char quote = decl[at++];
        std::size_t close = decl.find(quote, at);
        if (close == std::string_view::npos)
            return "";
        // The name is compared only once its value is known to be closed, and the walk resumes
        // after the closing quote, so words inside a value are not taken for names.
        if (found == name)
            return std::string(decl.substr(at, close - at));
        at = close + 1;
    }
    return "";
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed: toupper is undefined for the negative values a plain
    // char can hold.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (an overlong form, a surrogate, a code point past U+10FFFF, a cut
// sequence), npos when there is none.
std::size_t FirstBadUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            ++at;
            continue;
        }
        // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to
        // BF are continuation bytes; all of these get size 0. The size test below must precede the
        // reading of the second byte.
        std::size_t size = b >= 0xC2 && b <= 0xDF   ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
        if (size == 0 || at + size > text.size())
            return at;
        auto second = static_cast<unsigned char>(text[at + 1]);
        // Only the second byte has a range that depends on the first. E0 needs at least A0 and F0
        // at least 90, or the form is overlong; ED stops at 9F, before the surrogates, and F4 at
        // 8F, which ends at U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
        else if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
        if (second < low || second > high)
            return at;
        for (std::size_t i = 2; i < size; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return at;
        at += size;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t XmlDeclarationEnd(std::string_view text, std::size_t bomSize) {
    std::string_view body = text.substr(std::min(bomSize, text.size()));
    // The white space after "<?xml" is required, so that a processing instruction such as
    // <?xml-stylesheet ...?> is not taken for the declaration.
    if (!StartsWith(body, "<?xml") || body.size() <= 5 || !IsAsciiSpace(body[5]))
        return 0;
    for (std::size_t at = 6; at < body.size(); ++at) {
        if (body[at] == '"' || body[at] == '\'') {
            // Jumps to the closing quote, and the loop's ++at steps past it. An unclosed quote
            // leaves the loop and gives npos.
            at = body.find(body[at], at + 1);
            if (at == std::string_view::npos)
                break;
        } else if (body.substr(at, 2) == "?>") {
            return bomSize + at + 2;
        }
    }
    return std::string_view::npos;
}

TextFacts ReadFacts(std::string_view text) {
    TextFacts facts;
    if (StartsWith(text, "\xEF\xBB\xBF"))
        facts.bomSize = 3;
    std::size_t declEnd = XmlDeclarationEnd(text, facts.bomSize);
    if (declEnd != 0 && declEnd != std::string_view::npos) {
        // Cuts off "<?xml" (5 bytes) and "?>" (2). For <?xml version="1.0"?> without a mark
        // declEnd is 21, so 14 bytes from offset 5 remain.
        std::string_view decl = text.substr(facts.bomSize + 5, declEnd - 2 - facts.bomSize - 5);
        facts.xml11 = PseudoAttribute(decl, "version") == "1.1";
        facts.encoding = PseudoAttribute(decl, "encoding");
    }
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos) {
        if (text[end] == '\n')
            facts.lineEnd = "\n";
        else
            facts.lineEnd = end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
    }
    facts.finalNewline = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    return facts;
}

bool EditableEncoding(std::string_view text, std::string* why) {
    // The bytes are views with an explicit length because several marks contain zero bytes, where
    // a plain C string would end.
    struct Mark {
        std::string_view bytes;
        const char* name;
    };
    // Longer marks first: a UTF-32LE mark begins with the UTF-16LE one.
    static const Mark kMarks[] = {
        {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32 (big-endian byte-order mark)"},
        {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32 (little-endian byte-order mark)"},
        {std::string_view("\xFE\xFF", 2), "UTF-16 (big-endian byte-order mark)"},
        {std::string_view("\xFF\xFE", 2), "UTF-16 (little-endian byte-order mark)"},
        {std::string_view("\x00\x00\x00\x3C", 4), "UTF-32 (big-endian, no byte-order mark)"},
        {std::string_view("\x3C\x00\x00\x00", 4), "UTF-32 (little-endian, no byte-order mark)"},
        {std::string_view("\x00\x3C\x00\x3F", 4), "UTF-16 (big-endian, no byte-order mark)"},
        {std::string_view("\x3C\x00\x3F\x00", 4), "UTF-16 (little-endian, no byte-order mark)"},
        {std::string_view("\x4C\x6F\xA7\x94", 4), "EBCDIC"},
    };
    for (const Mark& mark : kMarks) {
        if (StartsWith(text, mark.bytes)) {
            if (why)
                *why = std::string("the file is in ") + mark.name +
                       "; only UTF-8 and ASCII files are edited";
            return false;
        }
    }
    // Comes after the marks, because ReadFacts compares single bytes and could not read a
    // declaration in a wider encoding. A missing encoding is accepted, and case does not matter.
    TextFacts facts = ReadFacts(text);
    std::string name = Upper(facts.encoding);
    if (!name.empty() && name != "UTF-8" && name != "UTF8" && name != "US-ASCII" &&
        name != "ASCII") {
        if (why)
            *why = "the file's XML declaration names the encoding " + facts.encoding +
                   "; only UTF-8 and ASCII files are edited";
        return false;
    }
    // The parser takes a NUL for the end of its input and reads no further.
    std::size_t nul = text.find('\0');
    // Needs its own test, as FirstBadUtf8 accepts a zero byte like any other below 0x80.
    if (nul != std::string_view::npos) {
        if (why)
            *why = "the file holds a NUL byte at byte " + std::to_string(nul) +
                   ", which is no XML character; only UTF-8 and ASCII files are edited";
        return false;
    }
    std::size_t bad = FirstBadUtf8(text);
    if (bad != std::string_view::npos) {
        if (why)
            *why = "the file is not in UTF-8: byte " + std::to_string(bad) +
                   " starts no UTF-8 character; only UTF-8 and ASCII files are edited";
        return false;
    }
    return true;
}

std::string EscapeValue(std::string_view value, char quote) {
    std::string out;
    out.reserve(value.size());
    // Each input byte is handled once, so the "&" of a reference just written is not escaped
    // again. With a double quote as delimiter, a<b"c becomes a&lt;b&quot;c; with a single quote
    // the inner " stays.
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '"':
            out += quote == '"' ? "&quot;" : "\"";
            break;
        case '\'':
            out += quote == '\'' ? "&apos;" : "'";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The counter keeps a view, so the text must outlive it. lineStart_ and indentEnd_ are initialized
// from pos_, which relies on pos_ being declared before them.
LineCounter::LineCounter(std::string_view text, const TextFacts& facts)
    : text_(text), xml11_(facts.xml11), pos_(facts.bomSize <= text.size() ? facts.bomSize : 0),
      lineStart_(pos_), indentEnd_(pos_) {}

void LineCounter::NewLine(std::size_t next) {
    ++line_;
    column_ = 1;
    lineStart_ = next;
    indentEnd_ = next;
    atIndent_ = true;
}

void LineCounter::AdvanceTo(std::size_t to, Context context) {
    if (to > text_.size())
        to = text_.size();
    while (pos_ < to) {
        unsigned char b = static_cast<unsigned char>(text_[pos_]);
        // A CR ends the line at once. afterCr_ is a member so that a CRLF split between two calls
        // still counts as one line end.
        if (b == '\r') {
            NewLine(pos_ + 1);
            afterCr_ = true;
            ++pos_;
            continue;
        }
        if (b == '\n') {
            if (afterCr_) {
                lineStart_ = indentEnd_ = pos_ + 1;
                afterCr_ = false;
            } else {
                NewLine(pos_ + 1);
            }
            ++pos_;
            continue;
        }
        bool nel = b == 0xC2 && text_.substr(pos_, 2) == "\xC2\x85";
        bool lsep = b == 0xE2 && text_.substr(pos_, 3) == "\xE2\x80\xA8";
        if (nel || lsep) {
            std::size_t size = nel ? 2 : 3;
            bool lineEnd = xml11_ && (nel || context != Context::Markup);
            if (lineEnd) {
                if (nel && afterCr_)
                    lineStart_ = indentEnd_ = pos_ + size;
                else
                    NewLine(pos_ + size);
            } else {
                // In XML 1.1 only U+2028 in markup gets here, and it takes one column. Even when
                // no column is counted, the character ends the indentation.
                bool counted = xml11_ || (context == Context::CharacterData &&
                                          !(pos_ > 0 && text_[pos_ - 1] == ']'));
                if (atIndent_) {
                    atIndent_ = false;
                    indentEnd_ = pos_;
                }
                if (counted)
                    ++column_;
            }
            afterCr_ = false;
            pos_ += size;
            continue;
        }
        afterCr_ = false;
        ++pos_;
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: its character is counted
        if (atIndent_ && b != ' ' && b != '\t') {
            atIndent_ = false;
            indentEnd_ = pos_ - 1;
        }
        // A lead byte of F0 or more begins a character that takes two UTF-16 units; a tab counts
        // one column.
        column_ += b >= 0xF0 ? 2 : 1;
    }
}

std::size_t LineEndAt(std::string_view text, std::size_t at, bool xml11) {
    if (at >= text.size())
        return 0;
    char c = text[at];
    if (c == '\n')
        return 1;
    if (c == '\r') {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            return 2;
        // CR NEL is one line end of three bytes, as in AdvanceTo. A U+2028 after a CR is left as a
        // line end of its own.
        if (xml11 && text.substr(at + 1, 2) == "\xC2\x85")
            return 3;
        return 1;
    }
    if (!xml11)
        return 0;
    if (text.substr(at, 2) == "\xC2\x85")
        return 2;
    if (text.substr(at, 3) == "\xE2\x80\xA8")
        return 3;
    return 0;
}

std::size_t SpaceAt(std::string_view text, std::size_t at, bool xml11) {
    if (at >= text.size())
        return 0;
    char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return 1;
    // CR and LF have already returned 1 each, so a CRLF is passed as two characters here, and
    // LineEndAt can only find NEL or U+2028.
    return xml11 ? LineEndAt(text, at, xml11) : 0;
}

} // namespace targetdb::source
