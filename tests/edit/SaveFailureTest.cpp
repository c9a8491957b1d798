// SaveFile reports every failure with -1 and never damages the file it was
// asked to replace: it writes a temporary file beside the target and renames
// it over the target only when everything was written. The faults that must
// not reach the test process, a lowered file-size limit and a user without
// the right to write, are set up in a forked child that saves the tree the
// test loaded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Child.h"
#include "EditSupport.h"

namespace edittest {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// What a child reports when the unprivileged user cannot reach the
// temporary directory at all.
const char* const kUnreachable = "unreachable";

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Every entry below `dir` with its contents ("<dir>" for a directory), so
// that a comparison shows a changed, added or removed file.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        entries[fs::relative(e.path(), dir).string()] =
            e.is_directory() ? "<dir>" : ReadFile(e.path().string());
    return entries;
}

// Runs `save` in a forked child set up as `options` say; the child's report
// is what `save` returned.
testsupport::ChildResult SaveInChild(const std::function<std::string()>& save,
                                     const testsupport::ChildOptions& options) {
    testsupport::ChildResult r = testsupport::RunInChild(save, options);
    EXPECT_TRUE(r.skipped || (r.exited && r.exitCode == 0)) << r.Describe() << ": " << r.report;
    return r;
}

class SaveFailureTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_EQ(0, Parse("golden/split/board.xml"));
        expected = ReadFile(DataPath("golden/flat.xml"));
        ASSERT_FALSE(expected.empty());
    }
    void TearDown() override {
        // The tests change the modes of the directory; make it removable again.
        chmod(dir.c_str(), 0700);
        DatabaseTest::TearDown();
    }
    std::string expected; // the expanded save of the loaded database
};

TEST_F(SaveFailureTest, NamesThatCannotBeWrittenGiveMinusOneAndChangeNothing) {
    DBNode* r1 = db->FindNodeByPath("regs:core/reg:r1");
    ASSERT_NE(NullAttr(), db->SetAttribute(r1, "offset", "0x08"));
    const std::string dumpBefore = Dump(Root(), 0);
    const std::string missing = dir + "/missing/out.xml";
    // The temporary file is written beside a non-empty directory before the
    // rename over it fails.
    const std::string filled = dir + "/db.xml";
    WriteFile(filled + "/keep.xml", "old content\n");
    const auto before = Snapshot(dir);
    struct Case {
        const char* what;
        const char* name;
    };
    const Case cases[] = {
        {"a missing directory", missing.c_str()},
        {"an existing directory", dir.c_str()},
        {"a non-empty directory", filled.c_str()},
        {"a null name", nullptr},
    };
    for (const Case& c : cases) {
        for (bool keepIncludes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keepIncludes ? ", keeping includes" : ""));
            EXPECT_EQ(-1, db->SaveFile(c.name, 2, true, keepIncludes));
            EXPECT_EQ(before, Snapshot(dir)) << "nothing changed, nothing left behind";
            EXPECT_EQ(dumpBefore, Dump(Root(), 0)) << "no save-root mark changed";
        }
    }
}

TEST_F(SaveFailureTest, AUserWhoMayNotWriteGetsMinusOneAndTheOldFileStays) {
    struct Case {
        const char* what;
        mode_t dirMode;
        bool existing;
        mode_t fileMode;
    };
    // The first case is the one a rename over the file would get wrong: the
    // directory allows new files, only the file itself may not be written.
    const Case cases[] = {
        {"a read-only file in a writable directory", 0777, true, 0444},
        {"a writable file in a read-only directory", 0555, true, 0666},
        {"a new file in a read-only directory", 0555, false, 0},
    };
    const std::string path = dir + "/db.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, chmod(dir.c_str(), 0700));
        unlink(path.c_str());
        if (c.existing) {
            WriteFile(path, "old content\n");
            ASSERT_EQ(0, chmod(path.c_str(), c.fileMode));
        }
        ASSERT_EQ(0, chmod(dir.c_str(), c.dirMode));
        const bool dirWritable = (c.dirMode & 0002) != 0;
        auto save = [&]() -> std::string {
            // The directory must be reachable, and writable exactly when the
            // case says so, or the save would fail for another reason.
            if (access(dir.c_str(), X_OK) != 0)
                return kUnreachable;
            if ((access(dir.c_str(), W_OK) == 0) != dirWritable)
                return "the directory is writable when it should not be, or not";
            return std::to_string(db->SaveFile(path.c_str(), 2, true, false));
        };
        testsupport::ChildOptions unprivileged;
        unprivileged.dropRoot = true;
        const testsupport::ChildResult r = SaveInChild(save, unprivileged);
        ASSERT_EQ(0, chmod(dir.c_str(), 0700));
        if (r.skipped)
            GTEST_SKIP() << r.report;
        if (r.report == kUnreachable)
            GTEST_SKIP() << "user " << testsupport::kUnprivilegedId << " cannot reach " << dir;
        EXPECT_EQ("-1", r.report);
        if (c.existing) {
            EXPECT_EQ("old content\n", ReadFile(path));
            EXPECT_EQ(c.fileMode, ModeOf(path));
            EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir));
        } else {
            EXPECT_EQ(std::vector<std::string>{}, ListDir(dir));
        }
    }
}

