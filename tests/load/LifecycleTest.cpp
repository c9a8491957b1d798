// The shared database object: its default settings, the setters' limits,
// Reset, the reference count of CreateParserCPP/DestroyParserCPP, the null
// sentinels, and XERCESC_NLS_HOME prepared when the library is loaded.
#include <optional>
#include <ostream>
#include <string>

#include "CaseName.h"
#include "Child.h"
#include "LoadFixture.h"

namespace loadtest {
namespace {

// Table cases print by their names.
using testsupport::operator<<;

using testsupport::Library;

void ExpectDefaults(TargetDB* db) {
    EXPECT_FALSE(db->GetVerbose());
    EXPECT_TRUE(db->GetExpandIncludes());
    EXPECT_STREQ(db->GetSchemaLocation(), "");
    EXPECT_STREQ(db->GetFileName(), "");
    EXPECT_STREQ(db->GetRootFilter(), "");
    DBNode* root = db->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetTag(), "DB_ROOT");
    EXPECT_STREQ(root->GetPath(), "/DB_ROOT");
    EXPECT_EQ(root->GetFirstChild(), db->GetNullNode());
    EXPECT_EQ(root->GetParent(), db->GetNullNode());
    EXPECT_EQ(root->GetNextSibling(), db->GetNullNode());
    EXPECT_EQ(root->GetFirstAttribute(), db->GetNullAttribute());
}

void ExpectSentinelsIntact(TargetDB* db) {
    DBNode* n = db->GetNullNode();
    DBAttribute* a = db->GetNullAttribute();
    ASSERT_NE(n, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(n->GetTag(), "NULL_NODE");
    EXPECT_EQ(n->GetParent(), n);
    EXPECT_EQ(n->GetFirstChild(), n);
    EXPECT_EQ(n->GetNextSibling(), n);
    EXPECT_EQ(n->GetFirstAttribute(), a);
    EXPECT_STREQ(n->GetPath(), "");
    EXPECT_STREQ(a->GetName(), "NULL_ATTRIBUTE");
    EXPECT_STREQ(a->GetValue(), "");
    EXPECT_EQ(a->GetNext(), a);
}

// A freshly made object, before anything else touches it.
TEST(Lifecycle, FreshObjectHasDefaultSettingsAndAnEmptyRoot) {
    TargetDB* db = Library::Get().CreateParserCPP();
    ASSERT_NE(db, nullptr);
    ExpectDefaults(db);
    ExpectSentinelsIntact(db);
    Library::Get().DestroyParserCPP();
}

TEST(Lifecycle, CreateIsCountedAndTheLastDestroyReleasesTheObject) {
    Library& lib = Library::Get();
    TargetDB* first = lib.CreateParserCPP();
    TargetDB* second = lib.CreateParserCPP();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    // Settings mark the object so that a new one can be told from it.
    first->SetExpandIncludes(false);
    first->SetRootFilter("good/");
    ASSERT_EQ(first->ParseFile(Data("basic/good.xml").c_str(), true), 0);
    first->SetVerbose(true);

    lib.DestroyParserCPP(); // one holder left: the object lives on
    EXPECT_TRUE(first->GetVerbose());
    EXPECT_FALSE(first->GetExpandIncludes());
    EXPECT_STREQ(first->GetRootFilter(), "good/");
    EXPECT_STREQ(first->GetRoot()->GetFirstChild()->GetTag(), "good");

    lib.DestroyParserCPP(); // the last one: destroyed
    TargetDB* third = lib.CreateParserCPP();
    ASSERT_NE(third, nullptr);
    ExpectDefaults(third);
    lib.DestroyParserCPP();
}

// Destroys without a matching create must leave the counter at zero. Had it
// gone below, the pairs that follow would release the object while a holder
// still uses it, or never, so that the last create would not make a new one.
TEST(Lifecycle, UnmatchedDestroyDoesNothing) {
    Library& lib = Library::Get();
    lib.DestroyParserCPP();
    lib.DestroyParserCPP();

    TargetDB* db = lib.CreateParserCPP();
    ASSERT_NE(db, nullptr);
    db->SetExpandIncludes(false);
    ASSERT_EQ(lib.CreateParserCPP(), db);
    lib.DestroyParserCPP();
    EXPECT_FALSE(db->GetExpandIncludes());
    EXPECT_STREQ(db->GetRoot()->GetTag(), "DB_ROOT");
    ASSERT_EQ(db->ParseFile(Data("basic/good.xml").c_str(), true), 0);
    lib.DestroyParserCPP();

    // Back at zero: the next create makes a new object.
    TargetDB* next = lib.CreateParserCPP();
    ExpectDefaults(next);
    lib.DestroyParserCPP();
}

TEST(Lifecycle, SentinelsAreSharedAcrossObjectsAndResets) {
    Library& lib = Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    DBNode* nullNode = db->GetNullNode();
    DBAttribute* nullAttribute = db->GetNullAttribute();
    db->Reset();
    EXPECT_EQ(db->GetNullNode(), nullNode);
    EXPECT_EQ(db->GetNullAttribute(), nullAttribute);
    lib.DestroyParserCPP();

    db = lib.CreateParserCPP();
    EXPECT_EQ(db->GetNullNode(), nullNode);
    EXPECT_EQ(db->GetNullAttribute(), nullAttribute);
    ExpectSentinelsIntact(db);
    lib.DestroyParserCPP();
}

class Settings : public LoadTest {};

TEST_F(Settings, ResetRestoresEveryDefaultAndEmptiesTheTree) {
    db->SetVerbose(true);
    db->SetExpandIncludes(false);
    db->SetRootFilter("good/");
    std::string out;
    ASSERT_EQ(ParseCaptured(Data("basic/good.xml"), true, out), 0);
    db->SetSchemaLocation(Data("schema/board.xsd").c_str());
    ASSERT_NE(db->GetRoot()->GetFirstChild(), db->GetNullNode());
    ASSERT_STRNE(db->GetFileName(), "");

    db->Reset();
    ExpectDefaults(db);
    ExpectSentinelsIntact(db);
}

struct FilterCase {
    const char* name;
    std::optional<std::string> text; // nullopt: a null pointer
    std::string expected;
};

class RootFilterSetting : public LoadTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RootFilterSetting, StoresShortTextsAndEmptiesOtherwise) {
    const FilterCase& c = GetParam();
    db->SetRootFilter("cpu/");
    db->SetRootFilter(c.text ? c.text->c_str() : nullptr);
    EXPECT_EQ(db->GetRootFilter(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootFilterSetting,
    ::testing::Values(FilterCase{"plain", std::string("board/core/"), "board/core/"},
                      FilterCase{"empty", std::string(""), ""},
                      FilterCase{"null", std::nullopt, ""},
                      FilterCase{"chars259", std::string(255, 'a') + "/b/c",
                                 std::string(255, 'a') + "/b/c"},
                      FilterCase{"chars260", std::string(260, 'a'), ""},
                      FilterCase{"chars1000", std::string(1000, 'a'), ""}),
    [](const ::testing::TestParamInfo<FilterCase>& i) { return std::string(i.param.name); });

class SchemaLocationSetting : public LoadTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SchemaLocationSetting, KeepsThePreviousValueForNullAndOverlongTexts) {
    const FilterCase& c = GetParam();
    db->SetSchemaLocation("first.xsd");
    db->SetSchemaLocation(c.text ? c.text->c_str() : nullptr);
    EXPECT_EQ(db->GetSchemaLocation(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaLocationSetting,
    ::testing::Values(FilterCase{"plain", std::string("/db/board.xsd"), "/db/board.xsd"},
                      FilterCase{"empty", std::string(""), ""},
                      FilterCase{"null", std::nullopt, "first.xsd"},
                      FilterCase{"chars259", std::string(255, 's') + ".xsd",
                                 std::string(255, 's') + ".xsd"},
                      FilterCase{"chars260", std::string(256, 's') + ".xsd", "first.xsd"},
                      FilterCase{"chars1000", std::string(1000, 's'), "first.xsd"}),
    [](const ::testing::TestParamInfo<FilterCase>& i) { return std::string(i.param.name); });

TEST_F(Settings, FlagsAreStoredAndReturned) {
    db->SetVerbose(true);
    EXPECT_TRUE(db->GetVerbose());
    db->SetVerbose(false);
    EXPECT_FALSE(db->GetVerbose());
    db->SetExpandIncludes(false);
    EXPECT_FALSE(db->GetExpandIncludes());
    db->SetExpandIncludes(true);
    EXPECT_TRUE(db->GetExpandIncludes());
}

// XERCESC_NLS_HOME as a new process sees it right after loading the library.
// The variable of this test process was already prepared when it loaded the
// library, so the check runs in a program started with an environment of its
// own.
std::string ProbeNlsHome(const std::optional<std::string>& preset) {
    testsupport::ChildOptions options;
    options.env.push_back({"XERCESC_NLS_HOME", preset});
    testsupport::ChildResult r =
        testsupport::RunProgram({TARGETDB_NLS_PROBE, TARGETDB_LIBRARY_PATH}, options);
    if (!r.exited || r.exitCode != 0)
        r.out += "!exit";
    return r.out;
}

struct NlsCase {
    const char* name;
    std::optional<std::string> preset;
    std::string expected;
};

class NlsHome : public ::testing::TestWithParam<NlsCase> {};

TEST_P(NlsHome, IsTheLibraryDirectoryUnlessTheProcessSetIt) {
    EXPECT_EQ(ProbeNlsHome(GetParam().preset), GetParam().expected);
}

std::string LibraryDirectory() {
    std::string path = TARGETDB_LIBRARY_PATH;
    return path.substr(0, path.rfind('/'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NlsHome,
    ::testing::Values(NlsCase{"unset", std::nullopt, "set:" + LibraryDirectory() + "\n"},
                      NlsCase{"preset", std::string("/opt/xerces/nls"), "set:/opt/xerces/nls\n"},
                      NlsCase{"presetEmpty", std::string(""), "set:\n"}),
    [](const ::testing::TestParamInfo<NlsCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace loadtest
