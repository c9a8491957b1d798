// ResolveFileName: the default file name, relative and absolute names, the
// FTS_DIR fallback with targetDB/ and the folder GetFallbackDirectory names
// for it, names and paths that do not fit 259 characters, and the current
// directory after every call.
#include <ostream>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "CaseName.h"
#include "LoadFixture.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBSettings.h"

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

using testsupport::WriteFile;

// Replaces every "{key}" in `text`.
std::string Expand(std::string text, const std::string& key, const std::string& value) {
    // The key is passed without braces, which are added here. The text is a copy, so table rows
    // are not changed. The search goes on behind the inserted value, so a value that contains the
    // marker is not expanded again and the loop ends. With R as /x, {R}/db becomes /x/db and the
    // next search starts at position 2.
    const std::string marker = "{" + key + "}";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

// Adds a checked call of ResolveFileName that the table tests and single tests below share.
class Resolve : public LoadTest {
protected:
    // ResolveFileName with the current directory checked afterwards; nullopt
    // for a null result.
    std::optional<std::string> ResolveChecked(const char* name) {
        std::string before = Cwd();
        const char* result = db->ResolveFileName(name);
        // Checked before the null test, so calls that find nothing must leave the current
        // directory alone as well.
        EXPECT_EQ(Cwd(), before) << "current directory after ResolveFileName";
        if (!result)
            return std::nullopt;
        // Copied at once, because the library hands out the same buffer for successive calls and
        // the next one would overwrite the text.
        return std::string(result);
    }
};

// One row of the name table. The two missing values mean different things: a missing input passes
// a null pointer, and a missing expected value demands a null result.
struct NameCase {
    const char* name;
    std::optional<std::string> input; // "{R}" is the fixture directory; nullopt: null
    std::optional<std::string> expected;
};

class ResolveName : public Resolve, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ResolveName, GivesTheAbsolutePathOfAnExistingFile) {
    const NameCase& c = GetParam();
    // Results have symbolic links resolved, so the directory they are compared with must be in the
    // same form.
    const std::string dir = Canonical(Data("resolve"));
    ChangeDir cd(dir);
    std::optional<std::string> input;
    // Keeps null and empty apart: an empty string is still passed as a pointer to an empty name.
    // The expanded text lives in the local variable, so the pointer taken from it stays valid for
    // the call.
    if (c.input)
        input = Expand(*c.input, "R", dir);
    std::optional<std::string> result = ResolveChecked(input ? input->c_str() : nullptr);
    if (!c.expected) {
        EXPECT_EQ(result, std::nullopt);
        return;
    }
    // Compares the optional itself with the text, so a null result fails the check instead of
    // being dereferenced.
    EXPECT_EQ(result, Expand(*c.expected, "R", dir));
}

// An empty file part is filled in with Default.xml, also behind a directory as in db/. No
// extension is added: board finds nothing although board.xml exists, while plain is found because
// a file has exactly that name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveName,
    ::testing::Values(
        NameCase{"nullIsDefault", std::nullopt, std::string("{R}/Default.xml")},
        NameCase{"emptyIsDefault", std::string(""), std::string("{R}/Default.xml")},
        NameCase{"directoryOnly", std::string("db/"), std::string("{R}/db/Default.xml")},
        NameCase{"noExtensionIsAdded", std::string("board"), std::nullopt},
        NameCase{"nameWithoutExtension", std::string("plain"), std::string("{R}/plain")},
        NameCase{"bare", std::string("board.xml"), std::string("{R}/board.xml")},
        NameCase{"relative", std::string("db/sub.xml"), std::string("{R}/db/sub.xml")},
        NameCase{"dotsAreResolved", std::string("./db/../board.xml"), std::string("{R}/board.xml")},
        NameCase{"absolute", std::string("{R}/db/sub.xml"), std::string("{R}/db/sub.xml")},
        NameCase{"missingDirectory", std::string("nodir/x.xml"), std::nullopt},
        NameCase{"missingFile", std::string("db/missing.xml"), std::nullopt},
        NameCase{"fileAsDirectory", std::string("board.xml/x.xml"), std::nullopt}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

TEST_F(Resolve, ParseFileOfNoNameLoadsDefaultXml) {
    ChangeDir cd(Data("resolve"));
    // Called directly because Parse takes a string and cannot pass null. Its check of the current
    // directory is therefore repeated by hand at the end of the test.
    EXPECT_EQ(db->ParseFile(nullptr, true), 0);
    EXPECT_EQ(db->ParseFile("", false), 0);
    // Both calls load the same file, and the elements have no id to merge by, so there are two d
    // nodes.
    EXPECT_EQ(Outline(db), "d\nd\n");
    EXPECT_EQ(std::string(db->GetFileName()), Resolved(Data("resolve/Default.xml")));
    EXPECT_EQ(Cwd(), Canonical(Data("resolve")));
}

TEST_F(Resolve, SuccessiveCallsShareOneBuffer) {
    ChangeDir cd(Data("resolve"));
    const char* first = db->ResolveFileName("board.xml");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), Resolved(Data("resolve/board.xml")));
    const char* second = db->ResolveFileName("db/sub.xml");
    ASSERT_NE(second, nullptr);
    // Compares addresses, not text. A caller that needs the first result after another call has to
    // copy it, which is why the first text is checked before the second call.
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(second), Resolved(Data("resolve/db/sub.xml")));
}

