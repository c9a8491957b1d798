/*
 * Pins down how uPathSplitter cuts a path into drive, directory, file name and extension, and how
 * it joins them again. Table cases drive the splitting, composing and setter tests; the single
 * tests cover clearing, short lengths and overflow. Destinations are filled with junk first, so
 * that bytes set to zero, bytes left alone and bytes written past the length can be told apart.
 * Overflowed() is read after MakePath in the overflow tests, because a composition can be too long
 * even when each part fits.
 */
#include "util/uPathSplitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using Quorvel::uPathSplitter;

namespace {

// The size of the directory, file name and extension fields and of a full destination. With the
// terminator counted, the longest text is 259 characters.
constexpr int kWidth = 260;
// Must differ from zero, or a cleared byte would look the same as one never written.
constexpr char kJunk = '\x7f';

// Looks at the full count rather than stopping at a terminator, so leftovers behind an empty
// string are found too.
bool AllZero(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// A destination of 260 bytes pre-filled with junk, followed by guard bytes that MakePath
// must never touch.
struct Dest {
    std::vector<char> bytes = std::vector<char>(kWidth + 8, kJunk);
    char* data() { return bytes.data(); }
    // Needs a zero byte written beforehand, since the junk fill holds none. Tests with a short
    // length read a counted string_view instead.
    std::string Text() const { return std::string(bytes.data()); }
    // Pass the length given to MakePath: the bytes from that index on, guard bytes included, must
    // still be junk.
    bool UntouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < bytes.size(); ++i) {
            if (bytes[i] != kJunk) {
                return false;
            }
        }
        return true;
    }
};

// Uses a fresh destination for each call, so no text from an earlier composition can make a check
// pass.
std::string Compose(uPathSplitter& s) {
    Dest d;
    s.MakePath(d.data(), kWidth);
    EXPECT_TRUE(d.UntouchedFrom(kWidth));
    return d.Text();
}

// --- Splitting ---------------------------------------------------------------------------

struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Split parts keep their punctuation, as in "D:" and ".xml", so joining them has to give back the
// input exactly, mixed separators included.
TEST_P(SplitTest, SplitsIntoPartsAndComposesBack) {
    const SplitCase& c = GetParam();
    uPathSplitter s(c.path);
    EXPECT_STREQ(s.GetDrive(), c.drive);
    EXPECT_STREQ(s.GetDir(), c.dir);
    EXPECT_STREQ(s.GetFname(), c.fname);
    EXPECT_STREQ(s.GetExt(), c.ext);
    EXPECT_EQ(std::string(s.GetFnameExt()), std::string(c.fname) + c.ext);
    EXPECT_EQ(Compose(s), c.path);
    EXPECT_FALSE(s.Overflowed());
}

// The extension starts at the last period of the file name, so "a.b.c" gives "a.b" and ".c", and
// ".profile" is all extension. Only the first colon ends a drive: "a:b:c" gives "a:" and "b:c".
// The directory runs through the last separator of either kind.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitTest,
    ::testing::Values(SplitCase{"D:\\data\\board.xml", "D:", "\\data\\", "board", ".xml"},
                      SplitCase{"board.xml", "", "", "board", ".xml"},
                      SplitCase{"/home/u/db/board.xml", "", "/home/u/db/", "board", ".xml"},
                      SplitCase{"a.b.c", "", "", "a.b", ".c"}, SplitCase{"db/", "", "db/", "", ""},
                      // mixed separators; a period inside the directory is no extension
                      SplitCase{"/opt\\fts/x.y\\board", "", "/opt\\fts/x.y\\", "board", ""},
                      SplitCase{"C:rel/f.txt", "C:", "rel/", "f", ".txt"},
                      SplitCase{"C:", "C:", "", "", ""}, SplitCase{"a:b:c", "a:", "", "b:c", ""},
                      SplitCase{"name.", "", "", "name", "."},
                      SplitCase{".profile", "", "", "", ".profile"},
                      SplitCase{"", "", "", "", ""}));

