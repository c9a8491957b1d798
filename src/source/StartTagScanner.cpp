/*
 * Scans XML text once and records where the start and end tags of its elements lie and how they
 * sit on their lines. The constructor runs the scan and, if that succeeds, derives the indent
 * step; the lookups then read the recorded elements. These are stored in the order of their start
 * tags, so offsets and positions both rise, and the binary searches depend on that. One
 * LineCounter moves forward with the scan and is told whether a stretch is markup, literal or
 * character data. Attributes are not kept but read again when a StartTag is built. After an error
 * the elements read so far stay recorded, so ok() has to be tested as well.
 */
#include "source/StartTagScanner.h"

#include <algorithm>
#include <map>

namespace targetdb::source {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool At(std::string_view text, std::size_t at, std::string_view what) {
    // substr shortens at the end of the text, so a text that breaks off inside `what` compares
    // unequal. `at` may equal text.size() but not exceed it, or substr throws.
    return text.substr(at, what.size()) == what;
}

std::string Where(std::uint32_t line, std::uint32_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::size_t CharLength(std::string_view text, std::size_t at) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    // The lead byte of a UTF-8 character gives its length: 0xC3 means 2, 0xE2 means 3. A stray
    // continuation byte counts as 1, so a walk still moves on, and the min keeps a cut-off
    // character within the text.
    std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return std::min(n, text.size() - at);
}

} // namespace

ScannedFile::ScannedFile(std::string_view text) : text_(text), facts_(ReadFacts(text)) {
    Scan();
    // A failed scan has only part of the elements, so no step is derived from it and indentStep_
    // keeps its initial value.
    if (ok())
        FindIndentStep();
}

// Finds where a name stops without checking that its characters are allowed in one. A result equal
// to `at` means that there is no name, which ReadTag tests for.
std::size_t ScannedFile::NameEnd(std::size_t at) const {
    while (at < text_.size() && SpaceAt(text_, at, facts_.xml11) == 0) {
        char c = text_[at];
        if (c == '=' || c == '/' || c == '>' || c == '<' || c == '"' || c == '\'')
            break;
        ++at;
    }
    return at;
}

std::size_t ScannedFile::SkipSpace(std::size_t at) const {
    // Moves by the length SpaceAt gives, so white space of more than one byte is passed whole.
    while (std::size_t n = SpaceAt(text_, at, facts_.xml11))
        at += n;
    return at;
}

// Reads the tag at `lt` without touching the counter or the recorded elements, so both Scan and
// TagOf can use it. Attributes are appended to `attrs`, which the caller has to pass empty; null
// skips collecting them. When it gives false, `why` is set and `end` and `empty` may not be.
bool ScannedFile::ReadTag(std::size_t lt, std::size_t& end, bool& empty, std::size_t& nameEnd,
                          std::vector<AttrSpan>* attrs, std::string& why) const {
    nameEnd = NameEnd(lt + 1);
    if (nameEnd == lt + 1) {
        why = "a '<' that starts no tag";
        return false;
    }
    std::size_t at = nameEnd;
    for (;;) {
        std::size_t spaced = SkipSpace(at);
        // Remembered because an attribute needs white space before it while the closing '>' does
        // not: <a x="1"> is read, <a x="1"y="2"> is refused.
        bool space = spaced > at;
        at = spaced;
        if (at >= text_.size())
            break;
        if (text_[at] == '>') {
            end = at + 1;
            empty = false;
            return true;
        }
        if (At(text_, at, "/>")) {
            end = at + 2;
            empty = true;
            return true;
        }
        std::size_t nameBegin = at;
        std::size_t attrNameEnd = NameEnd(at);
        // A '/' without '>' ends up here too, since NameEnd stops at it and gives an empty name.
        if (!space || attrNameEnd == nameBegin) {
            why = "a start tag with an unexpected character";
            return false;
        }
        at = SkipSpace(attrNameEnd);
        if (at >= text_.size() || text_[at] != '=') {
            why = "an attribute without '='";
            return false;
        }
        at = SkipSpace(at + 1);
        if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) {
            why = "an attribute value without quotes";
            return false;
        }
        char quote = text_[at];
        // Searches for the same quote character that opened the value, so the other kind may stand
        // inside it.
        std::size_t close = text_.find(quote, at + 1);
        if (close == npos)
            break;
        // XML forbids a literal '<' in an attribute value. The test also catches a missing closing
        // quote when the search ran on into a later tag.
        if (text_.substr(at + 1, close - at - 1).find('<') != npos) {
            why = "a '<' in an attribute value";
            return false;
        }
        // The value range excludes the quotes. For x="ab" with x at byte 3 the name is [3, 4) and
        // the value [6, 8), where 8 is the closing quote.
        if (attrs)
            attrs->push_back(AttrSpan{nameBegin, attrNameEnd, at + 1, close, quote});
        at = close + 1;
    }
    why = "a start tag that is not closed";
    return false;
}

