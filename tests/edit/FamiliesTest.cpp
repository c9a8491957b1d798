// The object interface and the function table each hold a database of their
// own.
#include <filesystem>
#include <string>

#include "EditSupport.h"

namespace edittest {
namespace {

using testsupport::Library;
using testsupport::ReadFile;

TEST(FamiliesTest, TheTwoExportFamiliesHoldIndependentDatabases) {
    Library& lib = Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    TargetDBCApi* table = lib.CreateParserC();
    ASSERT_NE(nullptr, db);
    ASSERT_NE(nullptr, table);
    // Both databases start empty, so nothing found below can be left over from earlier use.
    db->Reset();
    table->Reset();
    EXPECT_NE(db->GetRoot(), table->GetRoot());
    EXPECT_EQ(db->GetNullNode(), table->GetNullNode()) << "the sentinels are library-wide";
    EXPECT_EQ(db->GetNullAttribute(), table->GetNullAttribute());

    // Only the table is loaded at first, while the object must stay empty. The object then loads a
    // different file, so the top tags, board and soc, tell the two trees apart.
    ASSERT_EQ(0, table->ParseFile(DataPath("edit/example.xml").c_str(), 1));
    EXPECT_EQ(db->GetNullNode(), db->GetRoot()->GetFirstChild()) << "not seen by the object";
    ASSERT_EQ(0, db->ParseFile(DataPath("edit/search.xml").c_str(), true));
    EXPECT_STREQ("soc", db->GetRoot()->GetFirstChild()->GetTag());
    TargetDBNode* board = table->NodeGetFirstChild(table->GetRoot());
    EXPECT_STREQ("board", table->NodeGetTag(board));
    EXPECT_EQ(table->GetNullNode(), table->NodeGetNextSibling(board));

    // The flag is turned on in one family at a time and off again before the other's turn, so each
    // check sees a leak in one direction.
    db->SetVerbose(true);
    EXPECT_EQ(0, table->GetVerbose());
    db->SetVerbose(false);
    table->SetVerbose(1);
    EXPECT_FALSE(db->GetVerbose());
    table->SetVerbose(0);
    table->SetSchemaLocation("other.xsd");
    EXPECT_STREQ("", db->GetSchemaLocation());
    EXPECT_STRNE("", table->GetFileName());
    EXPECT_STRNE(table->GetFileName(), db->GetFileName());

    ASSERT_NE(table->GetNullNode(), table->AddNode(board, "dma", "d0"));
    // With an empty id FindNode matches the tag whatever the id, so this would find dma:d0 if it
    // had reached the object's tree. FindChild differs: there an empty id asks for a child without
    // one.
    EXPECT_EQ(db->GetNullNode(), db->FindNode(db->GetRoot(), "dma", ""));
    EXPECT_EQ(table->GetNullNode(), table->FindNode(table->GetRoot(), "soc", ""));

    testsupport::TempDir temp;
    const std::string dir = temp.path();
    ASSERT_EQ(0, db->SaveFile((dir + "/object.xml").c_str(), 2, true, false));
    ASSERT_EQ(0, table->SaveFile((dir + "/table.xml").c_str(), 2, 1, 0));
    // Each file is searched for an element that only its own tree holds, soc or the added dma.
    EXPECT_NE(std::string::npos, ReadFile(dir + "/object.xml").find("<soc id=\"s\">"));
    EXPECT_NE(std::string::npos, ReadFile(dir + "/table.xml").find("<dma id=\"d0\"/>"));

    table->Reset();
    EXPECT_STREQ("soc", db->GetRoot()->GetFirstChild()->GetTag()) << "a table reset";
    db->Reset();
    lib.DestroyParserC();
    lib.DestroyParserCPP();
}

} // namespace
} // namespace edittest