// The drive field has 3 bytes: letter, colon and terminator. A null path counts as an empty one,
// not as an overflow.
TEST(SplitPath, NullClearsEveryByteOfEveryPart) {
    uPathSplitter s("D:\\data\\board.xml");
    s.SplitPath(nullptr);
    EXPECT_TRUE(AllZero(s.GetDrive(), 3));
    EXPECT_TRUE(AllZero(s.GetDir(), kWidth));
    EXPECT_TRUE(AllZero(s.GetFname(), kWidth));
    EXPECT_TRUE(AllZero(s.GetExt(), kWidth));
    EXPECT_EQ(Compose(s), "");
    EXPECT_FALSE(s.Overflowed());
}

// The second path has no drive or directory, so one left over from the first split would show up
// in front of "x.y".
TEST(SplitPath, ShorterPathLeavesNothingOfTheLongerOne) {
    uPathSplitter s("C:\\a\\long-file-name.extension");
    s.SplitPath("x.y");
    EXPECT_EQ(Compose(s), "x.y");
}

// --- Composing -----------------------------------------------------------------------------

struct ComposeCase {
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
    const char* path;
};

void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

// Splitting null gives four empty parts to start from, so the result depends on the setters alone.
TEST_P(ComposeTest, AddsMissingPunctuationAndSkipsEmptyParts) {
    const ComposeCase& c = GetParam();
    uPathSplitter s(nullptr);
    s.SetDrive(c.drive);
    s.SetDir(c.dir);
    s.SetFname(c.fname);
    s.SetExt(c.ext);
    EXPECT_EQ(Compose(s), c.path);
    EXPECT_FALSE(s.Overflowed());
}

// "E", "dir", "f", "txt" gains a colon, a backslash and a period. Punctuation already present is
// not doubled, and "dir/" keeps its slash. An added separator is a backslash even after "/abs/db".
// Null acts like an empty string.
INSTANTIATE_TEST_SUITE_P(
    PathParts, ComposeTest,
    ::testing::Values(ComposeCase{"E", "dir", "f", "txt", "E:dir\\f.txt"},
                      ComposeCase{"E:", "dir/", "f", ".txt", "E:dir/f.txt"},
                      ComposeCase{"", "/abs/db", "Default", ".xml", "/abs/db\\Default.xml"},
                      ComposeCase{"", "a\\", "", "", "a\\"}, ComposeCase{"D:", "", "", "", "D:"},
                      ComposeCase{"", "", "f", "", "f"}, ComposeCase{"", "", "", "xml", ".xml"},
                      ComposeCase{nullptr, nullptr, "f", nullptr, "f"},
                      ComposeCase{"", "", "", "", ""}));

// Setting a part to null empties it without marking it as lost, so the remaining parts still
// compose.
TEST(MakePath, ClearingPartsLeavesThemOut) {
    uPathSplitter s("D:\\data\\board.xml");
    s.SetFname(nullptr);
    s.SetExt(nullptr);
    EXPECT_TRUE(AllZero(s.GetFname(), kWidth));
    EXPECT_TRUE(AllZero(s.GetExt(), kWidth));
    EXPECT_EQ(Compose(s), "D:\\data\\");

    // Splitting again restores all four parts, so that the other two can be cleared on their own.
    s.SplitPath("D:\\data\\board.xml");
    s.SetDrive(nullptr);
    s.SetDir(nullptr);
    EXPECT_TRUE(AllZero(s.GetDrive(), 3));
    EXPECT_TRUE(AllZero(s.GetDir(), kWidth));
    EXPECT_EQ(Compose(s), "board.xml");
}