void ScannedFile::SkipPi(std::size_t lt, std::size_t close, LineCounter& counter) const {
    // The target and the white space after it are markup, the rest a literal.
    counter.AdvanceTo(SkipSpace(NameEnd(lt + 2)));
    counter.AdvanceTo(close + 2, LineCounter::Context::Literal);
}

// Gives the offset after the '>' that ends the declaration, or npos when the text ends first. A
// '>' in a quoted string or in the internal subset does not count. Ordinary bytes move just `at`;
// the counter catches up at the next literal or at the closing '>'.
std::size_t ScannedFile::SkipDoctype(std::size_t lt, LineCounter& counter) const {
    // A quoted string at `at`, passed as a literal; npos when not closed.
    auto quoted = [&](std::size_t at) -> std::size_t {
        std::size_t close = text_.find(text_[at], at + 1);
        if (close == npos)
            return npos;
        counter.AdvanceTo(at + 1);
        counter.AdvanceTo(close, LineCounter::Context::Literal);
        return close + 1;
    };
    // The caller has matched "<!DOCTYPE", nine bytes.
    std::size_t at = lt + 9;
    while (at < text_.size()) {
        char c = text_[at];
        if (c == '"' || c == '\'') {
            at = quoted(at);
            if (at == npos)
                return npos;
        } else if (c == '>') {
            counter.AdvanceTo(at + 1);
            return at + 1;
        } else if (c != '[') {
            ++at;
        } else {
            // The internal subset, up to its ']'.
            ++at;
            for (;;) {
                if (at >= text_.size())
                    return npos;
                c = text_[at];
                if (c == ']') {
                    // Back to the outer loop, which still has to find the '>' after the ']'.
                    ++at;
                    break;
                }
                // Comments and processing instructions are tested before the plain '<' because
                // quotes and brackets mean nothing in them: the apostrophe in <!-- don't --> would
                // otherwise open a quoted string.
                if (At(text_, at, "<!--")) {
                    std::size_t close = text_.find("-->", at + 4);
                    if (close == npos)
                        return npos;
                    counter.AdvanceTo(at);
                    at = close + 3;
                    counter.AdvanceTo(at, LineCounter::Context::Literal);
                } else if (At(text_, at, "<?")) {
                    std::size_t close = text_.find("?>", at + 2);
                    if (close == npos)
                        return npos;
                    counter.AdvanceTo(at);
                    SkipPi(at, close, counter);
                    at = close + 2;
                } else if (c == '<') {
                    // A markup declaration: up to '>' outside its quoted strings.
                    ++at;
                    // An entity value may hold the end character, as in <!ENTITY e "a>b">, so
                    // quoted strings are passed whole.
                    while (at < text_.size() && text_[at] != '>') {
                        if (text_[at] == '"' || text_[at] == '\'') {
                            at = quoted(at);
                            if (at == npos)
                                return npos;
                        } else {
                            ++at;
                        }
                    }
                    if (at >= text_.size())
                        return npos;
                    ++at;
                } else if (c == '"' || c == '\'') {
                    at = quoted(at);
                    if (at == npos)
                        return npos;
                } else {
                    ++at;
                }
            }
        }
    }
    return npos;
}

void ScannedFile::Fail(const std::string& what, std::size_t at) {
    // Counts afresh from the start of the text because the counter of the scan may already be past
    // `at`: SkipDoctype moves it on before an unclosed declaration is reported at its '<'.
    LineCounter counter(text_, facts_);
    counter.AdvanceTo(at);
    error_ = what + " at " + Where(counter.line(), counter.column());
}

