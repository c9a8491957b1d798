// The scanner over the real device files of ../shared/data: every element
// the parser reports is found at its site, the splices keep the scanner's
// rules (fuzz/SourceScanCheck.h), and an edit of each kind changes only the
// lines it must. The sizes and scan times are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "ParserSites.h"
#include "SourceScanCheck.h"
#include "source/Splice.h"
#include "source/StartTagScanner.h"

namespace {

namespace fs = std::filesystem;
namespace src = targetdb::source;

// The error code lets a missing directory give an empty list instead of an exception, which the
// test turns into a skip. Sorting makes the order of the files the same on each run.
std::vector<std::string> RealFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(REAL_DATA, ec)) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() &&
            (ext == ".svd" || ext == ".pdsc" || ext == ".atdf" || ext == ".xsd"))
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    // What follows the last line feed is a line even when empty: "a\n" gives "a" and "", and an
    // empty text gives one empty line. Losing or gaining a final line feed therefore counts as a
    // changed line.
    lines.push_back(text.substr(at));
    return lines;
}

// How many lines of `before` an edit removed and how many it added, outside
// the lines the two texts share at their start and end.
std::pair<std::size_t, std::size_t> LinesChanged(const std::string& before,
                                                 const std::string& after) {
    std::vector<std::string> a = Lines(before), b = Lines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into lines the prefix has taken, or repeated lines would count
    // twice. With two equal lines before and three after, the prefix is 2 and the suffix stays 0,
    // which gives 0 removed and 1 added.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {a.size() - prefix - suffix, b.size() - prefix - suffix};
}

std::size_t LineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SourceRealFiles, EverySiteIsFoundAndEachEditChangesOnlyItsLines) {
    std::vector<std::string> files = RealFiles();
    if (files.empty())
        GTEST_SKIP() << "no device files under " << REAL_DATA;
    // A failed ASSERT leaves the whole test, so the files after it in the sorted list are not
    // checked; a failed EXPECT lets the loop go on.
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::string text = testsupport::ReadFile(path);
        fuzzharness::Parsed parsed = fuzzharness::ParseSites(text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        // The clock covers the scan alone, not the reading of the file or the parser's run.
        auto start = std::chrono::steady_clock::now();
        src::ScannedFile file(text);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(file.ok()) << file.error();
        // Equal counts catch an element that the scan recorded and the parser did not report,
        // which the lookups below would not notice.
        ASSERT_EQ(parsed.sites.size(), file.elements().size());
        for (const fuzzharness::Site& site : parsed.sites) {
            std::string why;
            auto tag = file.FindStartTag(site.line, site.column, &why);
            ASSERT_TRUE(tag.has_value()) << site.name << " at " << site.line << ": " << why;
            ASSERT_EQ(site.name, tag->name) << site.line;
        }
        std::printf("[ measure  ] %s: %zu bytes, %zu elements, scanned in %.3f s\n",
                    fs::path(path).filename().c_str(), text.size(), file.elements().size(),
                    seconds);
        EXPECT_EQ("", fuzzharness::CheckSourceScan(text));

        // An element past the middle that has attributes, a one-line start
        // tag, and its lines to itself.
        const auto& elements = file.elements();
        const src::ElementSpan* e = nullptr;
        // The search stops at the first element that fits. It needs a parent so that a sibling can
        // follow it, and nothing but blanks after its end up to the line feed, so that cutting it
        // takes whole lines.
        for (std::size_t i = elements.size() / 2; i < elements.size() && !e; ++i) {
            const src::ElementSpan& c = elements[i];
            std::size_t after = c.closeEnd;
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
                ++after;
            if (c.parent >= 0 && c.startsLine && !file.TagOf(c).attrs.empty() &&
                text.substr(c.begin, c.end - c.begin).find('\n') == std::string::npos &&
                after < text.size() && text[after] == '\n')
                e = &c;
        }
        if (e == nullptr) {
            std::printf("[ measure  ]   no element with attributes on its own line to edit\n");
            continue;
        }
        src::StartTag tag = file.TagOf(*e);
        const src::AttrSpan& attr = tag.attrs.front();
        using Changed = std::pair<std::size_t, std::size_t>;
        // Each edit is applied to the original text, never to the result of an earlier one, so the
        // offsets in the tag and the attribute stay valid. As the start tag lies on one line, a
        // change inside it replaces exactly that line: 1 removed, 1 added.
        EXPECT_EQ(
            Changed(1, 1),
            LinesChanged(text, src::Apply(text, {src::ChangeValue(text, tag, attr, "edited")})));
        EXPECT_EQ(
            Changed(1, 1),
            LinesChanged(text, src::Apply(text, {src::AddAttribute(text, tag, "edited", "1")})));
        EXPECT_EQ(Changed(1, 1),
                  LinesChanged(text, src::Apply(text, {src::CutAttribute(text, tag, attr)})));
        // The child goes into the first element of the scan, not into the chosen one. Here and for
        // the sibling below, 0 removed and 1 added means that the new element gets its own line
        // and no existing line is touched.
        auto child = src::AppendChild(file, file.TagOf(elements[0]), "<added/>", nullptr);
        ASSERT_TRUE(child.has_value());
        EXPECT_EQ(Changed(0, 1), LinesChanged(text, src::Apply(text, *child)));
        auto next = src::InsertAfter(file, tag, "<added/>", nullptr);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(Changed(0, 1), LinesChanged(text, src::Apply(text, *next)));
        auto cut = src::CutElement(file, tag, nullptr);
        ASSERT_TRUE(cut.has_value());
        // An element with two line feeds between its start and its closing end covers three lines,
        // hence the one added. Cutting it must remove all of them and leave no blank line behind.
        std::size_t spanned =
            LineCount(std::string_view(text).substr(e->begin, e->closeEnd - e->begin)) + 1;
        EXPECT_EQ(Changed(spanned, 0), LinesChanged(text, src::Apply(text, {*cut})));
    }
}

} // namespace
