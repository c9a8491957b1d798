// Texts held in memory that parses read in place of files, through the public
// interface of the built library: the top file, included files, schemas and
// DTDs read from memory, names that exist only there, the fallback folder of
// bare names, every include reading the text, and texts kept per object.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "Outline.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBExtension.h"
#include "targetdb/TargetDBFileTexts.h"

namespace {

using testsupport::Library;
using testsupport::Outline;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::operator<<;

TargetDBFileTexts* Shared() {
    return static_cast<TargetDBFileTexts*>(Library::Get().CreateParserCPP());
}

// An independent object, released with delete.
std::unique_ptr<TargetDBFileTexts> MakeObject() {
    TargetDBFileTexts* shared = Shared();
    auto* made = static_cast<TargetDBFileTexts*>(shared->CreateDatabase());
    Library::Get().DestroyParserCPP();
    return std::unique_ptr<TargetDBFileTexts>(made);
}

// Makes `dir` the current directory until destroyed.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(testsupport::CurrentDir()) {
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~InDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::string saved_;
};

// Sets an environment variable until destroyed, restoring what was there.
class Environment {
public:
    Environment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

void SetText(TargetDBFileTexts& db, const std::string& name, const std::string& text) {
    ASSERT_EQ(db.SetFileText(name.c_str(), text.data(), text.size()), 0) << name;
}

using Files = std::map<std::string, std::string>;

// One load: the files on disk and the texts in memory, named relative to a
// fresh folder, which is the current directory during the load ("fts/" is
// $FTS_DIR when `fallback` is set); the name parsed; what it must give.
struct MemoryCase {
    const char* name;
    Files disk;
    Files memory;
    std::string parse;
    std::string outline;
    std::int32_t status = 0; // 0, or a positive count of parser errors (1 here)
    bool fallback = false;
    bool externalEntities = false;
    std::vector<std::string> links = {}; // "link=target" symbolic links made in the folder
};

const char kSchemaOptional[] =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
    R"(<xs:element name="a"><xs:complexType>)"
    R"(<xs:attribute name="x" type="xs:string"/></xs:complexType></xs:element></xs:schema>)";
const char kSchemaInteger[] =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
    R"(<xs:element name="a"><xs:complexType>)"
    R"(<xs:attribute name="x" type="xs:integer"/></xs:complexType></xs:element></xs:schema>)";
const char kValidated[] = R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                          R"(xsi:noNamespaceSchemaLocation="s.xsd" x="abc"/>)";
const std::string kValidatedOutline = R"(a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                                      R"(xsi:noNamespaceSchemaLocation="s.xsd" x="abc")";

const MemoryCase kMemoryCases[] = {
    {"topFileFromMemory",
     {{"top.xml", R"(<a x="disk"/>)"}},
     {{"top.xml", R"(<a x="memory"/>)"}},
     "top.xml",
     "a x=\"memory\"\n"},
    {"topFileOnlyInMemory", {}, {{"top.xml", R"(<a x="memory"/>)"}}, "top.xml", "a x=\"memory\"\n"},
    {"topFileByAbsoluteName",
     {},
     {{"top.xml", R"(<a x="memory"/>)"}},
     "{DIR}/top.xml",
     "a x=\"memory\"\n"},
    {"topFileThroughAnotherName",
     {{"top.xml", R"(<a x="disk"/>)"}, {"sub/keep", ""}},
     {{"top.xml", R"(<a x="memory"/>)"}},
     "sub/../top.xml",
     "a x=\"memory\"\n"},
    {"includedFileShadowsTheDiskOne",
     {{"top.xml", R"(<board><include href="chip.xml"/></board>)"},
      {"chip.xml", R"(<chip v="disk"/>)"}},
     {{"chip.xml", R"(<chip v="memory"/>)"}},
     "top.xml",
     "board\n  include href=\"chip.xml\"\n  chip v=\"memory\" href=\"chip.xml\"\n"},
    {"includedFileOnlyInMemory",
     {{"top.xml", R"(<board><include href="chip.xml"/></board>)"}},
     {{"chip.xml", R"(<chip v="memory"/>)"}},
     "top.xml",
     "board\n  include href=\"chip.xml\"\n  chip v=\"memory\" href=\"chip.xml\"\n"},
    {"includedFileInASubfolder",
     {{"top.xml", R"(<board><include href="sub/chip.xml"/></board>)"}, {"sub/keep", ""}},
     {{"sub/chip.xml", R"(<chip><include href="reg.xml"/></chip>)"},
      {"sub/reg.xml", R"(<reg v="memory"/>)"}},
     "top.xml",
     "board\n  include href=\"sub/chip.xml\"\n  chip href=\"sub/chip.xml\"\n"
     "    include href=\"reg.xml\"\n    reg v=\"memory\" href=\"reg.xml\"\n"},
    {"includedFileThroughASymbolicLink",
     {{"top.xml", R"(<board><include href="link.xml"/></board>)"},
      {"chip.xml", R"(<chip v="disk"/>)"}},
     {{"chip.xml", R"(<chip v="memory"/>)"}},
     "top.xml",
     "board\n  include href=\"link.xml\"\n  chip v=\"memory\" href=\"link.xml\"\n",
     0,
     false,
     false,
     {"link.xml=chip.xml"}},
    {"topAndIncludedFilesAllInMemory",
     {},
     {{"top.xml", R"(<board><include href="chip.xml"/></board>)"},
      {"chip.xml", R"(<chip v="memory"/>)"}},
     "top.xml",
     "board\n  include href=\"chip.xml\"\n  chip v=\"memory\" href=\"chip.xml\"\n"},
    {"recursiveIncludeInMemoryIsRefused",
     {},
     {{"top.xml", R"(<board><include href="top.xml"/></board>)"}},
     "top.xml",
     "board\n  include href=\"top.xml\"\n",
     -1},
    {"missingIncludeStaysMissing",
     {{"top.xml", R"(<board><include href="chip.xml"/></board>)"}},
     {{"other.xml", R"(<chip/>)"}},
     "top.xml",
     "board\n  include href=\"chip.xml\"\n",
     -1},
    {"bareNameOnlyInMemoryUnderTheFallbackFolder",
     {{"top.xml", R"(<board><include href="bare.xml"/></board>)"}, {"fts/targetDB/keep", ""}},
     {{"fts/targetDB/bare.xml", R"(<chip v="fallback"/>)"}},
     "top.xml",
     "board\n  include href=\"bare.xml\"\n  chip v=\"fallback\" href=\"bare.xml\"\n",
     0,
     true},
    {"memoryTextBesideTheIncluderComesBeforeTheFallback",
     {{"top.xml", R"(<board><include href="bare.xml"/></board>)"},
      {"fts/targetDB/bare.xml", R"(<chip v="fallback"/>)"}},
     {{"bare.xml", R"(<chip v="beside"/>)"}},
     "top.xml",
     "board\n  include href=\"bare.xml\"\n  chip v=\"beside\" href=\"bare.xml\"\n",
     0,
     true},
    {"topFileOnlyInMemoryUnderTheFallbackFolder",
     {{"fts/targetDB/keep", ""}},
     {{"fts/targetDB/bare.xml", R"(<a x="fallback"/>)"}},
     "bare.xml",
     "a x=\"fallback\"\n",
     0,
     true},
    {"schemaFromMemoryFailsTheFile",
     {{"top.xml", kValidated}, {"s.xsd", kSchemaOptional}},
     {{"s.xsd", kSchemaInteger}},
     "top.xml",
     kValidatedOutline + "\n",
     1},
    {"schemaOnlyInMemoryPassesTheFile",
     {{"top.xml", kValidated}},
     {{"s.xsd", kSchemaOptional}},
     "top.xml",
     kValidatedOutline + "\n"},
    {"schemaOfAnIncludedFileFromMemory",
     {{"top.xml", R"(<board><include href="sub/a.xml"/></board>)"},
      {"sub/a.xml", kValidated},
      {"sub/s.xsd", kSchemaOptional}},
     {{"sub/s.xsd", kSchemaInteger}},
     "top.xml",
     "board\n  include href=\"sub/a.xml\"\n  " + kValidatedOutline + " href=\"sub/a.xml\"\n",
     -1},
    {"externalDtdFromMemoryWhenAllowed",
     {{"top.xml", R"(<!DOCTYPE a SYSTEM "d.dtd"><a/>)"},
      {"d.dtd", R"(<!ELEMENT a EMPTY><!ATTLIST a x CDATA "disk">)"}},
     {{"d.dtd", R"(<!ELEMENT a EMPTY><!ATTLIST a x CDATA "memory">)"}},
     "top.xml",
     "a x=\"memory\"\n",
     0,
     false,
     true},
};

class ReadFromMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ReadFromMemory, LoadsWhatTheTextsSay) {
    const MemoryCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, text] : c.disk)
        WriteFile(dir / name, text);
    for (const std::string& link : c.links) {
        std::size_t eq = link.find('=');
        ASSERT_EQ(symlink(link.substr(eq + 1).c_str(), (dir / link.substr(0, eq)).c_str()), 0);
    }
    std::optional<Environment> fts;
    if (c.fallback)
        fts.emplace("FTS_DIR", dir / "fts/");
    else
        fts.emplace("FTS_DIR", dir / "no-such-folder/");
    InDirectory in(dir.path());
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    db->SetAllowExternalEntities(c.externalEntities);
    for (const auto& [name, text] : c.memory)
        SetText(*db, name, text);
    std::string parse = c.parse;
    if (parse.rfind("{DIR}", 0) == 0)
        parse = dir.path() + parse.substr(5);
    std::int32_t status = db->ParseFile(parse.c_str(), true);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Outline(db.get()), c.outline);
    // The disk is as it was: nothing was written in the texts' place.
    for (const auto& [name, text] : c.memory) {
        if (c.disk.count(name) == 0) {
            EXPECT_NE(access((dir / name).c_str(), F_OK), 0) << name;
        }
    }

    // Without the texts the same load reads the disk again.
    db->ClearFileTexts();
    db->Reset();
    db->ParseFile(parse.c_str(), true);
    for (const auto& [name, text] : c.memory) {
        if (c.disk.count(name) != 0) {
            EXPECT_EQ(Outline(db.get()).find("memory"), std::string::npos) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFromMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shared object, whose parse enters the file's folder and hands the
// parser the bare name, reads the texts by the same names.
TEST(FileTextObjects, TheSharedObjectReadsTextsToo) {
    TempDir dir;
    WriteFile(dir / "sub/keep", "");
    TargetDBFileTexts* shared = Shared();
    shared->Reset();
    const std::string schema =
        R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
        R"(<xs:element name="board"><xs:complexType><xs:sequence>)"
        R"(<xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>)"
        R"(<xs:attribute name="id" type="xs:integer"/></xs:complexType></xs:element></xs:schema>)";
    SetText(*shared, dir / "sub/top.xml",
            R"(<board xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
            R"(xsi:noNamespaceSchemaLocation="s.xsd" id="x"><include href="chip.xml"/></board>)");
    SetText(*shared, dir / "sub/chip.xml", R"(<chip v="memory"/>)");
    SetText(*shared, dir / "sub/s.xsd", schema);
    const std::string before = testsupport::CurrentDir();
    // The schema in memory says the id is a number: one error.
    EXPECT_EQ(shared->ParseFile((dir / "sub/top.xml").c_str(), true), 1);
    EXPECT_EQ(testsupport::CurrentDir(), before);
    EXPECT_NE(Outline(shared).find("chip v=\"memory\""), std::string::npos) << Outline(shared);
    shared->ClearFileTexts();
    shared->Reset();
    EXPECT_EQ(shared->ParseFile((dir / "sub/top.xml").c_str(), true), -2);
    Library::Get().DestroyParserCPP();
}

// ResolveFileName, which names an existing file, names one that is only in
// memory.
TEST(FileTextNames, ResolveFileNameFindsANameOnlyInMemory) {
    TempDir dir;
    InDirectory in(dir.path());
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    EXPECT_EQ(db->ResolveFileName("only.xml"), nullptr);
    SetText(*db, "only.xml", "<a/>");
    const char* resolved = db->ResolveFileName("only.xml");
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(std::string(resolved), dir / "only.xml");
    db->ClearFileTexts();
    EXPECT_EQ(db->ResolveFileName("only.xml"), nullptr);
}

// A name is taken from the current directory when the text is set, not when
// it is read; a second text for a file replaces the first; Reset keeps the
// texts and Close drops them.
TEST(FileTextNames, NamesAreFixedWhenSetAndTextsLastUntilClosed) {
    TempDir dir;
    WriteFile(dir / "a/top.xml", R"(<a x="disk"/>)");
    WriteFile(dir / "b/keep", "");
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    {
        InDirectory in(dir / "a");
        SetText(*db, "top.xml", R"(<a x="first"/>)");
        SetText(*db, "top.xml", R"(<a x="second"/>)");
    }
    {
        InDirectory in(dir / "b");
        EXPECT_EQ(db->ParseFile((dir / "a/top.xml").c_str(), true), 0);
        EXPECT_EQ(Outline(db.get()), "a x=\"second\"\n");
        db->Reset();
        EXPECT_EQ(db->ParseFile("../a/top.xml", true), 0);
        EXPECT_EQ(Outline(db.get()), "a x=\"second\"\n");
        db->Close();
        db->Reset();
        EXPECT_EQ(db->ParseFile("../a/top.xml", true), 0);
        EXPECT_EQ(Outline(db.get()), "a x=\"disk\"\n");
    }
}

TEST(FileTextNames, RefusesWhatNamesNoFile) {
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    EXPECT_EQ(db->SetFileText(nullptr, "<a/>", 4), -1);
    EXPECT_EQ(db->SetFileText("", "<a/>", 4), -1);
    EXPECT_EQ(db->SetFileText("x.xml", nullptr, 4), -1);
    EXPECT_EQ(db->SetFileText("x.xml", nullptr, 0), 0); // an empty file
}

// The length says where a text ends, not a terminating zero byte.
TEST(FileTextNames, TheLengthEndsTheText) {
    TempDir dir;
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    const char text[] = "<a x=\"1\"/><b/>";
    ASSERT_EQ(db->SetFileText((dir / "t.xml").c_str(), text, 10), 0);
    EXPECT_EQ(db->ParseFile((dir / "t.xml").c_str(), true), 0);
    EXPECT_EQ(Outline(db.get()), "a x=\"1\"\n");
    db->Reset();
    ASSERT_EQ(db->SetFileText((dir / "t.xml").c_str(), text, sizeof text - 1), 0);
    EXPECT_GT(db->ParseFile((dir / "t.xml").c_str(), true), 0);
}

// A file included twice in one load, and again in a later load of the same
// object: every include reads the text that stands for it now, none is a
// copy of an earlier read of the disk file.
TEST(FileTextIncludes, EveryIncludeReadsTheText) {
    TempDir dir;
    WriteFile(dir / "top.xml", R"(<board><instance href="chip.xml" id="c0"/>)"
                               R"(<instance href="chip.xml" id="c1"/></board>)");
    WriteFile(dir / "chip.xml", R"(<chip v="disk"><include href="reg.xml"/></chip>)");
    WriteFile(dir / "reg.xml", R"(<reg w="disk"/>)");
    std::unique_ptr<TargetDBFileTexts> db = MakeObject();
    ASSERT_EQ(db->ParseFile((dir / "top.xml").c_str(), true), 0);
    const std::string fromDisk = Outline(db.get());
    ASSERT_EQ(fromDisk.find("memory"), std::string::npos);

    db->Reset();
    SetText(*db, dir / "reg.xml", R"(<reg w="memory"/>)");
    ASSERT_EQ(db->ParseFile((dir / "top.xml").c_str(), true), 0);
    std::string expected = fromDisk;
    for (std::size_t at = expected.find("w=\"disk\""); at != std::string::npos;
         at = expected.find("w=\"disk\"", at))
        expected.replace(at, 8, "w=\"memory\"");
    EXPECT_EQ(Outline(db.get()), expected);

    // A text for a file this load does not read leaves the tree as the
    // disk gives it.
    db->Reset();
    db->ClearFileTexts();
    SetText(*db, dir / "unrelated.xml", "<x/>");
    ASSERT_EQ(db->ParseFile((dir / "top.xml").c_str(), true), 0);
    EXPECT_EQ(Outline(db.get()), fromDisk);
}

// Texts belong to one object: another object loading the same name on
// another thread at the same time reads the disk.
TEST(FileTextObjects, TextsOfOneObjectAreNotSeenByAnother) {
    TempDir dir;
    const std::string top = dir / "top.xml";
    WriteFile(top, R"(<board><include href="chip.xml"/></board>)");
    WriteFile(dir / "chip.xml", R"(<chip v="disk"/>)");
    std::unique_ptr<TargetDBFileTexts> withTexts = MakeObject();
    std::unique_ptr<TargetDBFileTexts> without = MakeObject();
    SetText(*withTexts, dir / "chip.xml", R"(<chip v="memory"/>)");
    std::atomic<int> wrong{0};
    auto run = [&](TargetDBFileTexts* db, const std::string& expected) {
        for (int i = 0; i < 50; ++i) {
            db->Reset();
            if (db->ParseFile(top.c_str(), true) != 0 || Outline(db) != expected)
                ++wrong;
        }
    };
    std::thread a(run, withTexts.get(),
                  "board\n  include href=\"chip.xml\"\n  chip v=\"memory\" href=\"chip.xml\"\n");
    std::thread b(run, without.get(),
                  "board\n  include href=\"chip.xml\"\n  chip v=\"disk\" href=\"chip.xml\"\n");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The entries of the C table of independent objects.
TEST(FileTextObjects, TheCTableSetsAndClearsTexts) {
    TempDir dir;
    WriteFile(dir / "top.xml", R"(<a x="disk"/>)");
    TargetDBCApi* api = Library::Get().CreateParserC();
    const TargetDBCObjectApi* objects = TargetDBGetObjectApi(api);
    ASSERT_GE(objects->size, sizeof(TargetDBCObjectApi));
    TargetDBObject* object = objects->Create();
    ASSERT_NE(object, nullptr);
    const std::string text = R"(<a x="memory"/>)";
    const std::string top = dir / "top.xml";
    EXPECT_EQ(objects->SetFileText(object, top.c_str(), text.data(), text.size()), 0);
    EXPECT_EQ(objects->SetFileText(nullptr, top.c_str(), text.data(), text.size()), -1);
    EXPECT_EQ(objects->SetFileText(object, "", text.data(), text.size()), -1);
    EXPECT_EQ(objects->SetFileText(object, top.c_str(), nullptr, 3), -1);
    ASSERT_EQ(objects->ParseFile(object, top.c_str(), 1), 0);
    TargetDBNode* root = objects->GetRoot(object);
    TargetDBNode* a = api->NodeGetFirstChild(root);
    EXPECT_STREQ(api->NodeGetAttributeValue(a, "x"), "memory");
    objects->ClearFileTexts(object);
    objects->ClearFileTexts(nullptr); // a bad handle changes nothing
    objects->Reset(object);
    ASSERT_EQ(objects->ParseFile(object, top.c_str(), 1), 0);
    a = api->NodeGetFirstChild(objects->GetRoot(object));
    EXPECT_STREQ(api->NodeGetAttributeValue(a, "x"), "disk");
    objects->Release(object);
    Library::Get().DestroyParserC();
}

} // namespace
