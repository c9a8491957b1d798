// Every save the tool makes, kept or fully expanded, set, add, rm and
// flatten, is delivered only when the library writes it and it loads back as
// the same tree; a refusal names its cause and suggests the other kind of
// save only when that one would load back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Files.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class SaveCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 1.0 top file including content read as XML 1.1 with a control
        // in a value, on an element without an id.
        WriteFile(tmp_ + "/top.xml", "<db id=\"d\"><include href=\"ctl.xml\"/></db>\n");
        WriteFile(tmp_ + "/ctl.xml", "<?xml version=\"1.1\"?>\n<x v=\"&#x1;\"/>\n");
        // Two included files whose elements have the same tag and id: loaded
        // they stay apart, a flat file would merge them.
        WriteFile(tmp_ + "/twins.xml",
                  "<db><include href=\"a.xml\"/><include href=\"b.xml\"/></db>\n");
        WriteFile(tmp_ + "/a.xml", "<r id=\"r\" v=\"1\"/>\n");
        WriteFile(tmp_ + "/b.xml", "<r id=\"r\" w=\"2\"/>\n");
        WriteFile(tmp_ + "/board.xml", "<board id=\"b\"><cpu id=\"c\"/></board>\n");
        WriteFile(tmp_ + "/wrapper.xml", "<include href=\"board.xml\"/>\n");
        WriteFile(tmp_ + "/v11.xml", "<?xml version=\"1.1\"?>\n<board id=\"b\"/>\n");
    }

    testsupport::TempDir temp_;
    const std::string tmp_ = temp_.path();
};

