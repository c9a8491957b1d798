/*
 * Runs each edit test on one object-interface database that is created with the suite and
 * destroyed with it. The database is reset before and after each test, so node pointers taken in
 * one test must not be used in the next. ExampleTest builds on that by parsing a small file and
 * keeping its top element.
 */
#include "EditSupport.h"

#include <filesystem>

#include "Capture.h"

namespace edittest {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string DataPath(const std::string& relative) {
    return std::string(TARGETDB_TEST_DATA) + "/" + relative;
}

std::string Dump(DBNode* node, std::int32_t indent) {
    return testsupport::Printed([&](FILE* stream) { node->Print(stream, indent); });
}

void DatabaseTest::SetUpTestSuite() {
    db = testsupport::Library::Get().CreateParserCPP();
}

void DatabaseTest::TearDownTestSuite() {
    testsupport::Library::Get().DestroyParserCPP();
    db = nullptr;
}

void DatabaseTest::SetUp() {
    ASSERT_NE(db, nullptr);
    db->Reset();
}

void DatabaseTest::TearDown() {
    db->Reset();
}

std::int32_t DatabaseTest::Parse(const std::string& relative) {
    return db->ParseFile(DataPath(relative).c_str(), true);
}

void ExampleTest::SetUp() {
    // The base set-up comes first because its reset would drop the tree parsed below.
    DatabaseTest::SetUp();
    ASSERT_EQ(0, Parse("edit/example.xml"));
    board = Root()->GetFirstChild();
    ASSERT_STREQ("board", board->GetTag());
}

std::string DatabaseTest::SaveText(std::uint32_t indent, bool compact, bool keepIncludes) {
    EXPECT_EQ(0, db->SaveFile(OutPath().c_str(), indent, compact, keepIncludes));
    return testsupport::ReadFile(OutPath());
}

} // namespace edittest
