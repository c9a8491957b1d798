/*
 * The fixture behind the source edit tests writes files under a temporary path, loads them into
 * `db` and reads the results back. `shared` comes from the library and serves to create `db` and
 * each database used for reloading. SetUp must run before Load, At or Reloaded.
 */
#include "SourceEditsSupport.h"

#include "targetdb/TargetDBExtension.h"

namespace sourceedits {

namespace {

TargetDBSourceEdits* NewObject(TargetDB* shared) {
    // Both casts are unchecked, so the library's objects must really have these types.
    TargetDBExtension* made = static_cast<TargetDBExtension*>(shared)->CreateDatabase();
    return static_cast<TargetDBSourceEdits*>(made);
}

} // namespace

void SourceEditsTest::SetUp() {
    shared = testsupport::Library::Get().CreateParserCPP();
    ASSERT_NE(nullptr, shared);
    db = NewObject(shared);
}

void SourceEditsTest::TearDown() {
    // `db` goes first, while the parser that created it still exists.
    delete db;
    testsupport::Library::Get().DestroyParserCPP();
}

void SourceEditsTest::Write(const Files& files) {
    for (const auto& [name, text] : files)
        testsupport::WriteFile(Path(name), text);
}

void SourceEditsTest::Load(const std::string& name) {
    ASSERT_EQ(0, db->ParseFile(Path(name).c_str(), true)) << name;
}

DBNode* SourceEditsTest::At(const std::string& path) {
    DBNode* node = db->GetRoot();
    std::size_t start = 0;
    // For "board:b/uart:u0" (15 characters) `start` goes 0, 8, 16 and the loop ends; a trailing
    // slash would add an empty step.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(start, end - start);
        std::size_t colon = step.find(':');
        std::string tag = step.substr(0, colon);
        std::string id = colon == std::string::npos ? "" : step.substr(colon + 1);
        node = node->FindChild(tag.c_str(), id.c_str());
        if (node == db->GetNullNode()) {
            ADD_FAILURE() << "no node " << path;
            return node;
        }
        start = end + 1;
    }
    return node;
}

Files SourceEditsTest::Read(const Files& names) const {
    Files now;
    for (const auto& entry : names)
        now[entry.first] = testsupport::ReadFile(Path(entry.first));
    return now;
}

std::string SourceEditsTest::Reloaded(const std::string& name) const {
    // A separate database keeps the unsaved state of `db` out of the outline.
    std::unique_ptr<TargetDBSourceEdits> fresh(NewObject(shared));
    EXPECT_EQ(0, fresh->ParseFile(Path(name).c_str(), true));
    return testsupport::Outline(fresh.get(), fresh->GetRoot(), true);
}

} // namespace sourceedits
