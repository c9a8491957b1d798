// Finds the bytes of the start tags of an XML file: the element that the
// parser reported at a line and column, its attributes as written, and where
// it ends. One scan of the file records every element; lookups after it are
// binary searches, so a file with many edits is read once. Knows nothing of
// the tree.
#ifndef TARGETDB_SOURCE_STARTTAGSCANNER_H
#define TARGETDB_SOURCE_STARTTAGSCANNER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/SourceText.h"

namespace targetdb::source {

// An attribute as written in a start tag, by byte offsets into the file.
struct AttrSpan {
    std::size_t nameBegin, nameEnd;   // the attribute's name bytes
    std::size_t valueBegin, valueEnd; // bytes between the quotes
    char quote;                       // '"' or '\''
};

// A start tag as written, by byte offsets into the file.
struct StartTag {
    std::size_t begin; // offset of '<'
    std::size_t end;   // offset just after '>'
    bool empty;        // written as <x .../>
    std::string name;  // qualified name as written
    std::vector<AttrSpan> attrs;
};

// Where an element's tags stand, as the scan records them.
struct ElementSpan {
    std::size_t begin, end;           // the start tag
    std::size_t closeBegin, closeEnd; // the end tag; both equal to `end` for <x/>
    std::size_t lineStart;            // start of the line holding the start tag's '<'
    std::size_t indentEnd;            // end of that line's leading spaces and tabs
    std::size_t closeLineStart;       // the same two for the end tag's '<'
    std::size_t closeIndentEnd;
    std::uint32_t line, column;  // where the parser reports the start tag's end
    std::uint32_t nameSize;      // bytes of the element's name
    std::int32_t parent = -1;    // index of the enclosing element, -1 for the root
    std::int32_t lastChild = -1; // index of the last child element, -1 when none
    bool startsLine;             // only spaces and tabs before '<' on its line
    bool closeStartsLine;        // the same for the end tag
    bool empty;                  // an empty-element tag
};

// One scan of a file's text, which the caller keeps alive and unchanged while
// the object is used. The scan reads from the file's start past a
// byte-order mark, the XML declaration, the document type declaration with
// its internal subset (quoted strings, comments, processing instructions and
// markup declarations inside it), comments, processing instructions and
// CDATA sections, and records every element in document order. A text it
// cannot read (markup not closed, an end tag that does not match, character
// data outside the root element and the like) leaves ok() false, and every
// lookup then refuses with error(). The scan checks no more of
// well-formedness than it needs: it reads files the parser has read.
class ScannedFile {
public:
    explicit ScannedFile(std::string_view text);

    std::string_view text() const { return text_; }
    const TextFacts& facts() const { return facts_; }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The start tag whose '>' ends where the parser reports the end of a
    // start tag: `line` from 1, `column` from 1 in UTF-16 code units (see
    // LineCounter). nullopt, with the reason in `why` (if given), when no
    // start tag ends there: a site in the prolog, an element written by the
    // replacement text of an entity reference, a site past the end.
    std::optional<StartTag> FindStartTag(std::uint32_t line, std::uint32_t column,
                                         std::string* why) const;

    // Offset just after the element's end tag, or the tag's end for an
    // empty-element tag. nullopt, with the reason in `why`, when `tag` is not
    // a start tag of this file.
    std::optional<std::size_t> ElementEnd(const StartTag& tag, std::string* why) const;

    // The elements in document order, and the one whose start tag begins at
    // `begin` (nullptr when none does).
    const std::vector<ElementSpan>& elements() const { return elements_; }
    const ElementSpan* ElementAt(std::size_t begin) const;
    // The start tag of a recorded element, with its attributes.
    StartTag TagOf(const ElementSpan& element) const;

    // The leading spaces and tabs of the line where the element's start tag
    // begins.
    std::string_view IndentOf(const ElementSpan& element) const;
    // What the file adds to a parent's indentation for its children: the
    // most common such step among elements that start their lines, two
    // spaces when the file shows none.
    const std::string& IndentStep() const { return indentStep_; }

    // The byte offset of a line and column as the parser counts them,
    // nullopt when the file has no such place.
    std::optional<std::size_t> OffsetOf(std::uint32_t line, std::uint32_t column) const;

private:
    void Scan();
    void FindIndentStep();
    void Fail(const std::string& what, std::size_t at);
    // Reads the start tag at `lt` ('<'): its end, whether it is empty, its
    // name's end and (when `attrs` is given) its attributes. false with
    // `why` when it is not a start tag.
    bool ReadTag(std::size_t lt, std::size_t& end, bool& empty, std::size_t& nameEnd,
                 std::vector<AttrSpan>* attrs, std::string& why) const;
    std::size_t NameEnd(std::size_t at) const;
    std::size_t SkipSpace(std::size_t at) const;
    // Moves `counter` over the processing instruction from `lt` to the "?>"
    // at `close`.
    void SkipPi(std::size_t lt, std::size_t close, LineCounter& counter) const;
    // The offset after the document type declaration at `lt`, npos when it
    // is not closed; `counter` is moved there.
    std::size_t SkipDoctype(std::size_t lt, LineCounter& counter) const;

    std::string_view text_;
    TextFacts facts_;
    std::vector<ElementSpan> elements_;
    std::string error_;
    std::string indentStep_ = "  ";
};

// The same lookups on a text scanned for the one call; a caller with several
// edits in one file scans it once with ScannedFile instead.
std::optional<StartTag> FindStartTag(std::string_view text, std::uint32_t line,
                                     std::uint32_t column, std::string* why);
std::optional<std::size_t> ElementEnd(std::string_view text, const StartTag& tag, std::string* why);

// The attribute `name` (qualified, as written) of `tag`, nullptr when the tag
// does not write it (a default from the DTD or schema is not in the tag).
const AttrSpan* FindAttr(std::string_view text, const StartTag& tag, std::string_view name);
// The same, giving the reason in `why` (if given) when the tag does not
// write the attribute.
const AttrSpan* RequireAttr(std::string_view text, const StartTag& tag, std::string_view name,
                            std::string* why);

} // namespace targetdb::source

#endif