void ScannedFile::Scan() {
    using Context = LineCounter::Context;
    LineCounter counter(text_, facts_);
    // Holds indices into elements_, which stay right while it grows.
    std::vector<std::int32_t> open; // the elements not closed yet, innermost last
    std::vector<AttrSpan> attrs;    // of the start tag being read
    bool rootSeen = false, doctypeSeen = false;
    std::size_t at = facts_.bomSize;
    for (;;) {
        // A round of this loop takes the text up to the next '<' and the one piece of markup
        // there, and leaves `at` behind it. The longer openings are tested before "<!", and "</"
        // before a start tag, because the first match wins.
        std::size_t lt = text_.find('<', at);
        std::size_t stop = lt == npos ? text_.size() : lt;
        if (open.empty()) {
            // Outside the root element only white space stands between markup.
            std::size_t first = SkipSpace(at);
            if (first < stop)
                return Fail("character data outside the root element", first);
        }
        // Leaves the counter exactly at the '<'; the branches below rely on that when they read
        // the layout of the line.
        counter.AdvanceTo(stop, open.empty() ? Context::Markup : Context::CharacterData);
        if (lt == npos)
            break;
        if (At(text_, lt, "<!--")) {
            // The search starts behind "<!--", so the dashes of the opening cannot serve as the
            // closing ones in <!-->.
            std::size_t close = text_.find("-->", lt + 4);
            if (close == npos)
                return Fail("a comment that is not closed", lt);
            at = close + 3;
            counter.AdvanceTo(at, Context::Literal);
        } else if (At(text_, lt, "<?")) {
            // The XML declaration may hold "?>" in its quoted values.
            std::size_t declEnd = lt == facts_.bomSize ? XmlDeclarationEnd(text_, lt) : 0;
            // declEnd is 0 when no XML declaration stands here and npos when it is not closed.
            // Otherwise it lies behind the "?>", and the 2 taken off gives the offset of "?>"
            // itself, as find does.
            std::size_t close =
                declEnd != 0 ? (declEnd == npos ? npos : declEnd - 2) : text_.find("?>", lt + 2);
            if (close == npos)
                return Fail("a processing instruction that is not closed", lt);
            SkipPi(lt, close, counter);
            at = close + 2;
        } else if (At(text_, lt, "<![CDATA[")) {
            if (open.empty())
                return Fail("a CDATA section outside the root element", lt);
            // Any '<' up to the first "]]>" is content, so the whole section is passed in one
            // step.
            std::size_t close = text_.find("]]>", lt + 9);
            if (close == npos)
                return Fail("a CDATA section that is not closed", lt);
            at = close + 3;
            counter.AdvanceTo(at, Context::Literal);
        } else if (At(text_, lt, "<!DOCTYPE")) {
            if (rootSeen || doctypeSeen)
                return Fail("a document type declaration after the prolog", lt);
            doctypeSeen = true;
            at = SkipDoctype(lt, counter);
            if (at == npos)
                return Fail("a document type declaration that is not closed", lt);
        } else if (At(text_, lt, "<!")) {
            return Fail("unknown markup", lt);
        } else if (At(text_, lt, "</")) {
            if (open.empty())
                return Fail("an end tag without a start tag", lt);
            ElementSpan& element = elements_[static_cast<std::size_t>(open.back())];
            std::size_t nameEnd = NameEnd(lt + 2);
            std::string_view name = text_.substr(lt + 2, nameEnd - lt - 2);
            // The names are compared byte by byte, prefix and case included: </A> does not close
            // <a>.
            if (name != text_.substr(element.begin + 1, element.nameSize))
                return Fail("an end tag that does not match its start tag", lt);
            std::size_t gt = SkipSpace(nameEnd);
            if (gt >= text_.size() || text_[gt] != '>')
                return Fail("an end tag that is not closed", lt);
            // The counter still stands at the '<' of the end tag, so the three layout fields
            // describe that tag's line. They have to be read before the counter moves on.
            element.closeBegin = lt;
            element.closeEnd = gt + 1;
            element.closeLineStart = counter.lineStart();
            element.closeIndentEnd = counter.indentEnd();
            element.closeStartsLine = counter.atIndent();
            open.pop_back();
            at = gt + 1;
            counter.AdvanceTo(at);
        } else {
            // `open` is empty again once the root element is closed, so a further start tag would
            // be a sibling of the root.
            if (rootSeen && open.empty())
                return Fail("a second root element", lt);
            rootSeen = true;
            ElementSpan element{};
            std::string why;
            std::size_t nameEnd = 0;
            attrs.clear();
            if (!ReadTag(lt, element.end, element.empty, nameEnd, &attrs, why))
                return Fail(why, lt);
            // The layout is read at the '<', before the counter passes the attributes, because a
            // tag may run over several lines.
            element.begin = lt;
            element.lineStart = counter.lineStart();
            element.indentEnd = counter.indentEnd();
            element.startsLine = counter.atIndent();
            // The values are passed as literals and the stretches between them as markup, in the
            // order in which they stand, so the counter only moves forward.
            for (const AttrSpan& attr : attrs) {
                counter.AdvanceTo(attr.valueBegin);
                counter.AdvanceTo(attr.valueEnd, Context::Literal);
            }
            counter.AdvanceTo(element.end);
            // Line and column are those right behind the tag's '>', not those of its '<'.
            // FindStartTag searches by this position.
            element.line = counter.line();
            element.column = counter.column();
            // For <item> at byte 10 the name ends at 15, which gives 15 - 10 - 1 = 4.
            element.nameSize = static_cast<std::uint32_t>(nameEnd - lt - 1);
            element.parent = open.empty() ? -1 : open.back();
            element.lastChild = -1;
            // An empty-element tag has no end tag, so the closing offsets fall together at its
            // end. closeEnd is thus usable for any recorded element, and code that cuts or inserts
            // after one needs no special case.
            if (element.empty) {
                element.closeBegin = element.closeEnd = element.end;
                element.closeLineStart = element.lineStart;
                element.closeIndentEnd = element.indentEnd;
                element.closeStartsLine = false;
            }
            auto index = static_cast<std::int32_t>(elements_.size());
            // Overwritten by later children, so the last one stays. The parent was pushed before
            // its children and is already in place.
            if (element.parent >= 0)
                elements_[static_cast<std::size_t>(element.parent)].lastChild = index;
            elements_.push_back(element);
            if (!element.empty)
                open.push_back(index);
            at = element.end;
        }
    }
    // The text ended within an element; the innermost open one is reported, at its start tag.
    if (!open.empty()) {
        const ElementSpan& element = elements_[static_cast<std::size_t>(open.back())];
        return Fail("an element that is not closed", element.begin);
    }
    if (!rootSeen)
        Fail("no root element", text_.size());
}

