// Facts about the bytes of an XML file that an edit written into it must
// respect: its byte-order mark, its XML version (which decides what ends a
// line), its encoding, its line ends, and how the parser counts lines and
// columns. Knows nothing of the tree.
#ifndef TARGETDB_SOURCE_SOURCETEXT_H
#define TARGETDB_SOURCE_SOURCETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace targetdb::source {

// What a file's first bytes and its XML declaration say.
struct TextFacts {
    std::size_t bomSize = 0;    // 3 for a UTF-8 byte-order mark, else 0
    bool xml11 = false;         // the declaration says version="1.1"
    std::string encoding;       // as the declaration writes it, "" when absent
    std::string lineEnd = "\n"; // the file's first line end ("\n", "\r\n" or "\r"); "\n" when none
    bool finalNewline = false;  // the file ends with a line end
};

// The offset just after the XML declaration that starts `text` (after a
// byte-order mark of `bomSize` bytes), passing "?>" inside its quoted
// values as the parser does; 0 when the text starts with no declaration,
// npos when the declaration is not closed.
std::size_t XmlDeclarationEnd(std::string_view text, std::size_t bomSize);

// Reads the facts from the start of `text` (and its last bytes for
// finalNewline). Never fails: what cannot be read keeps its default.
TextFacts ReadFacts(std::string_view text);

// Whether the file may be edited byte for byte: it is in UTF-8 or ASCII (no
// byte-order mark of UTF-16 or UTF-32, no such byte pattern without one, an
// XML declaration that names no other encoding, and only well-formed UTF-8
// sequences and no NUL byte, since the parser reads neither as the scanner
// does).
// When not, `why` (if given) names the encoding found.
bool EditableEncoding(std::string_view text, std::string* why);

// The bytes of an attribute value written between `quote` characters:
// `&`, `<` and the quote become references, and so do tab, line feed and
// carriage return (`&#9;`, `&#10;`, `&#13;`) so that the parser's
// normalization of attribute values gives `value` back.
std::string EscapeValue(std::string_view value, char quote);

// Counts lines and columns over UTF-8 bytes as Xerces-C++ reports them: lines
// from 1, ended by LF, CR or CRLF; columns from 1 in UTF-16 code units, so a
// character outside the BMP counts two; a byte-order mark counts nothing.
// NEL (U+0085) and LINE SEPARATOR (U+2028) depend on the XML version and on
// where they stand, as the parser reads them:
//   XML 1.0: never a line end; one column in character data of the content
//            (none right after a ']'), none anywhere else;
//   XML 1.1: NEL is a line end (CR NEL is one); U+2028 is a line end too,
//            except as white space in markup (in a tag or a declaration,
//            between markup, after a processing instruction's target),
//            where it is one column.
// The counter moves forward only; every position it is moved to must be the
// start of a character.
class LineCounter {
public:
    // What the bytes a move passes over are: markup (names and the white
    // space between them), a literal (an attribute value, a quoted string
    // of the DTD, a comment, CDATA, a processing instruction after its
    // target and the white space that follows it), or character data.
    enum class Context { Markup, Literal, CharacterData };

    LineCounter(std::string_view text, const TextFacts& facts);

    // Moves to `to` (not before the current position, at most text.size()).
    void AdvanceTo(std::size_t to, Context context = Context::Markup);

    std::size_t position() const { return pos_; }
    std::uint32_t line() const { return line_; }
    std::uint32_t column() const { return column_; }
    // The offset where the current line starts.
    std::size_t lineStart() const { return lineStart_; }
    // Whether only spaces and tabs stand between lineStart() and position().
    bool atIndent() const { return atIndent_; }
    // The offset where the current line's leading spaces and tabs end (at
    // most position()).
    std::size_t indentEnd() const { return atIndent_ ? pos_ : indentEnd_; }

private:
    void NewLine(std::size_t next);

    std::string_view text_;
    bool xml11_;
    std::size_t pos_;
    std::uint32_t line_ = 1;
    std::uint32_t column_ = 1;
    std::size_t lineStart_;
    std::size_t indentEnd_;
    bool atIndent_ = true;
    bool afterCr_ = false;
};

// The length of the line end at `at` as the parser reads it (1 or 2 for
// CRLF, 2 for NEL and 3 for U+2028 in XML 1.1), 0 when none starts there.
std::size_t LineEndAt(std::string_view text, std::size_t at, bool xml11);

// The length of the white space character at `at` (space, tab, CR, LF, and
// in XML 1.1 NEL and U+2028, which the parser reads as line ends), 0 when
// none starts there.
std::size_t SpaceAt(std::string_view text, std::size_t at, bool xml11);

} // namespace targetdb::source

#endif
