// Edits of include and instance elements read as a load of the saved file
// would read them: an include node and what it grafted are removed together,
// a value set on an include node reaches its content, a new "href" or a new
// include element loads its file. Each edit is then saved both ways and
// loaded back: every save either gives back the tree or is refused with -1,
// leaving the files as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Capture.h"
#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "Outline.h"
#include "RunTree.h"

namespace {

using testsupport::operator<<;
using Files = std::vector<std::pair<std::string, std::string>>;

// An include of a chip, an own element after it, and a second chip file.
const Files kChip = {
    {"top.xml", "<board id=\"b\"><include href=\"chip.xml\" id=\"c0\"/><cpu id=\"x\"/></board>"},
    {"chip.xml", "<chip id=\"chipA\" a=\"1\"><reg id=\"R0\"/></chip>"},
    {"other.xml", "<chip id=\"chipB\"><reg id=\"R9\"/></chip>"},
};
// The include node stays in the tree, and what its file holds follows it as a sibling. The id "c0"
// of the include element replaces "chipA" in place, "a" comes from chip.xml, and the href is new
// to the chip, so it stands last. Attribute order is part of every comparison with this text.
const char* const kChipLoaded = "board id=\"b\"\n"
                                "  include href=\"chip.xml\" id=\"c0\"\n"
                                "  chip id=\"c0\" a=\"1\" href=\"chip.xml\"\n"
                                "    reg id=\"R0\"\n"
                                "  cpu id=\"x\"\n";

class Edited;
using EditFn = std::function<void(Edited&)>;

// One row of the table: files to load, one edit, and what the tree and the two saves must look
// like afterwards. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct EditCase {
    std::string name;
    Files files; // the first is loaded
    // May be null, which saves the tree just as it was loaded.
    EditFn edit;
    std::string outline; // the tree after the edit; "" for the tree as loaded
    // 0 for a save that succeeds, -1 for one that is refused. A refusal is an expected result
    // here, as when a node inside included content was removed and the include element alone
    // cannot say so.
    std::int32_t kept;   // what the save keeping the include elements returns
    // The same for the save that writes the included content out in full. The two are independent:
    // an edit can be refused by one and accepted by the other.
    std::int32_t expanded;
};

// What an edit works with. Each helper looks its path up anew and checks the result of its call,
// so a step after a change of id must use the new id in its path.
class Edited {
public:
    explicit Edited(TargetDBStructure* db) : db(db) {}
    // A missing path is reported but does not stop the edit, because the fatal assertions of the
    // test framework cannot be used in a function that returns a value. The caller then goes on
    // with the null node.
    DBNode* At(const char* path) {
        DBNode* node = db->FindNodeByPath(path);
        EXPECT_NE(db->GetNullNode(), node) << path;
        return node;
    }
    void Remove(const char* path) { EXPECT_EQ(0, db->RemoveNode(At(path))) << path; }
    // The null attribute is how SetAttribute reports a refusal; setting an empty value is still a
    // success and gives a real attribute.
    void Set(const char* path, const char* name, const char* value) {
        EXPECT_NE(db->GetNullAttribute(), db->SetAttribute(At(path), name, value));
    }
    void Unset(const char* path, const char* name) {
        EXPECT_EQ(0, db->RemoveAttribute(At(path), name)) << path << " " << name;
    }
    // Borrowed from the test, which deletes it after the saves. Edits use it directly for calls
    // the helpers do not cover, such as AddInclude.
    TargetDBStructure* db;
};