// Lets parent and child pairs vote: where both begin their lines, what the child's indentation
// adds to the parent's counts once as a step, and the most frequent step wins.
void ScannedFile::FindIndentStep() {
    std::map<std::string_view, std::size_t> steps;
    for (const ElementSpan& element : elements_) {
        if (element.parent < 0 || !element.startsLine)
            continue;
        const ElementSpan& parent = elements_[static_cast<std::size_t>(element.parent)];
        if (!parent.startsLine)
            continue;
        std::string_view mine = IndentOf(element), theirs = IndentOf(parent);
        // The child has to repeat the parent's indentation and add to it: two spaces under none
        // count as a step of two, while a tab under two spaces counts as nothing.
        if (mine.size() > theirs.size() && mine.substr(0, theirs.size()) == theirs)
            ++steps[mine.substr(theirs.size())];
    }
    std::size_t best = 0;
    for (const auto& [step, count] : steps) {
        // The map is sorted and the comparison strict, so among equal counts the step that sorts
        // first wins: a tab before a space, two spaces before four. With no pair at all,
        // indentStep_ stays as it was.
        if (count > best) {
            best = count;
            indentStep_ = std::string(step);
        }
    }
}

std::string_view ScannedFile::IndentOf(const ElementSpan& element) const {
    return text_.substr(element.lineStart, element.indentEnd - element.lineStart);
}

const ElementSpan* ScannedFile::ElementAt(std::size_t begin) const {
    // Works because the scan appends elements as it meets their '<', so `begin` rises strictly.
    auto it = std::lower_bound(
        elements_.begin(), elements_.end(), begin,
        [](const ElementSpan& element, std::size_t offset) { return element.begin < offset; });
    return it != elements_.end() && it->begin == begin ? &*it : nullptr;
}

StartTag ScannedFile::TagOf(const ElementSpan& element) const {
    StartTag tag{element.begin,
                 element.end,
                 element.empty,
                 std::string(text_.substr(element.begin + 1, element.nameSize)),
                 {}};
    std::size_t end = 0, nameEnd = 0;
    bool empty = false;
    std::string why;
    // The result is ignored because the scan has already read this very tag without error; the
    // call is made to fill the attributes.
    ReadTag(element.begin, end, empty, nameEnd, &tag.attrs, why);
    return tag;
}

