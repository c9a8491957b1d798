// Edits written into the files that define them: each row loads small
// fixture files, edits the tree, writes the edits and checks every file's
// bytes afterwards (the golden text, every other file unchanged) and that the
// files load back as the edited tree; refused rows check the reason and that
// no byte of any file changed.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "Child.h"
#include "SourceEditsSupport.h"

namespace sourceedits {
namespace {

// What a row does to the loaded tree: `db` is the object, `at` finds a node.
using Edit = std::function<void(TargetDBSourceEdits* db,
                                const std::function<DBNode*(const std::string&)>& at)>;

struct Row {
    const char* name;
    Files before;
    const char* top; // the file loaded
    Edit edit;
    std::uint32_t flags;
    Files after;                     // the files that change, with their new text
    const char* refusal;             // for a refused row: a part of the reason; else null
    std::vector<std::string> others; // the other nodes a shared edit changes
};

Edit Set(std::string path, std::string name, std::string value) {
    return [=](TargetDBSourceEdits* db, const auto& at) {
        ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(at(path), name.c_str(), value.c_str()));
    };
}
Edit Add(std::string path, std::string tag, std::string id,
         std::vector<std::pair<std::string, std::string>> attributes = {}) {
    return [=](TargetDBSourceEdits* db, const auto& at) {
        DBNode* node = db->AddNode(at(path), tag.c_str(), id.c_str());
        ASSERT_NE(db->GetNullNode(), node);
        for (const auto& [name, value] : attributes)
            db->SetAttribute(node, name.c_str(), value.c_str());
    };
}
Edit Remove(std::string path) {
    return [=](TargetDBSourceEdits* db, const auto& at) { ASSERT_EQ(0, db->RemoveNode(at(path))); };
}
Edit RemoveAttribute(std::string path, std::string name) {
    return [=](TargetDBSourceEdits* db, const auto& at) {
        ASSERT_EQ(0, db->RemoveAttribute(at(path), name.c_str()));
    };
}
Edit Both(Edit a, Edit b) {
    return [=](TargetDBSourceEdits* db, const auto& at) {
        a(db, at);
        b(db, at);
    };
}

const char* const kBoard = "<board id=\"b\">\n"
                           "  <uart id=\"u0\" base=\"0x1\"/>\n"
                           "</board>\n";

// A board that instances one peripheral file once, or twice.
const char* const kOnce = "<board id=\"b\">\n"
                          "  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                          "</board>\n";
const char* const kTwice = "<board id=\"b\">\n"
                           "  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                           "  <instance href=\"uart.xml\" id=\"u1\" base=\"0x2\"/>\n"
                           "</board>\n";
const char* const kUart = "<!-- one UART -->\n"
                          "<uart id=\"u\" base=\"0x0\">\n"
                          "  <reg id=\"r\" offset=\"0\"/>\n"
                          "</uart>\n";

const Row kRows[] = {
    // One file: what the edit leaves alone stays byte for byte.
    {"ValueKeepsCommentsAndText",
     {{"b.xml", "<?xml version=\"1.0\"?>\n<!-- head -->\n<board id=\"b\">\n  some text\n"
                "  <uart id=\"u0\" base=\"0x1\"/>\n</board>\n"}},
     "b.xml",
     Set("board:b/uart:u0", "base", "0x2"),
     0,
     {{"b.xml", "<?xml version=\"1.0\"?>\n<!-- head -->\n<board id=\"b\">\n  some text\n"
                "  <uart id=\"u0\" base=\"0x2\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"SingleQuotesKeptAndEscaped",
     {{"b.xml", "<board id='b'>\n  <uart id='u0' name='x'/>\n</board>\n"}},
     "b.xml",
     Set("board:b/uart:u0", "name", "a&b'c\"<d"),
     0,
     {{"b.xml", "<board id='b'>\n  <uart id='u0' name='a&amp;b&apos;c\"&lt;d'/>\n</board>\n"}},
     nullptr,
     {}},
    {"LineBreaksAndTabsAsReferences",
     {{"b.xml", kBoard}},
     "b.xml",
     Set("board:b/uart:u0", "base", "a\tb\nc\rd"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" base=\"a&#9;b&#10;c&#13;d\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"OtherReferencesKept",
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" name=\"A&#x42;&amp;\" base=\"1\"/>\n"
                "</board>\n"}},
     "b.xml",
     Set("board:b/uart:u0", "base", "2"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" name=\"A&#x42;&amp;\" base=\"2\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"AttributeAddedInCrlfFile",
     {{"b.xml", "<board id=\"b\">\r\n  <uart id=\"u0\"/>\r\n</board>\r\n"}},
     "b.xml",
     Set("board:b/uart:u0", "irq", "5"),
     0,
     {{"b.xml", "<board id=\"b\">\r\n  <uart id=\"u0\" irq=\"5\"/>\r\n</board>\r\n"}},
     nullptr,
     {}},
    {"AttributeAlignedInMultiLineTag",
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\"\n        base=\"1\"/>\n</board>\n"}},
     "b.xml",
     Set("board:b/uart:u0", "irq", "2"),
     0,
     {{"b.xml",
       "<board id=\"b\">\n  <uart id=\"u0\"\n        base=\"1\"\n        irq=\"2\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"NodeAddedWithBomAndNoFinalNewline",
     {{"b.xml", "\xEF\xBB\xBF<board id=\"b\">\n  <uart id=\"u0\"/>\n</board>"}},
     "b.xml",
     Add("board:b", "spi", "s0", {{"base", "0x3"}}),
     0,
     {{"b.xml",
       "\xEF\xBB\xBF<board id=\"b\">\n  <uart id=\"u0\"/>\n  <spi id=\"s0\" base=\"0x3\"/>\n"
       "</board>"}},
     nullptr,
     {}},
    {"EmptyElementTagOpened",
     {{"b.xml", kBoard}},
     "b.xml",
     Both(Add("board:b/uart:u0", "reg", "r0"), Add("board:b/uart:u0/reg:r0", "field", "f")),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" base=\"0x1\">\n    <reg id=\"r0\">\n"
                "      <field id=\"f\"/>\n    </reg>\n  </uart>\n</board>\n"}},
     nullptr,
     {}},
    {"NodeRemovedWithItsLine",
     {{"b.xml", "<board id=\"b\">\n  <![CDATA[x<y]]>\n  <uart id=\"u0\"/>\n"
                "  <spi id=\"s0\">\n    <reg id=\"r\"/>\n  </spi>\n</board>\n"}},
     "b.xml",
     Remove("board:b/spi:s0"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <![CDATA[x<y]]>\n  <uart id=\"u0\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"AttributeCutWithItsSpace",
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" base=\"1\" irq=\"2\"/>\n</board>\n"}},
     "b.xml",
     RemoveAttribute("board:b/uart:u0", "base"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" irq=\"2\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"MergedAttributeCutFromEveryElement",
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" base=\"1\"/>\n"
                "  <uart id=\"u0\" base=\"2\" irq=\"3\"/>\n</board>\n"}},
     "b.xml",
     RemoveAttribute("board:b/uart:u0", "base"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\"/>\n  <uart id=\"u0\" irq=\"3\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"ValueSetBackIsNoChange",
     {{"b.xml", kBoard}},
     "b.xml",
     Both(Set("board:b/uart:u0", "base", "9"), Set("board:b/uart:u0", "base", "0x1")),
     0,
     {},
     nullptr,
     {}},
    {"AddedAndRemovedNodeIsNoChange",
     {{"b.xml", kBoard}},
     "b.xml",
     Both(Add("board:b", "spi", "s0"), Remove("board:b/spi:s0")),
     0,
     {},
     nullptr,
     {}},

