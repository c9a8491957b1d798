/*
 * Turns edits of XML text into byte replacements and carries them out. The builders compute Splice
 * values whose offsets refer to the unedited text; ApplyChecked then sorts, checks and copies
 * them, so edits computed from the same text can be applied together. Attribute edits work
 * straight from the offsets in a StartTag. Element edits first look the tag up in a ScannedFile
 * through Recorded and take their layout from the ElementSpan found there. Once splices are
 * applied, tags and scans of the old text no longer fit the new one.
 */
#include "source/Splice.h"

#include <algorithm>
#include <stdexcept>

namespace targetdb::source {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEndByte(char c) {
    return c == '\n' || c == '\r';
}

// The start of the spaces and tabs that end at `at`.
std::size_t BlanksBefore(std::string_view text, std::size_t at) {
    // A line end stops the walk, so the result stays on the line of `at`; with no blanks before
    // it, `at` comes back unchanged.
    while (at > 0 && IsBlank(text[at - 1]))
        --at;
    return at;
}

std::size_t BlanksAfter(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// Whether only spaces and tabs stand between the start of the line and `at`.
bool BeginsLine(std::string_view text, std::size_t at, std::size_t bomSize) {
    std::size_t from = BlanksBefore(text, at);
    // A byte order mark may precede the first line, so reaching bomSize counts as a line start.
    // The <= also keeps text[from - 1] from being read when from is 0.
    return from <= bomSize || IsLineEndByte(text[from - 1]);
}

// `elementText` with every line (but the first when `first` is false)
// indented by `indent`, its lines joined by `lineEnd`; empty lines get no
// indentation.
std::string Indented(std::string_view elementText, std::string_view indent,
                     std::string_view lineEnd, bool first = true) {
    std::string out;
    std::size_t at = 0;
    // With indent "  " and line end "\n", "a\n\n b" becomes "  a\n\n   b": the third line keeps
    // its own space after the added indentation.
    for (bool indentThis = first;; indentThis = true) {
        std::size_t nl = elementText.find('\n', at);
        std::string_view line = elementText.substr(at, nl == std::string_view::npos ? nl : nl - at);
        // In "\r\n" input the '\r' is still on the line here; left in place it would stand before
        // the added lineEnd.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && indentThis)
            out += indent;
        out += line;
        // Leaving before lineEnd is added means the result ends in a line end only if elementText
        // does; callers add the last one themselves.
        if (nl == std::string_view::npos)
            break;
        out += lineEnd;
        at = nl + 1;
    }
    return out;
}

std::optional<std::vector<Splice>> NoSplices(std::string* why, std::string reason) {
    if (why)
        *why = std::move(reason);
    return std::nullopt;
}

const ElementSpan* Recorded(const ScannedFile& file, const StartTag& tag, std::string* why) {
    const ElementSpan* element = file.ok() ? file.ElementAt(tag.begin) : nullptr;
    // The end is compared too, so a tag taken from another text is refused even if some tag
    // happens to begin at the same byte. The pointer returned leads into `file` and must not
    // outlive it.
    if (element == nullptr || element->end != tag.end) {
        if (why)
            *why = file.ok()
                       ? "no start tag of the file begins at byte " + std::to_string(tag.begin)
                       : "the file cannot be read as XML: " + file.error();
        return nullptr;
    }
    return element;
}

} // namespace

std::optional<std::string> ApplyChecked(std::string_view text, std::vector<Splice> splices,
                                        std::string* why) {
    // At equal begins the shorter range comes first: an insertion {5,5} precedes a replacement
    // {5,8}. In the other order the overlap test would see 5 < 8 and refuse the pair. The stable
    // sort keeps insertions at one offset in the order given.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::size_t size = text.size();
    std::size_t at = 0;
    for (const Splice& s : splices) {
        if (s.begin > s.end || s.end > text.size()) {
            if (why)
                *why = "a change of bytes " + std::to_string(s.begin) + " to " +
                       std::to_string(s.end) + " outside the text";
            return std::nullopt;
        }
        // `at` is the end of the previous change. A begin equal to it passes, so ranges may touch.
        if (s.begin < at) {
            if (why)
                *why = "two changes overlap at byte " + std::to_string(s.begin);
            return std::nullopt;
        }
        at = s.end;
        // The subtraction wraps when the new text is shorter, and the addition wraps back: 10
        // bytes with 4 replaced by 1 give 7.
        size += s.text.size() - (s.end - s.begin);
    }
    std::string out;
    out.reserve(size);
    at = 0;
    for (const Splice& s : splices) {
        // Copies the untouched bytes between the previous change and this one. "abcdef" with {1,
        // 3, "X"} is built from "a", "X" and the rest "def".
        out.append(text.substr(at, s.begin - at));
        out += s.text;
        at = s.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string Apply(std::string_view text, std::vector<Splice> splices) {
    std::string why;
    std::optional<std::string> out = ApplyChecked(text, std::move(splices), &why);
    if (!out)
        throw std::invalid_argument(why);
    return std::move(*out);
}

Splice ChangeValue(std::string_view, const StartTag&, const AttrSpan& attr,
                   std::string_view value) {
    // valueEnd is the offset of the closing quote, so both quotes stay. An empty old value gives
    // begin == end, a plain insertion.
    return Splice{attr.valueBegin, attr.valueEnd, EscapeValue(value, attr.quote)};
}

Splice AddAttribute(std::string_view text, const StartTag& tag, std::string_view name,
                    std::string_view value) {
    char quote = tag.attrs.empty() ? '"' : tag.attrs.back().quote;
    std::string written = std::string(name) + "=" + quote + EscapeValue(value, quote) + quote;
    if (tag.attrs.empty())
        return Splice{tag.begin + 1 + tag.name.size(), tag.begin + 1 + tag.name.size(),
                      " " + written};
    const AttrSpan& last = tag.attrs.back();
    std::size_t after = last.valueEnd + 1;
    TextFacts facts = ReadFacts(text);
    if (BeginsLine(text, last.nameBegin, facts.bomSize)) {
        // The new line repeats the exact spaces and tabs before the last attribute, so tabs stay
        // tabs.
        std::size_t indent = BlanksBefore(text, last.nameBegin);
        return Splice{after, after,
                      facts.lineEnd + std::string(text.substr(indent, last.nameBegin - indent)) +
                          written};
    }
    return Splice{after, after, " " + written};
}

Splice CutAttribute(std::string_view text, const StartTag&, const AttrSpan& attr) {
    std::size_t end = attr.valueEnd + 1;
    std::size_t begin = attr.nameBegin;
    // Crosses line ends as well as blanks and so stops right behind the previous attribute or the
    // tag name.
    while (begin > 0 && (IsBlank(text[begin - 1]) || IsLineEndByte(text[begin - 1])))
        --begin;
    bool ownLine =
        text.substr(begin, attr.nameBegin - begin).find_first_of("\r\n") != std::string_view::npos;
    std::size_t next = BlanksAfter(text, end);
    // Cutting x from a line holding x="1" y="2" removes up to y, which moves into the place of x.
    // Where the line or the tag ends after the attribute, the white space before it goes instead,
    // line break included, so no empty line is left.
    if (ownLine && next > end && next < text.size() && !IsLineEndByte(text[next]) &&
        text[next] != '>' && text[next] != '/')
        return Splice{attr.nameBegin, next, ""};
    return Splice{begin, end, ""};
}

std::optional<std::vector<Splice>> AppendChild(const ScannedFile& file, const StartTag& parent,
                                               std::string_view elementText, std::string* why) {
    const ElementSpan* element = Recorded(file, parent, why);
    if (element == nullptr)
        return std::nullopt;
    std::string_view text = file.text();
    const std::string& eol = file.facts().lineEnd;
    std::string parentIndent(file.IndentOf(*element));
    std::string childIndent = parentIndent + file.IndentStep();
    std::size_t contentFrom = element->end;
    if (element->lastChild >= 0) {
        const ElementSpan& last = file.elements()[static_cast<std::size_t>(element->lastChild)];
        // A last child that shares its line with something before it does not show how children
        // are indented, so the computed indentation stays.
        if (last.startsLine)
            childIndent = std::string(file.IndentOf(last));
        contentFrom = last.closeEnd;
    }
    std::string body = Indented(elementText, childIndent, eol);
    std::string name = parent.name;
    if (element->empty) {
        // end - 2 is the offset of "/>". The blanks before it are replaced too: "<x />" at 0 has
        // its bytes 2 to 5 rewritten, which leaves "<x>" without a trailing space.
        std::size_t slash = BlanksBefore(text, element->end - 2);
        return std::vector<Splice>{
            Splice{slash, element->end, ">" + eol + body + eol + parentIndent + "</" + name + ">"}};
    }
    // Inserting at the start of the end tag's line, before its indentation, leaves that line as it
    // was.
    if (element->closeStartsLine)
        return std::vector<Splice>{
            Splice{element->closeLineStart, element->closeLineStart, body + eol}};
    std::string_view before = text.substr(contentFrom, element->closeBegin - contentFrom);
    // The raw bytes after the last child are tested, so a comment or CDATA section there counts as
    // content just as text does.
    if (before.find_first_not_of(" \t\r\n") != std::string_view::npos)
        return std::vector<Splice>{Splice{element->closeBegin, element->closeBegin,
                                          Indented(elementText, childIndent, eol, false)}};
    // The end tag shared a line with what precedes it, as in <p></p>; it now moves to a line of
    // its own at the parent's indentation.
    return std::vector<Splice>{
        Splice{element->closeBegin, element->closeBegin, eol + body + eol + parentIndent}};
}

std::optional<std::vector<Splice>> InsertAfter(const ScannedFile& file, const StartTag& tag,
                                               std::string_view elementText, std::string* why) {
    const ElementSpan* element = Recorded(file, tag, why);
    if (element == nullptr)
        return std::nullopt;
    if (element->parent < 0)
        return NoSplices(why, "nothing may follow the root element");
    std::string_view text = file.text();
    const std::string& eol = file.facts().lineEnd;
    std::string_view indent = file.IndentOf(*element);
    std::string body = Indented(elementText, indent, eol);
    std::size_t after = BlanksAfter(text, element->closeEnd);
    // n is the length of the line end, 0 when none stands there. Inserting behind it puts the body
    // at the start of the next line.
    if (std::size_t n = LineEndAt(text, after, file.facts().xml11))
        return std::vector<Splice>{Splice{after + n, after + n, body + eol}};
    // More content follows on the line: the new element goes right after
    // this one, its first line unindented.
    return std::vector<Splice>{
        Splice{element->closeEnd, element->closeEnd, Indented(elementText, indent, eol, false)}};
}

std::optional<Splice> CutElement(const ScannedFile& file, const StartTag& tag, std::string* why) {
    const ElementSpan* element = Recorded(file, tag, why);
    if (element == nullptr)
        return std::nullopt;
    if (element->parent < 0) {
        if (why)
            *why = "the root element cannot be cut";
        return std::nullopt;
    }
    std::string_view text = file.text();
    std::size_t end = element->closeEnd;
    // Something else precedes the element on its line, so the blanks and the line end around it
    // stay.
    if (!element->startsLine)
        return Splice{element->begin, end, ""};
    std::size_t after = BlanksAfter(text, end);
    // Runs from the line of the start tag through the line end after the end tag, so an element of
    // several lines goes without leaving an empty line.
    if (std::size_t n = LineEndAt(text, after, file.facts().xml11))
        return Splice{element->lineStart, after + n, ""};
    // Content follows on the line: the element goes with the blanks after it.
    return Splice{element->begin, after, ""};
}

std::vector<Splice> AppendChild(std::string_view text, const StartTag& parent,
                                std::string_view elementText) {
    // The scan is a temporary, but the splices own their text and outlive it. Success gives
    // exactly one splice, so an empty vector means that the edit was refused.
    return AppendChild(ScannedFile(text), parent, elementText, nullptr)
        .value_or(std::vector<Splice>{});
}

std::vector<Splice> InsertAfter(std::string_view text, const StartTag& element,
                                std::string_view elementText) {
    // Also empty when `element` is the root, which InsertAfter refuses.
    return InsertAfter(ScannedFile(text), element, elementText, nullptr)
        .value_or(std::vector<Splice>{});
}

std::optional<Splice> CutElement(std::string_view text, const StartTag& tag, std::string* why) {
    return CutElement(ScannedFile(text), tag, why);
}

} // namespace targetdb::source
