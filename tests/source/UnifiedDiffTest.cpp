// The unified diff of a dry run's file texts: exact hunks for the cases that
// matter (a changed line, lines added at the end, a lost final newline, CRLF
// line ends, far-apart changes in two hunks), and for larger random changes a
// diff that `patch` applies to give the new text, with no more changed lines
// than needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "Files.h"
#include "source/UnifiedDiff.h"

namespace {

struct DiffCase {
    const char* name;
    std::string before, after, expected;
};

std::string Numbered(int from, int to, const std::string& mark = "") {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += mark + "line " + std::to_string(i) + "\n";
    return s;
}

TEST(Diff, Hunks) {
    const DiffCase cases[] = {
        {"same", "a\nb\n", "a\nb\n", ""},
        {"one_line", "a\nb\nc\n", "a\nB\nc\n", "--- f\n+++ f\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"added_at_the_end", "a\n", "a\nb\n", "--- f\n+++ f\n@@ -1 +1,2 @@\n a\n+b\n"},
        {"into_an_empty_file", "", "a\n", "--- f\n+++ f\n@@ -0,0 +1 @@\n+a\n"},
        {"no_final_newline", "a\nb", "a\nc",
         "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
         "\\ No newline at end of file\n"},
        {"crlf_kept_in_the_lines", "a\r\nb\r\n", "a\r\nB\r\n",
         "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+B\r\n"},
        // Changes six lines apart share a hunk, seven apart do not (as diff -u).
        {"joined_across_six_lines", Numbered(1, 16),
         "line 1\nLINE 2\n" + Numbered(3, 8) + "LINE 9\n" + Numbered(10, 16),
         "--- f\n+++ f\n@@ -1,12 +1,12 @@\n line 1\n-line 2\n+LINE 2\n" + Numbered(3, 8, " ") +
             "-line 9\n+LINE 9\n line 10\n line 11\n line 12\n"},
        {"split_across_seven_lines", Numbered(1, 16),
         "line 1\nLINE 2\n" + Numbered(3, 9) + "LINE 10\n" + Numbered(11, 16),
         "--- f\n+++ f\n@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
         "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+LINE 10\n line 11\n line 12\n"
         " line 13\n"},
        {"two_hunks", Numbered(1, 20), "line 1\nLINE 2\n" + Numbered(3, 18) + "LINE 19\nline 20\n",
         "--- f\n+++ f\n@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
         "@@ -16,5 +16,5 @@\n line 16\n line 17\n line 18\n-line 19\n+LINE 19\n line 20\n"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, targetdb::source::UnifiedDiff("f", c.before, c.after));
    }
}

// The length of the longest common subsequence of two line lists.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;)
            next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        std::swap(row, next);
    }
    return row[0];
}

TEST(Diff, PatchAppliesIt) {
    if (std::system("patch --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no patch program";
    testsupport::TempDir temp;
    std::mt19937 random(7);
    // Few changes, and many: hundreds of changed lines.
    const struct { int rounds, lines, edits; } sizes[] = {{20, 200, 10}, {6, 600, 300}};
    for (const auto& size : sizes)
        for (int round = 0; round < size.rounds; ++round) {
            SCOPED_TRACE(std::to_string(size.edits) + " edits, round " + std::to_string(round));
            std::vector<std::string> lines;
            for (int i = 0; i < size.lines; ++i)
                lines.push_back("<reg id=\"r" + std::to_string(i % 50) + "\"/>\n");
            const std::vector<std::string> original = lines;
            std::string before;
            for (const std::string& l : lines)
                before += l;
            for (int k = 0; k < size.edits; ++k) {
                std::size_t at = random() % lines.size();
                switch (random() % 3) {
                case 0:
                    lines[at] = "<changed/>\n";
                    break;
                case 1:
                    lines.insert(lines.begin() + at, "<new/>\n");
                    break;
                default:
                    lines.erase(lines.begin() + at);
                }
            }
            std::string after;
            for (const std::string& l : lines)
                after += l;
            const std::string old = temp / "old.xml", out = temp / "out.xml", diff = temp / "d";
            const std::string text = targetdb::source::UnifiedDiff("old.xml", before, after);
            testsupport::WriteFile(old, before);
            testsupport::WriteFile(diff, text);
            const std::string command =
                "patch -s -o " + out + " " + old + " < " + diff + " > /dev/null 2>&1";
            ASSERT_EQ(0, std::system(command.c_str()));
            EXPECT_EQ(after, testsupport::ReadFile(out));
            // The script is a shortest one: every line not in a longest common
            // subsequence is removed or added, and no other.
            std::size_t changed = 0;
            for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
                if ((text[at] == '+' || text[at] == '-') && text.compare(at, 4, "--- ") != 0 &&
                    text.compare(at, 4, "+++ ") != 0)
                    ++changed;
            EXPECT_EQ(original.size() + lines.size() - 2 * CommonLines(original, lines), changed);
        }
}

} // namespace