TEST_F(SaveCheckTest, ARefusedOrDifferentSaveIsNotWrittenAndSaysWhy) {
    const std::string out = tmp_ + "/out.xml";
    const std::string notWritten = "targetdb: " + out + ": not written: ";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"removing the document element",
         {"rm", tmp_ + "/board.xml", "board:b", "--expand"},
         "the database has no document element left to write"},
        {"removing a document element that is an include element",
         {"rm", tmp_ + "/wrapper.xml", "include", "--expand"},
         "the database has no document element left to write"},
        {"flattening a control that XML 1.0 cannot hold",
         {"flatten", tmp_ + "/top.xml"},
         "/DB_ROOT/db:d/x: the value of 'v' holds U+0001, a control character that XML 1.0 "
         "cannot hold"},
        {"the same, expanded by set: kept, the value is not written",
         {"set", tmp_ + "/top.xml", "db:d", "note=1", "--expand"},
         "/DB_ROOT/db:d/x: the value of 'v' holds U+0001, a control character that XML 1.0 "
         "cannot hold; without --expand the include elements are kept and the file loads back"},
        {"an edit of that element, which neither kind of save can write",
         {"set", tmp_ + "/top.xml", "x", "note=1"},
         "/DB_ROOT/db:d/x: the value of 'v' holds U+0001, a control character that XML 1.0 "
         "cannot hold"},
        {"flattening elements a reload would merge",
         {"flatten", tmp_ + "/twins.xml"},
         "written fully expanded, siblings with one tag and id would merge on reload: "
         "/DB_ROOT/db/r:r[2] into /DB_ROOT/db/r:r[1]; --force writes them anyway"},
        {"the same, expanded by set",
         {"set", tmp_ + "/twins.xml", "db", "note=1", "--expand"},
         "written fully expanded, siblings with one tag and id would merge on reload: "
         "/DB_ROOT/db/r:r[2] into /DB_ROOT/db/r:r[1]; --force writes them anyway; without "
         "--expand the include elements are kept and the file loads back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out});
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, notWritten + c.message + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
    for (const auto& entry : fs::directory_iterator(tmp_))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    // The advice holds: each of these saves is written and loads.
    for (const auto& [file, path] : {std::pair<std::string, std::string>{"top.xml", "db:d"},
                                     std::pair<std::string, std::string>{"twins.xml", "db"}}) {
        cli::RunResult r = cli::RunTool({"set", tmp_ + "/" + file, path, "note=1", "-o", out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(cli::RunTool({"get", out, path, "note"}).out, "1\n");
    }
    // Forced, the expanded file is written, and a reload merges the twins.
    cli::RunResult forced = cli::RunTool({"flatten", tmp_ + "/twins.xml", "--force", "-o", out});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(cli::RunTool({"find", out, "r"}).out, "/DB_ROOT/db/r:r\n");
}

// Databases whose saved file a reload would read otherwise, each with the
// node the refusal names.
TEST_F(SaveCheckTest, RefusalsNameWhatAReloadWouldReadOtherwise) {
    // An included file whose top element is an instance element without an
    // href: the include element's href is laid over it.
    WriteFile(tmp_ + "/mod-top.xml", "<board><include href=\"mod.xml\"/></board>");
    WriteFile(tmp_ + "/mod.xml", "<instance name=\"m\"/>");
    // Elements written inside the top file's include element.
    WriteFile(tmp_ + "/inside.xml", "<instance href=\"r.xml\"><part/></instance>");
    WriteFile(tmp_ + "/r.xml", "<r id=\"1\"/>");
    const std::string out = tmp_ + "/out.xml";
    const struct {
        std::vector<std::string> args;
        std::string cause;
    } cases[] = {
        {{"flatten", tmp_ + "/mod-top.xml"},
         "/DB_ROOT/board/instance: an ordinary instance element with an href, which a reload "
         "would follow"},
        {{"flatten", tmp_ + "/inside.xml"},
         "/DB_ROOT/part was written inside the top instance element, and one document element "
         "cannot hold it beside the content"},
        {{"set", tmp_ + "/inside.xml", "instance", "x=1"},
         "/DB_ROOT/part was written inside the top instance element, and one document element "
         "cannot hold it beside the content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out});
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "targetdb: " + out + ": not written: " + c.cause + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

// An element before an instance element whose content has its tag and id:
// fully expanded, the two are siblings that a reload merges.
TEST_F(SaveCheckTest, AnExpandedSaveNamesTheSiblingsThatWouldMerge) {
    WriteFile(tmp_ + "/before.xml",
              "<board id=\"b\"><peripheral id=\"u\" irq=\"3\"/>"
              "<instance href=\"uart.xml\" id=\"u\"/></board>");
    WriteFile(tmp_ + "/uart.xml", "<peripheral id=\"x\" name=\"UART\"/>");
    const std::string out = tmp_ + "/out.xml";
    cli::RunResult r = cli::RunTool({"flatten", tmp_ + "/before.xml", "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "targetdb: " + out + ": not written: written fully expanded, siblings with "
                     "one tag and id would merge on reload: /DB_ROOT/board:b/peripheral:u[2] "
                     "into /DB_ROOT/board:b/peripheral:u[1]; --force writes them anyway\n");
    EXPECT_FALSE(fs::exists(out));
    // Kept, the file loads back as it is.
    r = cli::RunTool({"set", tmp_ + "/before.xml", "board:b", "note=1", "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(SaveCheckTest, AFileReadAsXmlOnePointOneKeepsItsControls) {
    const std::string out = tmp_ + "/out.xml";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", tmp_ + "/v11.xml", "board:b", "esc=a\x1b[0m"},
          std::vector<std::string>{"set", tmp_ + "/v11.xml", "board:b", "esc=a\x1b[0m",
                                   "--expand"}}) {
        std::vector<std::string> run = args;
        run.insert(run.end(), {"-o", out});
        cli::RunResult r = cli::RunTool(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(out), "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n\n"
                                 "<board id=\"b\" esc=\"a&#x1B;[0m\"/>\n");
        EXPECT_EQ(cli::RunTool({"get", out, "board:b", "esc"}).out, "a\x1b[0m\n");
    }
}

TEST_F(SaveCheckTest, APrefixDeclaredByTheSameCommandOrAboveIsWritten) {
    WriteFile(tmp_ + "/ns.xml", "<board id=\"b\" xmlns:p=\"urn:p\"><cpu id=\"c\"/></board>\n");
    const std::string out = tmp_ + "/out.xml";
    struct Case {
        std::vector<std::string> args;
        const char* path;
        const char* attribute;
    } cases[] = {
        {{"set", tmp_ + "/ns.xml", "cpu:c", "p:mode=fast"}, "cpu:c", "p:mode"},
        {{"set", tmp_ + "/ns.xml", "cpu:c", "xmlns:x=urn:x", "x:y=1"}, "cpu:c", "x:y"},
        {{"add", tmp_ + "/ns.xml", "cpu:c", "unit:u", "p:n=2"}, "cpu:c/unit:u", "p:n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> run = c.args;
        run.insert(run.end(), {"-o", out});
        cli::RunResult r = cli::RunTool(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(cli::RunTool({"get", out, c.path, c.attribute}).out, "");
    }
}

// A save to standard output is checked without writing beside its source:
// the check reads the output from memory as a file of the source's folder,
// which may be read-only, and still refuses a save that does not load back.
// Run as the unprivileged user when run as root, for whom no folder is
// read-only.
class ReadOnlySource : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        shared_ = testsupport::MakeSharedTempDir(&why);
        if (shared_.empty())
            GTEST_SKIP() << why;
        source_ = shared_ + "/source";
        scratch_ = shared_ + "/scratch";
        if (geteuid() == 0 && (!testsupport::UnprivilegedMay(TARGETDB_TOOL, 1) ||
                               !testsupport::UnprivilegedMay(cli::SourceDir(), 1)))
            GTEST_SKIP() << "user " << testsupport::kUnprivilegedId << " cannot run the built tool";
        WriteFile(source_ + "/top.xml", "<board id=\"b\"><include href=\"chip.xml\"/></board>\n");
        WriteFile(source_ + "/chip.xml", "<chip id=\"c\" v=\"1\"/>\n");
        WriteFile(source_ + "/twins.xml",
                  "<db><include href=\"a.xml\"/><include href=\"b.xml\"/></db>\n");
        WriteFile(source_ + "/a.xml", "<r id=\"r\" v=\"1\"/>\n");
        WriteFile(source_ + "/b.xml", "<r id=\"r\" w=\"2\"/>\n");
        // The tool's own temporary files go here.
        ASSERT_EQ(0, mkdir(scratch_.c_str(), 0777));
        ASSERT_EQ(0, chmod(scratch_.c_str(), 0777));
        ASSERT_EQ(0, chmod(source_.c_str(), 0555));
        before_ = testsupport::ListDir(source_);
    }
    void TearDown() override {
        if (!shared_.empty()) {
            chmod(source_.c_str(), 0755);
            std::error_code ec;
            fs::remove_all(shared_, ec);
        }
    }
    cli::RunResult Run(const std::vector<std::string>& args) {
        cli::RunOptions options;
        options.dropRoot = true;
        options.env.push_back({"TMPDIR", scratch_});
        return cli::RunTool(args, options);
    }

    std::string shared_;
    std::string source_;  // the database's read-only folder
    std::string scratch_; // the system's temporary directory for the tool
    std::vector<std::string> before_;
};

TEST_F(ReadOnlySource, SaveToStandardOutputIsCheckedFromMemory) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string out; // a text the output holds
        std::string err;
    } cases[] = {
        {"an edit kept with its include, which the check must find beside the source",
         {"set", source_ + "/top.xml", "board:b", "note=x", "-o", "-"},
         0,
         "<board id=\"b\" note=\"x\">",
         ""},
        {"an edit of included content written fully expanded",
         {"set", source_ + "/top.xml", "board:b/chip:c", "v=2", "--expand", "-o", "-"},
         0,
         "<chip id=\"c\" v=\"2\" href=\"chip.xml\"/>",
         ""},
        {"a flattened file whose siblings would merge on reload",
         {"set", source_ + "/twins.xml", "db", "note=1", "--expand", "-o", "-"},
         1,
         "",
         "targetdb: standard output: not written: written fully expanded, siblings with one tag "
         "and id would merge on reload: /DB_ROOT/db/r:r[2] into /DB_ROOT/db/r:r[1]; --force "
         "writes them anyway; without --expand the include elements are kept and the file loads "
         "back\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::RunResult r = Run(c.args);
        ASSERT_FALSE(r.skipped) << r.report;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(testsupport::ListDir(source_), before_);
        EXPECT_EQ(testsupport::ListDir(scratch_), std::vector<std::string>{});
    }
}

// A database reached through a link in another folder reads its hrefs from
// the link's folder; a save over the link is checked by that name too, so
// the include that loaded is found again.
TEST(SaveThroughALink, IsCheckedByTheNameGiven) {
    testsupport::TempDir temp;
    WriteFile(temp / "real/board.xml", "<board id=\"b\"><include href=\"chip.xml\"/></board>\n");
    WriteFile(temp / "other/chip.xml", "<chip id=\"c\"/>\n");
    ASSERT_EQ(symlink("../real/board.xml", (temp / "other/link.xml").c_str()), 0);
    cli::RunOptions options;
    options.cwd = temp.path();
    cli::RunResult r =
        cli::RunTool({"set", "other/link.xml", "board:b", "q=1", "-o", "other/link.xml"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFile(temp / "real/board.xml").find("<board id=\"b\" q=\"1\">"), std::string::npos);
    EXPECT_EQ(cli::RunTool({"get", temp / "other/link.xml", "chip:c", "id"}).out, "c\n");
}

} // namespace