// The table is built on the first call and kept. Cases that start from kChip share its files, and
// the others bring the smallest set that shows their point. An expected outline must spell out
// attribute order and indentation exactly, since it is compared as text.
const std::vector<EditCase>& Cases() {
    static const std::vector<EditCase> cases = {
        {"removing_the_include_node_takes_its_content", kChip,
         [](Edited& e) { e.Remove("board:b/include:c0"); },
         "board id=\"b\"\n  cpu id=\"x\"\n", 0, 0},
        {"removing_the_content_takes_its_include_node", kChip,
         [](Edited& e) { e.Remove("board:b/chip:c0"); }, "board id=\"b\"\n  cpu id=\"x\"\n", 0,
         0},
        {"removing_inside_included_content_is_only_saved_expanded", kChip,
         [](Edited& e) { e.Remove("board:b/chip:c0/reg:R0"); },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c0\"\n"
         "  chip id=\"c0\" a=\"1\" href=\"chip.xml\"\n"
         "  cpu id=\"x\"\n",
         -1, 0},
        {"removing_an_attribute_of_included_content_is_only_saved_expanded", kChip,
         [](Edited& e) { e.Unset("board:b/chip:c0", "a"); },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c0\"\n"
         "  chip id=\"c0\" href=\"chip.xml\"\n"
         "    reg id=\"R0\"\n"
         "  cpu id=\"x\"\n",
         -1, 0},
        {"a_value_set_on_the_include_node_reaches_its_content", kChip,
         [](Edited& e) { e.Set("board:b/include:c0", "a", "2"); },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c0\" a=\"2\"\n"
         "  chip id=\"c0\" a=\"2\" href=\"chip.xml\"\n"
         "    reg id=\"R0\"\n"
         "  cpu id=\"x\"\n",
         0, 0},
        {"an_id_set_on_the_include_node_renames_its_content", kChip,
         [](Edited& e) {
             e.Set("board:b/include:c0", "id", "c1");
             // Found through "chip:c1", so the rename must already have reached the content when
             // the first call returns. Unlike a removal, a value set inside included content does
             // not make the save with include elements refuse.
             e.Set("board:b/chip:c1/reg:R0", "v", "after");
         },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c1\"\n"
         "  chip id=\"c1\" a=\"1\" href=\"chip.xml\"\n"
         "    reg id=\"R0\" v=\"after\"\n"
         "  cpu id=\"x\"\n",
         0, 0},
        {"a_value_edited_in_the_content_stays", kChip,
         [](Edited& e) {
             // The order of the three calls is the point. First "a" goes from 1 to 2 in both
             // nodes, then the chip alone gets "E", then the include node gets 3. The chip keeps
             // "E", because a value edited in the content is no longer overwritten from the
             // include node.
             e.Set("board:b/include:c0", "a", "2");
             e.Set("board:b/chip:c0", "a", "E");
             e.Set("board:b/include:c0", "a", "3");
         },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c0\" a=\"3\"\n"
         "  chip id=\"c0\" a=\"E\" href=\"chip.xml\"\n"
         "    reg id=\"R0\"\n"
         "  cpu id=\"x\"\n",
         0, 0},
        {"a_new_href_loads_the_other_file_in_place", kChip,
         [](Edited& e) { e.Set("board:b/include:c0", "href", "other.xml"); },
         "board id=\"b\"\n"
         "  include href=\"other.xml\" id=\"c0\"\n"
         "  chip id=\"c0\" href=\"other.xml\"\n"
         "    reg id=\"R9\"\n"
         "  cpu id=\"x\"\n",
         0, 0},
        {"without_href_the_include_node_is_an_ordinary_element", kChip,
         [](Edited& e) { e.Unset("board:b/include:c0", "href"); },
         "board id=\"b\"\n  include id=\"c0\"\n  cpu id=\"x\"\n", 0, 0},
        {"nothing_is_added_below_an_include_node", kChip,
         [](Edited& e) {
             // The refusal shows as the null node, and the empty outline of this case checks that
             // the tree is still the loaded one.
             EXPECT_EQ(e.db->GetNullNode(), e.db->AddNode(e.At("board:b/include:c0"), "reg", "N"));
         },
         "", 0, 0},
        {"a_new_include_element_loads_its_file", kChip,
         [](Edited& e) {
             // The returned node is the include node, not the grafted chip. The new pair goes
             // after the last child of the board, and "c2" takes the place of the file's own
             // "chipB".
             DBNode* added = e.db->AddInclude(e.At("board:b"), "instance", "other.xml", "c2");
             // The outcome of the load has to be read here, since AddInclude returns a node even
             // when the file cannot be found.
             EXPECT_EQ(0, e.db->GetStatus());
             // Going down to the register and back up to its parent checks that the whole content
             // was loaded, and that its top node leads back to the include node just added.
             EXPECT_EQ(added, e.db->GetIncludeNode(e.At("board:b/chip:c2/reg:R9")->GetParent()));
         },
         std::string(kChipLoaded) + "  instance id=\"c2\" href=\"other.xml\"\n"
                                    "  chip id=\"c2\" href=\"other.xml\"\n"
                                    "    reg id=\"R9\"\n",
         0, 0},
        {"a_new_include_element_inside_included_content", kChip,
         [](Edited& e) { e.db->AddInclude(e.At("board:b/chip:c0"), "include", "other.xml", "in"); },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\" id=\"c0\"\n"
         "  chip id=\"c0\" a=\"1\" href=\"chip.xml\"\n"
         "    reg id=\"R0\"\n"
         "    include id=\"in\" href=\"other.xml\"\n"
         "    chip id=\"in\" href=\"other.xml\"\n"
         "      reg id=\"R9\"\n"
         "  cpu id=\"x\"\n",
         0, 0},
        {"removing_any_node_of_a_nested_run_takes_the_run",
         {{"top.xml", "<board><include href=\"mid.xml\"/><cpu/></board>"},
          {"mid.xml", "<include href=\"leaf.xml\" id=\"l\"/>"},
          {"leaf.xml", "<leaf id=\"L\"/>"}},
         [](Edited& e) { e.Remove("board/leaf:l"); }, "board\n  cpu\n", 0, 0},
        // Own content merged below included content is the loaded file's own.
        {"removing_own_content_below_included_content",
         {{"own.xml", "<board id=\"b\"><include href=\"chip.xml\"/>"
                      "<chip id=\"chipA\"><reg id=\"MINE\"/></chip></board>"},
          {"chip.xml", "<chip id=\"chipA\"><reg id=\"R0\"/></chip>"}},
         [](Edited& e) { e.Remove("board:b/chip:chipA/reg:MINE"); },
         "board id=\"b\"\n"
         "  include href=\"chip.xml\"\n"
         "  chip id=\"chipA\" href=\"chip.xml\"\n"
         "    reg id=\"R0\"\n",
         0, 0},
        // An expanded save would write the href laid over an ordinary
        // instance element, which a reload follows.
        {"an_hrefless_instance_as_an_included_top_element",
         {{"top.xml", "<board><include href=\"mod.xml\"/></board>"},
          {"mod.xml", "<instance name=\"m\"/>"}},
         nullptr, "", 0, -1},
        // Kept, the element merged into the include node would lay its values
        // over the content and load its children after it.
        {"an_hrefless_instance_merged_into_an_include_node",
         {{"top.xml", "<board><instance href=\"c.xml\" id=\"c\"/>"
                      "<instance id=\"c\" w=\"1\"><p/></instance></board>"},
          {"c.xml", "<cpu id=\"k\"/>"}},
         [](Edited& e) { e.Set("board", "x", "1"); },
         "board x=\"1\"\n"
         "  instance href=\"c.xml\" id=\"c\" w=\"1\"\n"
         "    p\n"
         "  cpu id=\"c\" href=\"c.xml\"\n",
         -1, 0},
        // Found by the random round trip, each cut down to what shows it.
        {"an_id_edit_that_makes_own_siblings_merge",
         {{"top.xml", "<a><b/><b z=\"1\"/></a>"}},
         [](Edited& e) {
             // Neither element has an id, so a path cannot single out the second one; it is
             // reached as the sibling of the first.
             DBNode* second = e.At("a")->GetFirstChild()->GetNextSibling();
             EXPECT_NE(e.db->GetNullAttribute(), e.db->SetAttribute(second, "id", ""));
         },
         "a\n  b\n  b z=\"1\" id=\"\"\n", -1, 0},
        {"a_value_new_to_the_include_element_after_merged_values",
         {{"top.xml", "<c id=\"1\"><include href=\"f2.xml\" id=\"\"/><c id=\"\" b=\"x\"/></c>"},
          {"f2.xml", "<c id=\"2\"/>"}},
         [](Edited& e) { e.Set("c:1/include", "w", "y"); },
         "c id=\"1\"\n"
         "  include href=\"f2.xml\" id=\"\" w=\"y\"\n"
         "  c id=\"\" href=\"f2.xml\" b=\"x\" w=\"y\"\n",
         -1, 0},
        {"a_value_new_to_the_include_element_after_edited_values",
         {{"top.xml", "<a id=\"2\"><instance href=\"f1.xml\" id=\"\"/></a>"},
          {"f1.xml", "<b id=\"\"/>"}},
         [](Edited& e) {
             // The content gets "w" and then "b", so they stand in that order. The last call
             // changes only the include node, as "b" was already edited in the content. The
             // include node ends with "laid" and the content with "edited".
             e.Set("a:2/b", "w", "");
             e.Set("a:2/b", "b", "edited");
             e.Set("a:2/instance", "b", "laid");
         },
         "a id=\"2\"\n"
         "  instance href=\"f1.xml\" id=\"\" b=\"laid\"\n"
         "  b id=\"\" href=\"f1.xml\" w=\"\" b=\"edited\"\n",
         -1, 0},
        {"an_id_laid_over_content_that_the_loaded_file_merged_into",
         {{"top.xml", "<board><include href=\"chip.xml\" id=\"c0\"/><chip id=\"c0\" own=\"1\"/>"
                      "</board>"},
          {"chip.xml", "<chip id=\"x\"/>"}},
         [](Edited& e) { e.Set("board/include:c0", "id", "c1"); },
         "board\n"
         "  include href=\"chip.xml\" id=\"c1\"\n"
         "  chip id=\"c0\" href=\"chip.xml\" own=\"1\"\n",
         -1, 0},
        // One document element holds only one of them.
        {"children_of_a_top_level_include_element",
         {{"top.xml", "<instance href=\"r.xml\"><part/></instance>"},
          {"r.xml", "<r id=\"1\"/>"}},
         nullptr, "", -1, -1},
    };
    return cases;
}