TEST_F(SaveFailureTest, AFailedWriteGivesMinusOneAndLeavesNoFileBehind) {
    // Four thousand registers: the file-size limit lets several writes
    // through before one fails.
    testsupport::TempDir temp;
    const std::string source = temp.path();
    std::string large = "<db>";
    for (int i = 0; i < 4000; ++i)
        large += "<reg id=\"r" + std::to_string(i) + "\" offset=\"" + std::to_string(i * 4) +
                 "\" access=\"read-write\"/>";
    WriteFile(source + "/large.xml", large + "</db>\n");
    struct Case {
        const char* what;
        std::string file;
        long limit;
        std::string last; // text only the complete save holds; "": the board's flat twin
    };
    const Case cases[] = {
        {"the board, the first write fails", DataPath("golden/split/board.xml"), 100, ""},
        {"4000 registers, a write past 16 KB fails", source + "/large.xml", 16 * 1024,
         "id=\"r3999\""},
    };
    const std::string path = dir + "/db.xml";
    for (const Case& c : cases) {
        db->Reset();
        ASSERT_EQ(0, db->ParseFile(c.file.c_str(), true)) << c.file;
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (existing ? ", replacing a file" : ", creating a file"));
            unlink(path.c_str());
            if (existing)
                WriteFile(path, "old content\n");
            testsupport::ChildOptions limited;
            limited.fileSizeLimit = c.limit;
            const testsupport::ChildResult r = SaveInChild(
                [&] { return std::to_string(db->SaveFile(path.c_str(), 2, true, false)); },
                limited);
            EXPECT_EQ("-1", r.report);
            if (existing) {
                EXPECT_EQ("old content\n", ReadFile(path));
                EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir));
            } else {
                EXPECT_EQ(std::vector<std::string>{}, ListDir(dir));
            }
        }
        // Without the limit the same save succeeds, and is longer than the
        // limit let through.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, db->SaveFile(path.c_str(), 2, true, false));
        const std::string saved = ReadFile(path);
        EXPECT_GT(saved.size(), static_cast<size_t>(c.limit));
        if (c.last.empty())
            EXPECT_EQ(expected, saved);
        else
            EXPECT_NE(std::string::npos, saved.find(c.last)) << "the save is incomplete";
    }
}

TEST_F(SaveFailureTest, PermissionBitsOfAnExistingFileAreKept) {
    const mode_t oldMask = umask(077);
    const std::string path = dir + "/db.xml";
    for (mode_t mode : {0640, 0604, 0444, 0755}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        unlink(path.c_str());
        WriteFile(path, "old content\n");
        ASSERT_EQ(0, chmod(path.c_str(), mode));
        if (mode == 0444 && geteuid() != 0)
            continue; // only root may replace a read-only file
        EXPECT_EQ(0, db->SaveFile(path.c_str(), 2, true, false));
        EXPECT_EQ(expected, ReadFile(path));
        EXPECT_EQ(mode, ModeOf(path));
    }
    umask(oldMask);
}

TEST_F(SaveFailureTest, ANewFileGetsTheModeTheUmaskAllows) {
    const mode_t oldMask = umask(022);
    const std::string path = dir + "/new.xml";
    EXPECT_EQ(0, db->SaveFile(path.c_str(), 2, true, false));
    umask(027);
    const std::string other = dir + "/other.xml";
    EXPECT_EQ(0, db->SaveFile(other.c_str(), 2, true, false));
    umask(oldMask);
    EXPECT_EQ(static_cast<mode_t>(0644), ModeOf(path));
    EXPECT_EQ(static_cast<mode_t>(0640), ModeOf(other));
}

TEST_F(SaveFailureTest, ASymbolicLinkIsFollowed) {
    const std::string real = dir + "/real";
    WriteFile(real + "/target.xml", "old content\n");
    const std::string link = dir + "/link.xml";
    ASSERT_EQ(0, symlink("real/target.xml", link.c_str()));
    EXPECT_EQ(0, db->SaveFile(link.c_str(), 2, true, false));
    struct stat st {};
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ("real/target.xml", target);
    EXPECT_EQ(expected, ReadFile(real + "/target.xml"));
    EXPECT_EQ((std::vector<std::string>{"link.xml", "real"}), ListDir(dir));
    EXPECT_EQ(std::vector<std::string>{"target.xml"}, ListDir(real));
}

// A FIFO (like a device) cannot be replaced by a renamed file without
// putting a plain file where it was: it is written in place.
TEST_F(SaveFailureTest, AFifoIsWrittenInPlaceAndStaysAFifo) {
    const std::string fifo = dir + "/pipe.xml";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A reader that is already open lets the save open the FIFO without
    // blocking; the content fits the pipe's buffer.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(0, db->SaveFile(fifo.c_str(), 2, true, false));
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(expected, got);
    struct stat st {};
    ASSERT_EQ(0, lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO must not be replaced by a plain file";
    EXPECT_EQ(std::vector<std::string>{"pipe.xml"}, ListDir(dir));
}

} // namespace
} // namespace edittest