TEST(MakePath, ZeroFillsEveryByteUpToLen) {
    uPathSplitter s("D:\\data\\board.xml");
    Dest d;
    s.MakePath(d.data(), kWidth);
    EXPECT_EQ(d.Text(), "D:\\data\\board.xml");
    // The path has 17 characters, so bytes 17 to 259 must be zero and the guard bytes from 260 on
    // still junk.
    const std::size_t end = std::strlen("D:\\data\\board.xml");
    EXPECT_TRUE(AllZero(d.data() + end, kWidth - end));
    EXPECT_TRUE(d.UntouchedFrom(kWidth));
}

TEST(MakePath, CopiesLikeStrncpyWhenLenIsShort) {
    uPathSplitter s("abc.xml"); // 7 characters
    // Length 3 cuts the text to "abc", 7 holds it exactly without a terminator, and 8 is the first
    // length with room for one.
    for (int len : {3, 7, 8}) {
        SCOPED_TRACE(len);
        Dest d;
        s.MakePath(d.data(), len);
        const int copied = len < 7 ? len : 7;
        EXPECT_EQ(std::string_view(d.data(), copied), std::string_view("abc.xml", copied));
        if (len > 7) {
            EXPECT_EQ(d.bytes[7], 0);
        }
        EXPECT_TRUE(d.UntouchedFrom(len)); // nothing, not even a terminator, past len
    }
}

// A negative length must count as nothing to write; converted to an unsigned size it would be
// huge.
TEST(MakePath, WritesNothingForLenZeroOrNegative) {
    uPathSplitter s("abc.xml");
    for (int len : {0, -1}) {
        Dest d;
        s.MakePath(d.data(), len);
        EXPECT_TRUE(d.UntouchedFrom(0));
    }
}

// --- Setters -------------------------------------------------------------------------------

struct SetterCase {
    const char* name;
    void (uPathSplitter::*set)(const char*);
    char* (uPathSplitter::*get)();
    // Size of the field in bytes, terminator included, so the longest value it takes is one
    // character shorter.
    std::size_t width;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name << " (" << c.width << " bytes)";
}

class SetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(SetterTest, StoresValueUpToCapacityAndRefusesLonger) {
    const SetterCase& c = GetParam();
    uPathSplitter s("Q:\\keep\\name.ext");
    // The longest value that fits: 2 characters for the drive, 259 for the other parts.
    const std::string fits(c.width - 1, 'x');
    (s.*c.set)(fits.c_str());
    EXPECT_EQ(std::string((s.*c.get)()), fits);
    EXPECT_FALSE(s.Overflowed());

    // One character more leaves no room for the terminator. The value is refused whole, not cut
    // short, and the old one does not survive.
    const std::string tooLong(c.width, 'y');
    (s.*c.set)(tooLong.c_str());
    EXPECT_TRUE(AllZero((s.*c.get)(), c.width));
    // The neighbouring parts are untouched: nothing was written past the field.
    EXPECT_STREQ(s.GetDrive(), c.width == 3 ? "" : "Q:");
    // When the directory is the field under test, it has just been cleared and no longer holds its
    // first value.
    if (c.get != &uPathSplitter::GetDir) {
        EXPECT_STREQ(s.GetDir(), "\\keep\\");
    }
    // A refused value counts as a lost part: no composition uses the remaining parts.
    Dest d;
    s.MakePath(d.data(), kWidth);
    EXPECT_TRUE(s.Overflowed());
    EXPECT_TRUE(AllZero(d.data(), kWidth));
}