    // Several files.
    {"ValueOfAnInstanceElement",
     {{"b.xml", kOnce}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u0", "base", "0x9"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u0\" base=\"0x9\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"ValueInAFileIncludedOnce",
     {{"b.xml", kOnce}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u0/reg:r", "offset", "4"),
     0,
     {{"uart.xml", "<!-- one UART -->\n<uart id=\"u\" base=\"0x0\">\n"
                   "  <reg id=\"r\" offset=\"4\"/>\n</uart>\n"}},
     nullptr,
     {}},
    {"ValueInASharedFileBecomesAnOverlay",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u1/reg:r", "offset", "4"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                "  <instance href=\"uart.xml\" id=\"u1\" base=\"0x2\"/>\n"
                "  <uart id=\"u1\">\n    <reg id=\"r\" offset=\"4\"/>\n  </uart>\n</board>\n"}},
     nullptr,
     {}},
    {"ValueInASharedFileWithTheFlag",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u1/reg:r", "offset", "4"),
     TARGETDB_EDITS_SHARED,
     {{"uart.xml", "<!-- one UART -->\n<uart id=\"u\" base=\"0x0\">\n"
                   "  <reg id=\"r\" offset=\"4\"/>\n</uart>\n"}},
     nullptr,
     {"/DB_ROOT/board:b/uart:u0/reg:r"}},
    // The include element and the node it loaded both hold href; another
    // file of the same content loads as the same tree.
    {"HrefWrittenLikeAnyValue",
     {{"b.xml", kOnce}, {"uart.xml", kUart}, {"uart2.xml", kUart}},
     "b.xml",
     Both(Set("board:b/instance:u0", "href", "uart2.xml"),
          Set("board:b/uart:u0", "href", "uart2.xml")),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart2.xml\" id=\"u0\" base=\"0x1\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"NewAttributeOfASharedTopGoesOnItsInclude",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u1", "irq", "7"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                "  <instance href=\"uart.xml\" id=\"u1\" base=\"0x2\" irq=\"7\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"NodeAddedUnderIncludedContent",
     {{"b.xml", kOnce}, {"uart.xml", kUart}},
     "b.xml",
     Add("board:b/uart:u0", "reg", "r2"),
     0,
     {{"uart.xml", "<!-- one UART -->\n<uart id=\"u\" base=\"0x0\">\n"
                   "  <reg id=\"r\" offset=\"0\"/>\n  <reg id=\"r2\"/>\n</uart>\n"}},
     nullptr,
     {}},
    {"NodeAddedUnderSharedContentBecomesAnOverlay",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Add("board:b/uart:u0", "reg", "r2"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                "  <uart id=\"u0\">\n    <reg id=\"r2\"/>\n  </uart>\n"
                "  <instance href=\"uart.xml\" id=\"u1\" base=\"0x2\"/>\n</board>\n"}},
     nullptr,
     {}},
    {"GraftedNodeRemovedWithItsInclude",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Remove("board:b/uart:u0"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u1\" base=\"0x2\"/>\n"
                "</board>\n"}},
     nullptr,
     {}},
    {"MergedNodeRemovedFromEveryElement",
     {{"b.xml", "<board id=\"b\">\n  <memory id=\"m\" size=\"1\"/>\n  <uart id=\"u0\"/>\n"
                "  <memory id=\"m\" access=\"rw\"/>\n</board>\n"}},
     "b.xml",
     Remove("board:b/memory:m"),
     0,
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\"/>\n</board>\n"}},
     nullptr,
     {}},

    // Refused: nothing is written.
    {"SharedAttributeRemovalWithoutTheFlag",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     RemoveAttribute("board:b/uart:u0/reg:r", "offset"),
     0,
     {},
     "uart.xml, which the load read 2 times",
     {}},
    {"OverlayThroughAStepWithoutId",
     {{"b.xml", kTwice},
      {"uart.xml", "<uart id=\"u\">\n  <regs>\n    <reg id=\"r\" offset=\"0\"/>\n  </regs>\n"
                   "</uart>\n"}},
     "b.xml",
     Set("board:b/uart:u1/regs:/reg:r", "offset", "4"),
     0,
     {},
     "/DB_ROOT/board:b/uart:u1/regs on the way to it has no id",
     {}},
    {"IdOfSharedContent",
     {{"b.xml", kTwice}, {"uart.xml", kUart}},
     "b.xml",
     Set("board:b/uart:u1/reg:r", "id", "r9"),
     0,
     {},
     "cannot change that id",
     {}},
    {"IncludeElementHoldingElements",
     {{"b.xml", "<board id=\"b\">\n  <instance href=\"uart.xml\" id=\"u0\">\n"
                "    <note id=\"n\"/>\n  </instance>\n</board>\n"},
      {"uart.xml", kUart}},
     "b.xml",
     Remove("board:b/uart:u0"),
     0,
     {},
     "its include element holds elements",
     {}},
    {"DefaultAttributeRemoved",
     {{"b.xml", "<!DOCTYPE board [\n<!ELEMENT board ANY>\n<!ELEMENT uart EMPTY>\n"
                "<!ATTLIST board id CDATA #IMPLIED>\n"
                "<!ATTLIST uart id CDATA #IMPLIED mode CDATA \"fast\">\n]>\n"
                "<board id=\"b\">\n  <uart id=\"u0\"/>\n</board>\n"}},
     "b.xml",
     RemoveAttribute("board:b/uart:u0", "mode"),
     0,
     {},
     "DTD or schema default",
     {}},
    {"ElementOfAnEntityReference",
     {{"b.xml", "<!DOCTYPE board [\n<!ELEMENT board ANY>\n<!ELEMENT uart EMPTY>\n"
                "<!ATTLIST board id CDATA #IMPLIED>\n<!ATTLIST uart id CDATA #IMPLIED base CDATA "
                "#IMPLIED>\n<!ENTITY u \"<uart id='u0' base='1'/>\">\n]>\n"
                "<board id=\"b\">&u;</board>\n"}},
     "b.xml",
     Set("board:b/uart:u0", "base", "2"),
     0,
     {},
     "b.xml:",
     {}},
    {"OtherEncoding",
     {{"b.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + std::string(kBoard)}},
     "b.xml",
     Set("board:b/uart:u0", "base", "2"),
     0,
     {},
     "ISO-8859-1",
     {}},
    {"EditThatDoesNotLoadBack",
     {{"b.xml", "<board id=\"b\">\n  <uart id=\"u0\" a=\"1\"/>\n  <uart id=\"u1\" b=\"2\"/>\n"
                "</board>\n"}},
     "b.xml",
     Set("board:b/uart:u1", "id", "u0"),
     0,
     {},
     "/DB_ROOT/board:b/uart:u0",
     {}},
};

class WriteEditsRows : public SourceEditsTest, public ::testing::WithParamInterface<Row> {};

TEST_P(WriteEditsRows, WritesOnlyTheEdit) {
    const Row& row = GetParam();
    Write(row.before);
    Load(row.top);
    row.edit(db, [this](const std::string& path) { return At(path); });
    const std::string edited = Outline();
    const std::int32_t status = db->WriteEdits(row.flags);

    Files expected = row.before;
    for (const auto& [name, text] : row.after)
        expected[name] = text;
    if (row.refusal != nullptr) {
        EXPECT_EQ(-1, status);
        EXPECT_NE(std::string::npos, std::string(db->GetEditRefusal()).find(row.refusal))
            << db->GetEditRefusal();
        EXPECT_EQ(0u, db->GetEditFileCount());
    } else {
        ASSERT_EQ(0, status) << db->GetEditRefusal();
        EXPECT_STREQ("", db->GetEditRefusal());
        EXPECT_EQ(row.after.size(), db->GetEditFileCount());
        for (std::uint32_t i = 0; i < db->GetEditFileCount(); ++i)
            EXPECT_EQ(1u, row.after.count(
                              std::string(db->GetEditFileName(i)).substr(temp.path().size() + 1)))
                << db->GetEditFileName(i);
        // A shared edit changes the listed nodes too, so only the others
        // reload as edited.
        if (row.others.empty()) {
            EXPECT_EQ(edited, Reloaded(row.top));
        }
    }
    EXPECT_EQ(expected, Read(row.before));
    std::vector<std::string> others;
    for (std::uint32_t i = 0; i < db->GetEditOtherNodeCount(); ++i)
        others.push_back(db->GetEditOtherNode(i));
    EXPECT_EQ(row.others, others);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteEditsRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The journal's life: what clears it, what makes it unusable, a dry run, and
// a file changed after the load.
class JournalTest : public SourceEditsTest {
protected:
    void SetUp() override {
        SourceEditsTest::SetUp();
        Write({{"b.xml", kBoard}});
        Load("b.xml");
    }
};

TEST_F(JournalTest, DryRunGivesTheTextsAndWritesNothing) {
    db->SetAttribute(At("board:b/uart:u0"), "base", "0x7");
    ASSERT_EQ(0, db->WriteEdits(TARGETDB_EDITS_DRY_RUN)) << db->GetEditRefusal();
    ASSERT_EQ(1u, db->GetEditFileCount());
    EXPECT_EQ(Path("b.xml"), db->GetEditFileName(0));
    std::size_t length = 0;
    const char* text = db->GetEditFileText(0, &length);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("<board id=\"b\">\n  <uart id=\"u0\" base=\"0x7\"/>\n</board>\n",
              std::string(text, length));
    EXPECT_EQ(kBoard, testsupport::ReadFile(Path("b.xml")));
    const std::string dryText(text, length);
    // The journal stays for the real write, which writes the same text.
    ASSERT_EQ(0, db->WriteEdits(0)) << db->GetEditRefusal();
    EXPECT_EQ(nullptr, db->GetEditFileText(0, &length));
    EXPECT_EQ(dryText, testsupport::ReadFile(Path("b.xml")));
}

TEST_F(JournalTest, ResetAndCloseForgetTheEdits) {
    for (bool close : {false, true}) {
        db->SetAttribute(At("board:b/uart:u0"), "base", "0x7");
        if (close)
            db->Close();
        db->Reset();
        Load("b.xml");
        EXPECT_EQ(0, db->WriteEdits(0));
        EXPECT_EQ(0u, db->GetEditFileCount());
        EXPECT_EQ(kBoard, testsupport::ReadFile(Path("b.xml")));
    }
}

TEST_F(JournalTest, AFurtherParseIsRefused) {
    Write({{"c.xml", "<chip id=\"c\"/>\n"}});
    db->SetAttribute(At("board:b/uart:u0"), "base", "0x7");
    Load("c.xml");
    EXPECT_EQ(-1, db->WriteEdits(0));
    EXPECT_NE(std::string::npos,
              std::string(db->GetEditRefusal()).find("no longer comes from one load"))
        << db->GetEditRefusal();
    EXPECT_EQ(kBoard, testsupport::ReadFile(Path("b.xml")));
}

TEST_F(JournalTest, AFileChangedSinceTheLoadIsRefusedByName) {
    db->SetAttribute(At("board:b/uart:u0"), "base", "0x7");
    // Same size, other bytes.
    const std::string changed = "<board id=\"b\">\n  <uart id=\"u0\" base=\"0x2\"/>\n</board>\n";
    ASSERT_EQ(std::string(kBoard).size(), changed.size());
    testsupport::WriteFile(Path("b.xml"), changed);
    EXPECT_EQ(-1, db->WriteEdits(0));
    EXPECT_NE(std::string::npos, std::string(db->GetEditRefusal()).find(Path("b.xml")))
        << db->GetEditRefusal();
    EXPECT_EQ(changed, testsupport::ReadFile(Path("b.xml")));
}

TEST_F(JournalTest, WrittenFilesKeepTheirMode) {
    ASSERT_EQ(0, ::chmod(Path("b.xml").c_str(), 0640));
    db->Reset();
    Load("b.xml");
    db->SetAttribute(At("board:b/uart:u0"), "base", "0x7");
    ASSERT_EQ(0, db->WriteEdits(0)) << db->GetEditRefusal();
    struct stat st;
    ASSERT_EQ(0, ::stat(Path("b.xml").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    // The sites no longer match the files: a further edit waits for a load.
    db->SetAttribute(At("board:b/uart:u0"), "base", "0x8");
    EXPECT_EQ(-1, db->WriteEdits(0));
    EXPECT_NE(std::string::npos, std::string(db->GetEditRefusal()).find("load them again"));
}

TEST_F(JournalTest, TheRootIsInNoFile) {
    db->SetAttribute(db->GetRoot(), "x", "1");
    EXPECT_EQ(-1, db->WriteEdits(0));
    EXPECT_NE(std::string::npos, std::string(db->GetEditRefusal()).find("DB_ROOT"));
}

} // namespace
} // namespace sourceedits

namespace sourceedits {
namespace {

// The same through the table of independent objects, as a C caller sees it.
TEST(WriteEditsTable, WritesDryRunsAndRefuses) {
    testsupport::TempDir temp;
    const std::string file = temp / "b.xml";
    testsupport::WriteFile(file, kBoard);
    TargetDBCApi* table = testsupport::Library::Get().CreateParserC();
    const TargetDBCObjectApi* api = TargetDBGetObjectApi(table);
    TargetDBObject* object = api->Create();
    ASSERT_EQ(0, api->ParseFile(object, file.c_str(), 1));
    TargetDBNode* uart = api->FindNodeByPath(object, "uart:u0");
    ASSERT_NE(nullptr, api->SetAttribute(object, uart, "base", "0x5"));

    ASSERT_EQ(0, api->WriteEdits(object, TARGETDB_EDITS_DRY_RUN));
    ASSERT_EQ(1u, api->GetEditFileCount(object));
    EXPECT_STREQ(file.c_str(), api->GetEditFileName(object, 0));
    EXPECT_EQ(nullptr, api->GetEditFileName(object, 1));
    size_t length = 0;
    const char* text = api->GetEditFileText(object, 0, &length);
    ASSERT_NE(nullptr, text);
    const std::string expected = "<board id=\"b\">\n  <uart id=\"u0\" base=\"0x5\"/>\n</board>\n";
    EXPECT_EQ(expected, std::string(text, length));
    EXPECT_EQ(kBoard, testsupport::ReadFile(file));

    ASSERT_EQ(0, api->WriteEdits(object, 0)) << api->GetEditRefusal(object);
    EXPECT_EQ(expected, testsupport::ReadFile(file));
    EXPECT_STREQ("", api->GetEditRefusal(object));

    // Written: a further edit needs a new load.
    api->SetAttribute(object, uart, "base", "0x6");
    EXPECT_EQ(-1, api->WriteEdits(object, 0));
    EXPECT_NE(std::string::npos, std::string(api->GetEditRefusal(object)).find("load them again"));
    EXPECT_EQ(expected, testsupport::ReadFile(file));

    // A released handle gives the failure values.
    api->Release(object);
    EXPECT_EQ(-1, api->WriteEdits(object, 0));
    EXPECT_EQ(0u, api->GetEditFileCount(object));
    EXPECT_EQ(nullptr, api->GetEditFileName(object, 0));
    EXPECT_STREQ("", api->GetEditRefusal(object));
    testsupport::Library::Get().DestroyParserC();
}

} // namespace
} // namespace sourceedits

namespace sourceedits {
namespace {

// Every temporary file is written before any file is replaced: when the
// second one cannot be written (a file-size limit), the first file is left
// as it was too.
TEST_F(SourceEditsTest, AFailedTemporaryFileWritesNothing) {
#if defined(__SANITIZE_THREAD__)
    // The child loads after the fork; the library makes its locks anew in
    // the child, which ThreadSanitizer still sees held by the parent.
    GTEST_SKIP() << "ThreadSanitizer keeps the parent's lock states in a forked child";
#endif
    std::string big = "<uart id=\"u\">\n";
    for (int i = 0; i < 2000; ++i)
        big +=
            "  <reg id=\"r" + std::to_string(i) + "\" offset=\"" + std::to_string(4 * i) + "\"/>\n";
    big += "</uart>\n";
    const Files before = {{"b.xml", kOnce}, {"uart.xml", big}};
    Write(before);
    auto body = [&]() -> std::string {
        Load("b.xml");
        db->SetAttribute(At("board:b/uart:u0"), "base", "0x9");
        db->SetAttribute(At("board:b/uart:u0/reg:r1999"), "offset", "0");
        const std::int32_t status = db->WriteEdits(0);
        return std::to_string(status) + " " + db->GetEditRefusal();
    };
    testsupport::ChildOptions limited;
    limited.fileSizeLimit = 16 * 1024;
    const testsupport::ChildResult r = testsupport::RunInChild(body, limited);
    ASSERT_EQ(0, r.exitCode) << r.Describe();
    EXPECT_EQ(0u, r.report.find("-1 ")) << r.report;
    EXPECT_NE(std::string::npos, r.report.find(Path("uart.xml") + ": cannot be written"))
        << r.report;
    EXPECT_EQ(before, Read(before));
    EXPECT_EQ(std::vector<std::string>({"b.xml", "uart.xml"}), testsupport::ListDir(temp.path()));
}

} // namespace
} // namespace sourceedits