// One row of the fallback table. The placeholder {D} stands for tests/data/load itself, and
// placeholders are replaced in the input, the working directory and the expected path as well.
struct FtsCase {
    const char* name;
    std::optional<std::string> fts; // "{F}": tests/data/load/fts, "{T}": a temp dir
    std::string cwd;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

class ResolveFts : public Resolve, public ::testing::WithParamInterface<FtsCase> {};

TEST_P(ResolveFts, LooksForBareNamesUnderTargetDB) {
    const FtsCase& c = GetParam();
    // Declared before the directory guard, so it is destroyed after it and the process has left
    // the directory by then. Expected paths use its path as it is, which works only while that
    // path holds no symbolic links.
    TempDir temp;
    WriteFile(temp / "shared.xml", "<local/>\n");
    WriteFile(temp / "fb/targetDB/Default.xml", "<fallback/>\n");
    // A directory without files serves as working directory where no local file may answer, so a
    // hit can come only from the fallback.
    ASSERT_EQ(mkdir((temp / "empty").c_str(), 0755), 0);
    const std::string ftsDir = Canonical(Data("fts"));
    auto expand = [&](const std::string& s) {
        return Expand(Expand(Expand(s, "F", ftsDir), "T", temp.path()), "D", Canonical(Data("")));
    };
    // Rows without a value leave FTS_DIR as the fixture prepared it, which is unset.
    if (c.fts)
        fts->Set(expand(*c.fts));
    ChangeDir cd(expand(c.cwd));
    std::optional<std::string> input;
    if (c.input)
        input = expand(*c.input);
    std::optional<std::string> result = ResolveChecked(input ? input->c_str() : nullptr);
    if (!c.expected)
        EXPECT_EQ(result, std::nullopt);
    else
        EXPECT_EQ(result, expand(*c.expected));
}

// The value and targetDB/ are joined without a separator. So {F}/pre leads to {F}/pretargetDB/,
// and {F} without a slash leads beside the folder and finds nothing. A local file is preferred, a
// name with a directory part does not use the fallback, a relative value counts from the current
// directory, and the default name is looked up there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveFts,
    ::testing::Values(
        FtsCase{"withFinalSlash", std::string("{F}/"), "{T}/empty", std::string("shared.xml"),
                std::string("{F}/targetDB/shared.xml")},
        FtsCase{"withoutFinalSlashTargetDBFollowsDirectly", std::string("{F}/pre"), "{T}/empty",
                std::string("other.xml"), std::string("{F}/pretargetDB/other.xml")},
        FtsCase{"withoutFinalSlashNoSeparatorIsAdded", std::string("{F}"), "{T}/empty",
                std::string("shared.xml"), std::nullopt},
        FtsCase{"unset", std::nullopt, "{T}/empty", std::string("shared.xml"), std::nullopt},
        FtsCase{"localFileWins", std::string("{F}/"), "{T}", std::string("shared.xml"),
                std::string("{T}/shared.xml")},
        FtsCase{"nameWithDirectoryIsNotLookedUp", std::string("{F}/"), "{T}/empty",
                std::string("sub/deep.xml"), std::nullopt},
        FtsCase{"relativeValue", std::string("fts/"), "{D}", std::string("shared.xml"),
                std::string("{F}/targetDB/shared.xml")},
        FtsCase{"defaultName", std::string("{T}/fb/"), "{T}/empty", std::nullopt,
                std::string("{T}/fb/targetDB/Default.xml")}),
    [](const ::testing::TestParamInfo<FtsCase>& i) { return std::string(i.param.name); });