// Holds no state: each case makes its own directory and database in the test body.
class IncludeEdit : public ::testing::TestWithParam<EditCase> {};

// Loads the first file, applies the edit, compares the tree with the expected outline, then saves
// it both ways and compares the two return values.
TEST_P(IncludeEdit, SavesGiveBackTheTreeOrRefuse) {
    const EditCase& c = GetParam();
    testsupport::TempDir temp;
    // Every file is written, also those the first one does not name, because an edit may load them
    // later: other.xml is only reached through a new href or AddInclude.
    for (const auto& [name, text] : c.files)
        testsupport::WriteFile(temp / name, text);
    auto* shared = static_cast<TargetDBExtension*>(testsupport::Library::Get().CreateParserCPP());
    auto* db = static_cast<TargetDBStructure*>(shared->CreateDatabase());
    {
        // Only the load is silenced; the capture ends with this block, so later output is seen
        // again.
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(0, db->ParseFile((temp / c.files[0].first).c_str(), true));
    }
    // Taken before the edit, which changes the same tree in place.
    const std::string loaded = testsupport::Outline(db);
    if (c.edit) {
        Edited e(db);
        c.edit(e);
    }
    EXPECT_EQ(c.outline.empty() ? loaded : c.outline, testsupport::Outline(db));
    std::int32_t kept = 0, expanded = 0;
    // The text is empty when nothing went wrong, and a refused save counts as that too. The return
    // values are therefore checked separately below, or a save that refuses without need would
    // pass.
    EXPECT_EQ("", roundtrip::SaveBothWays(db, temp.path(), c.files[0].first, kept, expanded));
    EXPECT_EQ(c.kept, kept) << "kept";
    EXPECT_EQ(c.expanded, expanded) << "expanded";
    // The database goes before the parser object that created it.
    delete db;
    testsupport::Library::Get().DestroyParserCPP();
}

