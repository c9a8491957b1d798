// What an XML file can hold: names (with namespaces on, a name has at most
// one colon, between two names without one), the characters of values in
// XML 1.0 and 1.1, and UTF-8 decoding. The rules are those of the parser the
// library reads files with, so that a file written under them loads back.
// Part of the support library (with AtomicFile.h): no dependency beyond the
// standard library, linked into the shared library and into the command-line
// tool, which checks what it is given with the same rules.
#ifndef TARGETDB_SUPPORT_XMLTEXT_H
#define TARGETDB_SUPPORT_XMLTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace targetdb {

namespace xmltext {

// The namespace the prefix "xml" is bound to, and the one of "xmlns".
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Decodes the UTF-8 character at `at`, advancing it; false, with `at` left
// where it was, for a malformed or overlong sequence, a surrogate or a value
// past U+10FFFF.
bool DecodeUtf8(std::string_view text, std::size_t& at, std::uint32_t& c);

bool IsNameStartChar(std::uint32_t c);
bool IsNameChar(std::uint32_t c);

// A name without a colon (NCName), and a name of one or two such names
// joined by a colon (QName), both in UTF-8.
bool IsNcName(std::string_view text);
bool IsQName(std::string_view text);

// Whether `c` may stand in an XML 1.0 or 1.1 document, raw or as a
// character reference.
bool IsXmlChar(std::uint32_t c, bool xml11);

// Whether an XML 1.1 writer must write `c` as a character reference: the
// controls other than tab, line feed and carriage return (which a parser
// would turn into blanks in a value), U+007F to U+009F and U+2028 (a line
// end in XML 1.1).
bool NeedsReference11(std::uint32_t c);

// Whether every character of `text` is valid UTF-8 that an XML document of
// that version holds.
bool IsValidValue(std::string_view text, bool xml11);

// "" when `text` is a QName, else why not, e.g. "is empty", "holds U+0020,
// which no XML name may hold", "starts with U+002D, which cannot start an
// XML name", "has more than one ':'".
std::string QNameProblem(std::string_view text);

// "" when `text` is a value an XML document of that version holds, else
// why not, e.g. "holds U+001B, a control character that XML 1.0 cannot
// hold", "holds U+FFFE, which is not a character of XML", "is not valid
// UTF-8 (byte 0xFF at offset 3)".
std::string ValueProblem(std::string_view text, bool xml11);

// "U+001B".
std::string CodePoint(std::uint32_t c);

// The prefix of a QName ("" when it has none) and its local part.
std::string_view PrefixOf(std::string_view qname);
std::string_view LocalPartOf(std::string_view qname);

} // namespace xmltext

} // namespace targetdb

#endif