// The lambda names each instance after its case, so the names must be unique and made of
// characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetterTest,
    ::testing::Values(SetterCase{"Drive", &uPathSplitter::SetDrive, &uPathSplitter::GetDrive, 3},
                      SetterCase{"Dir", &uPathSplitter::SetDir, &uPathSplitter::GetDir, 260},
                      SetterCase{"Fname", &uPathSplitter::SetFname, &uPathSplitter::GetFname, 260},
                      SetterCase{"Ext", &uPathSplitter::SetExt, &uPathSplitter::GetExt, 260}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// A pointer from a getter shows what a later setter stores, so a caller who needs the old text
// must copy it first.
TEST(Getters, PointIntoTheObjectAndSeeLaterChanges) {
    uPathSplitter s("D:\\data\\board.xml");
    char* drive = s.GetDrive();
    s.SetDrive("E:");
    EXPECT_STREQ(drive, "E:");
    s.SetExt(".db");
    EXPECT_STREQ(s.GetFnameExt(), "board.db");
}

// --- Over-long paths -----------------------------------------------------------------------

TEST(Overflow, PartTooLongWhenSplittingIsClearedAndBlocksEveryComposition) {
    // One character more than a field can hold. Each path below makes a different part too long.
    const std::string longName(260, 'n');
    const std::string paths[] = {
        "/db/" + longName + ".xml",             // file name
        "/" + std::string(259, 'd') + "/f.xml", // directory of 260 characters
        "/db/f." + longName,                    // extension
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path.size());
        uPathSplitter s(path.c_str());
        Dest d;
        s.MakePath(d.data(), kWidth);
        EXPECT_TRUE(s.Overflowed());
        EXPECT_TRUE(AllZero(d.data(), kWidth));
        EXPECT_TRUE(d.UntouchedFrom(kWidth));

        // Filling in the lost part does not make the split path usable again.
        s.SetFname("Default");
        s.SetExt(".xml");
        s.SetDir("/db/");
        // The loss belongs to the split, not to the field: with short values in all three parts,
        // composing still gives nothing until the next SplitPath.
        EXPECT_EQ(Compose(s), "");
        EXPECT_TRUE(s.Overflowed());

        // A new split starts afresh.
        s.SplitPath("/db/f.xml");
        EXPECT_EQ(Compose(s), "/db/f.xml");
        EXPECT_FALSE(s.Overflowed());
    }
}

// 3 + 200 + 1 + 51 + 4 = 259 characters, which with the terminator fill the destination exactly.
TEST(Overflow, PathOf259CharactersSplitsAndComposesWhole) {
    const std::string path = "C:/" + std::string(200, 'd') + "/" + std::string(51, 'f') + ".xml";
    ASSERT_EQ(path.size(), 259u);
    uPathSplitter s(path.c_str());
    EXPECT_EQ(Compose(s), path);
    EXPECT_FALSE(s.Overflowed());
}

TEST(Overflow, CompositionLongerThan259GivesZeroBytes) {
    // Each composition is one character past the limit once the added punctuation counts.
    struct {
        const char* what;
        const char* drive;
        std::string dir;
        std::string fname;
        const char* ext;
    } cases[] = {
        {"plain", "", std::string(250, 'd') + "/", std::string(5, 'f'), ".xml"},
        {"added colon", "C", std::string(250, 'd') + "/", std::string(3, 'f'), ".xml"},
        {"added separator", "", std::string(250, 'd'), std::string(5, 'f'), ".xml"},
        {"added period", "", std::string(250, 'd') + "/", std::string(5, 'f'), "xml"},
    };
    // Each part fits its field here; only the sum is too long. With the added colon it is 2 + 251
    // + 3 + 4 = 260.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uPathSplitter s(nullptr);
        s.SetDrive(c.drive);
        s.SetDir(c.dir.c_str());
        s.SetFname(c.fname.c_str());
        s.SetExt(c.ext);
        Dest d;
        s.MakePath(d.data(), kWidth);
        EXPECT_TRUE(s.Overflowed());
        EXPECT_TRUE(AllZero(d.data(), kWidth));

        // One character less fits exactly, and the splitter reports no overflow any more.
        s.SetFname(c.fname.substr(1).c_str());
        // Unlike a part lost in a split, an overlong composition leaves no lasting mark: MakePath
        // judges the length anew.
        const std::string composed = Compose(s);
        EXPECT_EQ(composed.size(), 259u);
        EXPECT_FALSE(s.Overflowed());
    }
}

} // namespace
