/*
 * Checks a source scanner against itself and against Xerces-C++. The self-check first tests the
 * offsets of each scanned element, then builds splices from those offsets, applies them and scans
 * the result again. The comparison looks up each site the parser reports and then matches the
 * totals. Helpers return an empty string for success, and the first non-empty message travels
 * straight up to the caller.
 */
#include "SourceScanCheck.h"

#include "ParserSites.h"

#include <cstddef>
#include <vector>

#include "source/Splice.h"
#include "source/StartTagScanner.h"

namespace fuzzharness {

namespace {

namespace src = targetdb::source;

std::string At(const src::ElementSpan& e) {
    return " (element at byte " + std::to_string(e.begin) + ")";
}

std::string CheckTags(const src::ScannedFile& file) {
    std::string_view text = file.text();
    for (const src::ElementSpan& e : file.elements()) {
        // For "<a>x</a>" the four offsets are 0, 3, 4 and 8. Equality is allowed after e.end so
        // that an empty-element tag can have its end there too. This test comes first because it
        // keeps the indexing below inside the text.
        if (!(e.begin < e.end && e.end <= e.closeBegin && e.closeBegin <= e.closeEnd &&
              e.closeEnd <= text.size()))
            return "tag offsets out of order" + At(e);
        if (text[e.begin] != '<' || text[e.end - 1] != '>' || text[e.closeEnd - 1] != '>')
            return "a tag that does not start with '<' and end with '>'" + At(e);
        src::StartTag tag = file.TagOf(e);
        // The bytes at e.begin and e.end - 1 are now known to differ, so the tag has at least two
        // bytes and e.end - 2 cannot wrap around.
        if (tag.empty != e.empty || tag.empty != (text.substr(e.end - 2, 2) == "/>"))
            return "an empty-element tag misread" + At(e);
        for (const src::AttrSpan& a : tag.attrs) {
            // In <e a="x"> the name spans 3 to 4 and the value 6 to 7, quotes excluded. An empty
            // value has valueBegin equal to valueEnd, and valueEnd stays below e.end because the
            // closing quote is part of the tag.
            if (!(e.begin < a.nameBegin && a.nameBegin < a.nameEnd && a.nameEnd < a.valueBegin &&
                  a.valueBegin <= a.valueEnd && a.valueEnd < e.end))
                return "attribute offsets out of order" + At(e);
            if (text[a.valueBegin - 1] != a.quote || text[a.valueEnd] != a.quote ||
                text.substr(a.valueBegin, a.valueEnd - a.valueBegin).find(a.quote) !=
                    std::string_view::npos)
                return "an attribute value not between its quotes" + At(e);
            if (src::FindAttr(text, tag, text.substr(a.nameBegin, a.nameEnd - a.nameBegin)) ==
                nullptr)
                return "an attribute FindAttr does not find" + At(e);
        }
        std::string why;
        // Comparing begin, and not just success, also catches two elements that share one line and
        // column.
        auto found = file.FindStartTag(e.line, e.column, &why);
        if (!found || found->begin != e.begin)
            return "an element not found again at its site: " + why + At(e);
        // ElementEnd starts from the tag alone, so this compares a second way of finding the end
        // with the one the scan recorded.
        auto end = file.ElementEnd(tag, &why);
        if (!end || *end != e.closeEnd)
            return "ElementEnd differs from the scan" + At(e);
    }
    return "";
}

// The number of elements from `e` to the end of its end tag, itself included.
std::size_t SubtreeSize(const src::ScannedFile& file, const src::ElementSpan& e) {
    std::size_t n = 0;
    // In <r><a><b/></a><c/></r>, a runs from 3 to 14: a at 3 and b at 6 count, while c at 14 is
    // excluded by the strict upper bound, which gives 2.
    for (const src::ElementSpan& other : file.elements())
        n += other.begin >= e.begin && other.begin < e.closeEnd;
    return n;
}

// Applies one edit and scans the result from scratch. Only readability and the element count are
// compared, so `wantElements` must be worked out from the count before the edit.
std::string CheckEdit(const src::ScannedFile& file, const char* what,
                      std::vector<src::Splice> splices, std::size_t wantElements) {
    std::string why;
    auto edited = src::ApplyChecked(file.text(), std::move(splices), &why);
    if (!edited)
        return std::string(what) + ": " + why;
    src::ScannedFile after(*edited);
    if (!after.ok())
        return std::string(what) + " gives a text the scanner refuses: " + after.error();
    if (after.elements().size() != wantElements)
        return std::string(what) + " gives " + std::to_string(after.elements().size()) +
               " elements, not " + std::to_string(wantElements);
    return "";
}

// Tries each kind of edit on one element. Every edit starts from the unedited text, so the offsets
// in `tag` stay valid and each expected count is relative to the same `count`.
std::string CheckEdits(const src::ScannedFile& file, const src::ElementSpan& e) {
    std::string_view text = file.text();
    std::size_t count = file.elements().size();
    src::StartTag tag = file.TagOf(e);
    std::string broken;
    // Once one edit has failed, later ones are not applied, which keeps the first message.
    auto check = [&](const char* what, std::vector<src::Splice> splices, std::size_t want) {
        if (broken.empty())
            broken = CheckEdit(file, what, std::move(splices), want);
    };
    if (!tag.attrs.empty()) {
        const src::AttrSpan& first = tag.attrs.front();
        // The value mixes markup characters, both quotes and the white space that attribute
        // normalization would alter. A '<' or a quote left unescaped could end the value early or
        // make the text unreadable.
        check("ChangeValue", {src::ChangeValue(text, tag, first, "a&<'\"\t\n\r>b")}, count);
        check("CutAttribute", {src::CutAttribute(text, tag, first)}, count);
    }
    // Skipped when the name is taken, since XML forbids two attributes of the same name in one
    // tag.
    if (src::FindAttr(text, tag, "fz") == nullptr)
        check("AddAttribute", {src::AddAttribute(text, tag, "fz", "v'\"")}, count);
    std::string why;
    auto child = src::AppendChild(file, tag, "<fz>\n  <fy/>\n</fz>", &why);
    if (!child)
        return "AppendChild refused: " + why;
    // The added text holds two elements, fz and the fy inside it.
    check("AppendChild", *child, count + 2);
    // A negative parent marks the root. A sibling beside it, or its removal, would leave a
    // document without exactly one root element.
    if (e.parent >= 0) {
        auto next = src::InsertAfter(file, tag, "<fz/>", &why);
        if (!next)
            return "InsertAfter refused: " + why;
        check("InsertAfter", *next, count + 1);
        auto cut = src::CutElement(file, tag, &why);
        if (!cut)
            return "CutElement refused: " + why;
        // Cutting takes the descendants along: of four elements, cutting one that has a single
        // child leaves two.
        check("CutElement", {*cut}, count - SubtreeSize(file, e));
    }
    return broken.empty() ? "" : broken + At(e);
}

} // namespace

std::string CheckSourceScan(std::string_view text) {
    src::ScannedFile file(text);
    if (!file.ok()) {
        // The scan may have stopped before recording an element, so the first position is tried as
        // well as every recorded site.
        bool found = file.FindStartTag(1, 1, nullptr).has_value();
        for (const src::ElementSpan& e : file.elements())
            found = found || file.FindStartTag(e.line, e.column, nullptr).has_value();
        return found ? "a lookup in a text the scanner refuses succeeds" : "";
    }
    if (file.elements().empty())
        return "a text read without any element";
    if (std::string broken = CheckTags(file); !broken.empty())
        return broken;
    // Edits on a few elements: the root, the last, and one in the middle.
    const auto& elements = file.elements();
    // Five elements give the indexes 0, 2 and 4; a single element is checked three times. The
    // empty case has already returned, so size() - 1 cannot wrap.
    for (std::size_t i : {std::size_t{0}, elements.size() / 2, elements.size() - 1}) {
        if (std::string broken = CheckEdits(file, elements[i]); !broken.empty())
            return broken;
    }
    return "";
}

std::string CheckAgainstParser(std::string_view text) {
    // Tested before the loop to spare two parses; the overload for one mode tests it again because
    // it can be called directly.
    if (!src::EditableEncoding(text, nullptr))
        return "";
    for (ParseMode mode : {ParseMode::Plain, ParseMode::AsLibrary}) {
        std::string broken = CheckAgainstParser(text, mode);
        if (!broken.empty())
            return (mode == ParseMode::Plain ? "plain parse: " : "parsed as the library does: ") +
                   broken;
    }
    return "";
}

std::string CheckAgainstParser(std::string_view text, ParseMode mode) {
    Parsed parsed = ParseSites(std::string(text), mode);
    if (!parsed.ok || !src::EditableEncoding(text, nullptr))
        return "";
    src::ScannedFile file(text);
    if (!file.ok())
        return "the scanner refuses a document the parser reads: " + file.error();
    // Counts the sites whose tags stand in the text itself, for the comparison of totals at the
    // end.
    std::size_t written = 0;
    for (const Site& site : parsed.sites) {
        std::string why;
        auto tag = file.FindStartTag(site.line, site.column, &why);
        std::string at = " <" + site.name + "> at line " + std::to_string(site.line) + ", column " +
                         std::to_string(site.column);
        // With an entity e defined as "<b/>", <a>&e;</a> gives sites for a and b, but only a has a
        // tag in the document's content. Looking up b must fail, and `written` stays at 1.
        if (site.fromEntity) {
            if (tag)
                return "an element of an entity's text found as <" + tag->name + ">:" + at;
            continue;
        }
        ++written;
        if (!tag)
            return "an element the parser reports is not found:" + at + ": " + why;
        if (tag->name != site.name)
            return "an element the parser reports is found as <" + tag->name + ">:" + at;
    }
    // The lookups above only show that the scanner knows the parser's elements. Equal totals also
    // rule out elements that the scanner alone records, such as a tag read out of a comment.
    if (written != file.elements().size())
        return "the parser reports " + std::to_string(written) + " elements, the scanner " +
               std::to_string(file.elements().size());
    return "";
}

} // namespace fuzzharness