// Walks from the start of the text one whole character at a time. A column past the end of its
// line is overrun: the counter reaches the next line, the loop stops, and the mismatch gives
// nullopt.
std::optional<std::size_t> ScannedFile::OffsetOf(std::uint32_t line, std::uint32_t column) const {
    LineCounter counter(text_, facts_);
    while (counter.position() < text_.size() &&
           (counter.line() < line || (counter.line() == line && counter.column() < column)))
        counter.AdvanceTo(counter.position() + CharLength(text_, counter.position()));
    if (counter.line() == line && counter.column() == column)
        return counter.position();
    return std::nullopt;
}

std::optional<StartTag> ScannedFile::FindStartTag(std::uint32_t line, std::uint32_t column,
                                                  std::string* why) const {
    auto fail = [&](const std::string& reason) -> std::optional<StartTag> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!ok())
        return fail("the file cannot be read as XML: " + error_);
    // Tags do not overlap, so their end positions rise in the order of elements_ and the search by
    // line and column is valid.
    auto it = std::lower_bound(
        elements_.begin(), elements_.end(), std::make_pair(line, column),
        [](const ElementSpan& element, std::pair<std::uint32_t, std::uint32_t> site) {
            return std::make_pair(element.line, element.column) < site;
        });
    if (it != elements_.end() && it->line == line && it->column == column)
        return TagOf(*it);
    std::string where = Where(line, column);
    // No tag ends at the position; what follows only picks the message that tells best why.
    std::optional<std::size_t> offset = OffsetOf(line, column);
    if (!offset)
        return fail("the file has no " + where);
    // A successful scan has a root element, so front() exists. This return also ensures that the
    // offset is above 0 for the read of text_[*offset - 1] below.
    if (*offset <= elements_.front().begin)
        return fail(where + " is before the root element, where no element is written");
    // An entity reference ends in ';', so a position right behind one, as after &item;, is taken
    // to be that of an element that the entity brings in.
    if (text_[*offset - 1] == ';')
        return fail("no start tag ends at " + where +
                    ": the element there is written by an entity reference");
    return fail("no start tag ends at " + where);
}

std::optional<std::size_t> ScannedFile::ElementEnd(const StartTag& tag, std::string* why) const {
    const ElementSpan* element = ElementAt(tag.begin);
    // Both offsets have to agree, so a tag from another text is refused. ok() is needed as well,
    // since an element recorded before a scan error may lack its end.
    if (!ok() || element == nullptr || element->end != tag.end) {
        if (why)
            *why = ok() ? "no start tag of the file begins at byte " + std::to_string(tag.begin)
                        : "the file cannot be read as XML: " + error_;
        return std::nullopt;
    }
    return element->closeEnd;
}

std::optional<StartTag> FindStartTag(std::string_view text, std::uint32_t line,
                                     std::uint32_t column, std::string* why) {
    // The file is scanned anew for the one call; for several lookups in one text a ScannedFile
    // kept by the caller saves the repeated scans.
    return ScannedFile(text).FindStartTag(line, column, why);
}

std::optional<std::size_t> ElementEnd(std::string_view text, const StartTag& tag,
                                      std::string* why) {
    return ScannedFile(text).ElementEnd(tag, why);
}

// `text` must be the text the tag was read from. The name is compared as written, prefix included,
// and the pointer returned leads into tag.attrs, so it is valid no longer than the tag.
const AttrSpan* FindAttr(std::string_view text, const StartTag& tag, std::string_view name) {
    for (const AttrSpan& attr : tag.attrs) {
        if (text.substr(attr.nameBegin, attr.nameEnd - attr.nameBegin) == name)
            return &attr;
    }
    return nullptr;
}

const AttrSpan* RequireAttr(std::string_view text, const StartTag& tag, std::string_view name,
                            std::string* why) {
    const AttrSpan* attr = FindAttr(text, tag, name);
    if (attr == nullptr && why) {
        // The position is counted only when a message is wanted, as it means a walk from the start
        // of the text. It is that of the tag's '<', unlike the position FindStartTag takes.
        LineCounter counter(text, ReadFacts(text));
        counter.AdvanceTo(tag.begin);
        *why = "the start tag <" + tag.name + "> at " + Where(counter.line(), counter.column()) +
               " does not write the attribute \"" + std::string(name) +
               "\": its value is not written there (a default of the DTD or schema?)";
    }
    return attr;
}

} // namespace targetdb::source
