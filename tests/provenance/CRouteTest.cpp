// The records through the plain-function tables: those of an independent
// object, and with a null object those of the function table's own.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBCApi.h"

namespace {

namespace fs = std::filesystem;

// One parse of this board.xml leaves a record of each kind: `uart.xml` gives a node with two
// sites, `nowhere.xml` a failed include, and `note` a dropped text.
class CRoute : public ::testing::Test {
protected:
    void SetUp() override {
        api = testsupport::Library::Get().CreateParserC();
        objects = TargetDBGetObjectApi(api);
        testsupport::WriteFile(dir + "/board.xml", "<board id=\"b\">\n"
                                                   "  <instance href=\"uart.xml\" id=\"u0\"/>\n"
                                                   "  <include href=\"nowhere.xml\"/>\n"
                                                   "  <note>text</note>\n"
                                                   "</board>\n");
        testsupport::WriteFile(dir + "/uart.xml", "<uart id=\"U\" base=\"0\"/>\n");
    }
    // The reset comes first, because `api` is not to be used once the library has been told to
    // destroy the parser.
    void TearDown() override {
        api->Reset();
        testsupport::Library::Get().DestroyParserC();
    }

    std::string Text(const char* file, std::uint32_t line, std::uint32_t column) {
        std::string name = file;
        // Compares the slash too, and a name outside the directory stays whole: with dir "/tmp/t",
        // "/tmp/t/uart.xml" loses 7 characters, while "nowhere.xml" is kept.
        if (name.compare(0, dir.size() + 1, dir + "/") == 0)
            name.erase(0, dir.size() + 1);
        return name + ":" + std::to_string(line) + ":" + std::to_string(column);
    }
    std::vector<std::string> Sites(TargetDBObject* object, TargetDBNode* node) {
        std::vector<std::string> sites;
        for (std::uint32_t i = 0; i < objects->GetSiteCount(object, node); ++i) {
            TargetDBSite site{};
            // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
            // returns a value.
            EXPECT_EQ(objects->GetSite(object, node, i, &site), 0);
            sites.push_back(Text(site.file, site.line, site.column));
        }
        return sites;
    }
    // What a parse of board.xml recorded, read through `object`.
    void ExpectRecordsOfTheBoard(TargetDBObject* object, TargetDBNode* root) {
        TargetDBNode* board = api->NodeGetFirstChild(root);
        TargetDBNode* uart = api->NodeFindChild(board, "uart", "u0");
        // The element of the included file comes first, then the instance element laid over it.
        // `<uart id="U" base="0"/>` is 23 characters long, so its site is column 24.
        EXPECT_EQ(Sites(object, uart),
                  (std::vector<std::string>{"uart.xml:1:24", "board.xml:2:38"}));
        // The result is an index into the node's sites. Only uart.xml writes `base`, so it is 0;
        // the instance element replaces id "U" by "u0", so for `id` it is 1.
        EXPECT_EQ(objects->GetAttributeSite(object, uart, api->NodeFindAttribute(uart, "base")), 0);
        EXPECT_EQ(objects->GetAttributeSite(object, uart, api->NodeFindAttribute(uart, "id")), 1);

        ASSERT_EQ(objects->GetDiagnosticCount(object), 1u);
        TargetDBDiagnostic d{};
        ASSERT_EQ(objects->GetDiagnostic(object, 0, &d), 0);
        EXPECT_EQ(d.kind, TARGETDB_DIAGNOSTIC_INCLUDE_NOT_FOUND);
        EXPECT_EQ(d.severity, TARGETDB_SEVERITY_ERROR);
        // The href resolved to no file, so the record names it as written, without a directory.
        EXPECT_STREQ(d.file, "nowhere.xml");
        EXPECT_EQ(Text(d.includingFile, d.includeLine, d.includeColumn), "board.xml:3:32");
        // The only valid index is 0; an index equal to the count already fails.
        EXPECT_EQ(objects->GetDiagnostic(object, 1, &d), -1);

        EXPECT_EQ(objects->GetDroppedTextCount(object), 1u);
        TargetDBSite first{};
        ASSERT_EQ(objects->GetFirstDroppedText(object, &first), 0);
        EXPECT_EQ(Text(first.file, first.line, first.column), "board.xml:4:9");
    }

    TargetDBCApi* api = nullptr;
    const TargetDBCObjectApi* objects = nullptr;
    // Must stay above `dir`: members are initialized in declaration order, and `dir` is read from
    // this object.
    testsupport::TempDir temp;
    const std::string dir = temp.path();
};

TEST_F(CRoute, TheTableHoldsTheRecordEntries) {
    // The last byte of the entry must lie within the size the table reports for itself. With
    // 8-byte pointers and the entry at offset 120, `size` has to be at least 128.
    EXPECT_LE(offsetof(TargetDBCObjectApi, GetFirstDroppedText) + sizeof(void*), objects->size);
}

TEST_F(CRoute, AnIndependentObjectHasItsOwnRecords) {
    TargetDBObject* object = objects->Create();
    ASSERT_NE(object, nullptr);
    testsupport::StdoutCapture capture;
    // The missing include makes the status -1, yet the rest of the board is in the tree and its
    // records can be read.
    EXPECT_EQ(objects->ParseFile(object, (dir + "/board.xml").c_str(), 1), -1);
    capture.Finish();
    ExpectRecordsOfTheBoard(object, objects->GetRoot(object));
    // The function table's own object parsed nothing.
    EXPECT_EQ(objects->GetDiagnosticCount(nullptr), 0u);
    // Released last, because the checks above still walk the object's nodes.
    objects->Release(object);
}

// Here the parse goes through `api` itself, so the root comes from `api` and the null object must
// select the same records.
TEST_F(CRoute, ANullObjectReadsTheFunctionTablesOwn) {
    testsupport::StdoutCapture capture;
    EXPECT_EQ(api->ParseFile((dir + "/board.xml").c_str(), 1), -1);
    capture.Finish();
    ExpectRecordsOfTheBoard(nullptr, api->GetRoot());
}

TEST_F(CRoute, WrongHandlesGiveFailureValues) {
    TargetDBObject* object = objects->Create();
    testsupport::StdoutCapture capture;
    objects->ParseFile(object, (dir + "/board.xml").c_str(), 1);
    capture.Finish();
    TargetDBNode* board = api->NodeGetFirstChild(objects->GetRoot(object));
    TargetDBAttribute* id = api->NodeFindAttribute(board, "id");
    TargetDBSite site{};
    // An attribute given as a node, a node given as an attribute.
    EXPECT_EQ(objects->GetSiteCount(object, reinterpret_cast<TargetDBNode*>(id)), 0u);
    EXPECT_EQ(objects->GetSite(object, reinterpret_cast<TargetDBNode*>(id), 0, &site), -1);
    EXPECT_EQ(objects->GetAttributeSite(object, board, reinterpret_cast<TargetDBAttribute*>(board)),
              -1);
    // The same node passed properly still answers, so the failures above come from the mixed-up
    // handles. Its one site is the board element.
    EXPECT_EQ(objects->GetSiteCount(object, board), 1u);
    objects->Release(object);
    // A released object has no records.
    EXPECT_EQ(objects->GetSiteCount(object, board), 0u);
    // `object` and `board` still hold their old pointer values; counts must then answer 0 and the
    // getters -1.
    EXPECT_EQ(objects->GetDiagnosticCount(object), 0u);
    EXPECT_EQ(objects->GetFirstDroppedText(object, &site), -1);
    TargetDBDiagnostic d{};
    EXPECT_EQ(objects->GetDiagnostic(object, 0, &d), -1);
}

} // namespace
