// The byte changes that write an edit into an XML file: a value replaced
// between its quotes, an attribute added or cut, an element added or cut.
// Each change touches only the bytes of what it changes, and new lines take
// the file's line end and the indentation of their neighbours; every other
// byte of the file stays as it is. Knows nothing of the tree.
#ifndef TARGETDB_SOURCE_SPLICE_H
#define TARGETDB_SOURCE_SPLICE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/StartTagScanner.h"

namespace targetdb::source {

// Replaces the bytes [begin, end) of a file by `text`; begin == end inserts.
struct Splice {
    std::size_t begin, end;
    std::string text;
};

// The file text with `splices` made, given in any order. They must lie
// within the text and not overlap (two insertions at one offset are made in
// the order given; an insertion at the edge of a replaced range is allowed).
// ApplyChecked gives nullopt and the reason otherwise; Apply throws
// std::invalid_argument.
std::optional<std::string> ApplyChecked(std::string_view text, std::vector<Splice> splices,
                                        std::string* why);
std::string Apply(std::string_view text, std::vector<Splice> splices);

// The attribute's value between its quotes becomes `value`, escaped for its
// quote character (EscapeValue).
Splice ChangeValue(std::string_view text, const StartTag& tag, const AttrSpan& attr,
                   std::string_view value);

// name="value" after the tag's last attribute (after its name when it has
// none) with one space; on a line of its own, aligned with the last
// attribute, when that attribute begins its line. The quote is that of the
// last attribute, '"' when there is none.
Splice AddAttribute(std::string_view text, const StartTag& tag, std::string_view name,
                    std::string_view value);

// The attribute and the white space before it; when the attribute begins its
// line and another follows it on that line, the white space after it
// instead, so that the lines keep their layout.
Splice CutAttribute(std::string_view text, const StartTag& tag, const AttrSpan& attr);

// A new element as the last child of `parent`. `elementText` holds one or
// more lines separated by "\n" (or "\r\n"), the first without indentation
// and the others indented relative to it; every line gets the child
// indentation (that of the parent's last child element when it begins its
// line, else the parent's plus the file's indent step) and the file's line
// end. An empty-element tag <x/> is opened into <x>...</x>. Where the
// parent's end tag does not begin its line and character data stands before
// it, the element is written right before the end tag without new line
// breaks around it, so that no character data changes.
std::optional<std::vector<Splice>> AppendChild(const ScannedFile& file, const StartTag& parent,
                                               std::string_view elementText, std::string* why);
// A new element right after `element`, on the next line with the same
// indentation (or directly after it when more content follows on its line).
std::optional<std::vector<Splice>> InsertAfter(const ScannedFile& file, const StartTag& element,
                                               std::string_view elementText, std::string* why);
// The element from its start tag to the end of its end tag; when it stands
// alone on its lines, with those lines. The root element is not cut.
std::optional<Splice> CutElement(const ScannedFile& file, const StartTag& tag, std::string* why);

// The same on a text scanned for the one call; AppendChild and InsertAfter
// give no splice when `tag` is not a start tag of the text.
std::vector<Splice> AppendChild(std::string_view text, const StartTag& parent,
                                std::string_view elementText);
std::vector<Splice> InsertAfter(std::string_view text, const StartTag& element,
                                std::string_view elementText);
std::optional<Splice> CutElement(std::string_view text, const StartTag& tag, std::string* why);

} // namespace targetdb::source

#endif
