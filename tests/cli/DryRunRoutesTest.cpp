// The dry run's diff is the same text whichever way it is asked for: the
// tool's `-i --dry-run` output and the C table's GetEditDiff for the same
// edits, from the board's folder, from a folder above it and from one beside
// it (where the names stay full).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "Library.h"
#include "ToolRunner.h"
#include "targetdb/TargetDBCApi.h"

namespace {

// What the C table gives for the edits of the tool's
//   set Default.xml soc:soc0 hse=hsi name=ES3200X -i --dry-run
// which change two files: the instance element in Default.xml and the soc
// element of soc/es3200.xml.
std::string TableDiff(const std::string& file) {
    TargetDBCApi* table = testsupport::Library::Get().CreateParserC();
    const TargetDBCObjectApi* api = TargetDBGetObjectApi(table);
    TargetDBAttribute* none = table->GetNullAttribute();
    TargetDBObject* object = api->Create();
    std::string diff = "(no diff)";
    TargetDBNode* soc = nullptr;
    if (api->ParseFile(object, file.c_str(), 1) == 0 &&
        api->ResolveAddress(object, "soc:soc0", &soc, 1, 0) == 1 &&
        api->SetAttribute(object, soc, "hse", "hsi") != none &&
        api->SetAttribute(object, soc, "name", "ES3200X") != none &&
        api->WriteEdits(object, TARGETDB_EDITS_DRY_RUN) == 0) {
        std::size_t length = 0;
        const char* all = api->GetEditDiff(object, TARGETDB_EDITS_ALL_FILES, &length);
        if (all != nullptr)
            diff.assign(all, length);
        // Every file's section, one after another, is the whole.
        std::string sections;
        for (std::uint32_t i = 0; i < api->GetEditFileCount(object); ++i) {
            const char* one = api->GetEditDiff(object, i, &length);
            sections += one == nullptr ? "(null)" : std::string(one, length);
        }
        EXPECT_EQ(diff, sections);
    } else {
        ADD_FAILURE() << "the edits were not made: " << api->GetEditRefusal(object);
    }
    api->Release(object);
    testsupport::Library::Get().DestroyParserC();
    return diff;
}

TEST(DryRunRoutes, TheToolAndTheTableGiveTheSameDiff) {
    testsupport::TempDir temp;
    const std::string board = temp / "evalboard";
    cli::CopyTree(cli::ExamplesDir() + "/evalboard", board);
    ASSERT_EQ(0, ::mkdir((temp / "beside").c_str(), 0755));
    const struct {
        std::string cwd, prefix; // where both run; how the diff names the board's folder
    } cases[] = {
        {board, ""},
        {temp.path(), "evalboard/"},
        {temp / "beside", board + "/"},
    };
    const std::string file = board + "/Default.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        cli::RunOptions options;
        options.cwd = c.cwd;
        cli::RunResult tool = cli::RunTool(
            {"set", file, "soc:soc0", "hse=hsi", "name=ES3200X", "-i", "--dry-run"}, options);
        EXPECT_EQ(0, tool.exitCode) << tool.err;
        EXPECT_EQ("", tool.err);
        const std::string top = c.prefix + "Default.xml", soc = c.prefix + "soc/es3200.xml";
        EXPECT_EQ(0u, tool.out.find("--- " + top + "\n+++ " + top + "\n@@ ")) << tool.out;
        EXPECT_NE(std::string::npos, tool.out.find("\n--- " + soc + "\n+++ " + soc + "\n@@ "))
            << tool.out;

        const std::string saved = testsupport::CurrentDir();
        ASSERT_EQ(0, ::chdir(c.cwd.c_str()));
        const std::string table = TableDiff(file);
        ASSERT_EQ(0, ::chdir(saved.c_str()));
        EXPECT_EQ(tool.out, table);
    }
}

} // namespace