// The folder of the fallback, as the C++ interface and the C table of
// independent objects name it: the variable's value as it is, followed by
// "targetDB/"; nothing when FTS_DIR is not set.
TEST_P(ResolveFts, GetFallbackDirectoryNamesTheFolderOfTheFallback) {
    // Runs over the same rows as the lookup test but uses only the fts value. The working
    // directory, input and expected path play no part, since the folder is named and not searched.
    const FtsCase& c = GetParam();
    TempDir temp;
    std::string value;
    if (c.fts) {
        value = Expand(Expand(*c.fts, "F", Canonical(Data("fts"))), "T", temp.path());
        fts->Set(value);
    }
    const char* cpp = static_cast<TargetDBSettings*>(db)->GetFallbackDirectory();
    TargetDBCApi* table = testsupport::Library::Get().CreateParserC();
    const TargetDBCObjectApi* objects = TargetDBGetObjectApi(table);
    TargetDBObject* object = objects->Create();
    ASSERT_NE(object, nullptr);
    // Copied before the object is released, because the released handle answers with an empty
    // string.
    std::string fromC = objects->GetFallbackDirectory(object);
    objects->Release(object);
    EXPECT_STREQ(objects->GetFallbackDirectory(object), "") << "released handle";
    testsupport::Library::Get().DestroyParserC();
    // The two interfaces report an unset variable differently: the C++ one returns null, the C one
    // an empty string.
    if (!c.fts) {
        EXPECT_EQ(cpp, nullptr);
        EXPECT_EQ(fromC, "");
        return;
    }
    ASSERT_NE(cpp, nullptr);
    // The value is taken literally, so a relative one such as fts/ gives fts/targetDB/ and is not
    // made absolute.
    EXPECT_EQ(std::string(cpp), value + "targetDB/");
    EXPECT_EQ(fromC, value + "targetDB/");
}

TEST_F(Resolve, ParseFileFindsBareNamesAndIncludesThroughFtsDir) {
    TempDir temp;
    // The temporary directory holds no shared.xml, so the bare name can be found only through
    // FTS_DIR. The slash at the end of the value set next is needed, as none is added.
    ChangeDir cd(temp.path());
    fts->Set(Data("fts/"));
    ASSERT_EQ(Parse("shared.xml", true), 0);
    EXPECT_EQ(std::string(db->GetFileName()), Resolved(Data("fts/targetDB/shared.xml")));
    // The board's include names a bare file that only the fallback holds.
    ASSERT_EQ(Parse(Data("fts/board/Default.xml"), true), 0);
    // Both shared nodes have the same tag and id but different parents, so they are not merged.
    // Only the one that came through the include has an href.
    EXPECT_EQ(Outline(db), "shared id=\"s\"\n"
                           "board id=\"fb\"\n"
                           "  include href=\"shared.xml\"\n"
                           "  shared id=\"s\" href=\"shared.xml\"\n");
}

TEST_F(Resolve, IncludeFailsWithoutFtsDir) {
    std::string out;
    // The same board file as in the test before, now with FTS_DIR left unset by the fixture, so
    // its include has nowhere else to look. The include element stays in the tree.
    EXPECT_EQ(ParseCaptured(Data("fts/board/Default.xml"), true, out), -1);
    EXPECT_EQ(out, UnableToLoad("shared.xml", Resolved(Data("fts/board/Default.xml"))));
    EXPECT_EQ(Outline(db), "board id=\"fb\"\n"
                           "  include href=\"shared.xml\"\n");
}

// "./" repeated `pairs` times: a long way to name the current directory.
std::string Dots(std::size_t pairs) {
    // Lengthens a name by two characters a pair without changing what it names, so length limits
    // can be tested with files that exist.
    std::string s;
    for (std::size_t i = 0; i < pairs; ++i)
        s += "./";
    return s;
}