INSTANTIATE_TEST_SUITE_P(Cases, IncludeEdit, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return info.param.name;
                         });

// What AddInclude refuses, and an include of a file that is not there.
TEST(AddInclude, RefusesWhatNoLoadMakes) {
    testsupport::TempDir temp;
    for (const auto& [name, text] : kChip)
        testsupport::WriteFile(temp / name, text);
    auto* shared = static_cast<TargetDBExtension*>(testsupport::Library::Get().CreateParserCPP());
    auto* db = static_cast<TargetDBStructure*>(shared->CreateDatabase());
    // Stays empty; it serves only to be handed a node of the first database.
    auto* other = static_cast<TargetDBStructure*>(shared->CreateDatabase());
    ASSERT_EQ(0, db->ParseFile((temp / "top.xml").c_str(), true));
    DBNode* board = db->FindNodeByPath("board:b");
    DBNode* include = db->FindNodeByPath("board:b/include:c0");
    DBNode* null = db->GetNullNode();
    EXPECT_EQ(null, db->AddInclude(board, "chip", "other.xml", "x")) << "not an include tag";
    // A tag and an href are required, while the id may be null, as the include of missing.xml
    // below shows.
    EXPECT_EQ(null, db->AddInclude(board, nullptr, "other.xml", "x"));
    EXPECT_EQ(null, db->AddInclude(board, "include", nullptr, "x"));
    EXPECT_EQ(null, db->AddInclude(include, "include", "other.xml", "x")) << "below an include node";
    EXPECT_EQ(null, db->AddInclude(null, "include", "other.xml", "x"));
    // The result is compared with the null node of the first database, so this relies on both
    // databases having the same one.
    EXPECT_EQ(null, other->AddInclude(board, "include", "other.xml", "x")) << "another tree";
    db->SetExpandIncludes(false);
    EXPECT_EQ(null, db->AddInclude(board, "include", "other.xml", "x")) << "includes not followed";
    // Must be on again before the include of missing.xml below, which would otherwise be refused
    // instead of tried.
    db->SetExpandIncludes(true);
    // One check for all the refusals above: none of them may leave a node or an attribute behind.
    EXPECT_EQ(kChipLoaded, testsupport::Outline(db));

    std::string printed = testsupport::Captured([&] {
        DBNode* missing = db->AddInclude(board, "include", "missing.xml", nullptr);
        // A file that cannot be found is not a refusal: the include node is added and stays, and
        // the failure shows in the status and the printed line.
        ASSERT_NE(null, missing);
        EXPECT_EQ(-1, db->GetStatus());
        // With nothing grafted, the run consists of the include node alone, so it is its own last
        // node.
        EXPECT_EQ(missing, db->GetLastGrafted(missing)) << "nothing grafted";
    });
    EXPECT_NE(std::string::npos, printed.find("missing.xml")) << printed;
    EXPECT_EQ(std::string(kChipLoaded) + "  include href=\"missing.xml\"\n",
              testsupport::Outline(db));

    // The run of each node, and none for others.
    DBNode* chip = db->FindNodeByPath("board:b/chip:c0");
    EXPECT_EQ(include, db->GetIncludeNode(include));
    EXPECT_EQ(include, db->GetIncludeNode(chip));
    EXPECT_EQ(chip, db->GetLastGrafted(include));
    // Only the top nodes of the grafted content belong to the run; a node deeper inside has to be
    // followed up to its top node first.
    EXPECT_EQ(null, db->GetIncludeNode(db->FindNodeByPath("board:b/chip:c0/reg:R0")));
    EXPECT_EQ(null, db->GetIncludeNode(db->FindNodeByPath("board:b/cpu:x")));
    // The query starts from an include node only, so even a grafted node gives the null node.
    EXPECT_EQ(null, db->GetLastGrafted(chip));
    delete other;
    delete db;
    testsupport::Library::Get().DestroyParserCPP();
}

} // namespace