// Names and composed paths over 259 characters resolve to nothing, never to
// a path cut short that could name another file.
TEST_F(Resolve, NamesOver259CharactersResolveToNothing) {
    // Both f.xml and ff.xml exist, so when ff.xml is not found the cause is the length of the name
    // and not a missing file.
    TempDir temp;
    WriteFile(temp / "f.xml", "<f/>\n");
    WriteFile(temp / "ff.xml", "<ff/>\n");
    ChangeDir cd(temp.path());

    // 127 pairs are 254 characters, and f.xml makes 259, the longest name that is accepted.
    const std::string fits = Dots(127) + "f.xml";
    ASSERT_EQ(fits.size(), 259u);
    EXPECT_EQ(ResolveChecked(fits.c_str()), temp / "f.xml");

    const std::string tooLong = Dots(127) + "ff.xml";
    ASSERT_EQ(tooLong.size(), 260u);
    EXPECT_EQ(ResolveChecked(tooLong.c_str()), std::nullopt);

    // Its first 259 characters name f.xml.
    const std::string cutNamesAnother = Dots(127) + "f.xmlX";
    EXPECT_EQ(ResolveChecked(cutNamesAnother.c_str()), std::nullopt);

    EXPECT_EQ(ResolveChecked((Dots(300) + "f.xml").c_str()), std::nullopt);
    // ParseFile must refuse such names as well, with and without the directory change, and add
    // nothing to the tree.
    EXPECT_EQ(Parse(tooLong, true), -2);
    EXPECT_EQ(Parse(cutNamesAnother, false), -2);
    EXPECT_EQ(db->GetRoot()->GetFirstChild(), db->GetNullNode());
}

TEST_F(Resolve, FallbackPathsOver259CharactersResolveToNothing) {
    TempDir temp;
    WriteFile(temp / "targetDB/g.xml", "<g/>\n");
    WriteFile(temp / "targetDB/g.xm", "<cut/>\n"); // what a cut path would name
    ASSERT_EQ(mkdir((temp / "empty").c_str(), 0755), 0);
    ChangeDir cd(temp / "empty");

    // FTS_DIR spelt with `length` characters, all naming the temp directory.
    auto ftsOfLength = [&](std::size_t length) {
        // Starts with the directory and a slash, evens out an odd remainder with a second slash,
        // and fills up with pairs. For length 246 and a path of 20 characters, 21 are used and 225
        // remain, so one slash and 112 pairs follow. The path must be short enough to fit, because
        // the subtraction is unsigned and would wrap around.
        std::string v = temp.path() + "/";
        if ((length - v.size()) % 2)
            v += "/";
        v += Dots((length - v.size()) / 2);
        EXPECT_EQ(v.size(), length);
        return v;
    };
    // value + "targetDB/" + "g.xml" is 259 characters: found.
    fts->Set(ftsOfLength(259 - 9 - 5));
    // The value has 245 characters, and 245 + 9 + 5 is 259.
    EXPECT_EQ(ResolveChecked("g.xml"), temp / "targetDB/g.xml");
    // One more and the path is 260 characters long.
    fts->Set(ftsOfLength(259 - 9 - 5 + 1));
    // If the path were cut to 259 characters it would name g.xm, which exists. A null result
    // therefore shows that it is refused and not shortened.
    EXPECT_EQ(ResolveChecked("g.xml"), std::nullopt);
    // Here even "targetDB/" no longer fits whole.
    fts->Set(ftsOfLength(255));
    // 255 + 9 is already 264 characters before the file name is added.
    EXPECT_EQ(ResolveChecked("g.xml"), std::nullopt);
}

TEST_F(Resolve, AbsolutePathOver259CharactersResolvesToNothing) {
    TempDir temp;
    // Two components of 120 characters keep each one within the usual limit of 255 while the whole
    // path becomes long. With the slash between them they make 241.
    const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b');
    WriteFile(temp / (deep + "/f.xml"), "<f/>\n");
    ChangeDir cd(temp.path());
    const std::string name = deep + "/f.xml";
    // The relative name has 247 characters and fits. Only the absolute path is too long, so these
    // two checks make sure that the test meets the case it is meant for.
    ASSERT_LT(name.size(), 260u);
    ASSERT_GT((temp / name).size(), 259u);
    EXPECT_EQ(ResolveChecked(name.c_str()), std::nullopt);
    EXPECT_EQ(Parse(name, true), -2);
}

// The current directory itself is too long to be read into 260 bytes.
TEST_F(Resolve, CurrentDirectoryOver259CharactersGivesNothing) {
    TempDir temp;
    const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b');
    WriteFile(temp / (deep + "/f.xml"), "<f/>\n");
    ChangeDir cd(temp / deep);
    // Makes sure that the temporary path is long enough for the case. Cwd reads into a large
    // buffer, so it can still report this directory.
    ASSERT_GT(Cwd().size(), 259u);
    EXPECT_EQ(ResolveChecked("f.xml"), std::nullopt);
    // The default name depends on the current directory too and fails in the same way.
    EXPECT_EQ(ResolveChecked(nullptr), std::nullopt);
    EXPECT_EQ(Parse("f.xml", true), -2);
    EXPECT_EQ(Parse("f.xml", false), -2);
}

} // namespace
} // namespace loadtest
