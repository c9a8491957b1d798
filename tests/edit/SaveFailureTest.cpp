// SaveFile reports every failure with -1 and never damages the file it was
// asked to replace: it writes a temporary file beside the target and renames
// it over the target only when everything was written.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EditSupport.h"

namespace edittest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const uid_t kNobody = 65534;
// Exit status of a child that cannot reach the temporary directory at all.
const int kUnreachable = 5;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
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
    struct Case {
        const char* what;
        const char* name;
    };
    const Case cases[] = {
        {"a missing directory", missing.c_str()},
        {"an existing directory", dir.c_str()},
        {"a null name", nullptr},
    };
    for (const Case& c : cases) {
        for (bool keepIncludes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keepIncludes ? ", keeping includes" : ""));
            EXPECT_EQ(-1, db->SaveFile(c.name, 2, true, keepIncludes));
            EXPECT_EQ(std::vector<std::string>{}, ListDir(dir)) << "nothing left behind";
            EXPECT_EQ(dumpBefore, Dump(Root(), 0)) << "no save-root mark changed";
        }
    }
}

struct ChildSave {
    TargetDB* db;
    std::string path;
    std::string dir;
    bool dirWritable = true;
};

// Drops root rights (when held) and saves; exits 0 when the save gave -1.
int SaveAsNobody(void* arg) {
    auto* save = static_cast<ChildSave*>(arg);
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return 3;
    }
    // The directory must be reachable, and writable exactly when the case says
    // so, or the save would fail for another reason.
    if (access(save->dir.c_str(), X_OK) != 0)
        return kUnreachable;
    if ((access(save->dir.c_str(), W_OK) == 0) != save->dirWritable)
        return 4;
    int result = save->db->SaveFile(save->path.c_str(), 2, true, false);
    return result == -1 ? 0 : result == 0 ? 1 : 2;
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
        ChildSave save{db, path, dir, (c.dirMode & 0002) != 0};
        const int status = RunInChild(SaveAsNobody, &save);
        ASSERT_EQ(0, chmod(dir.c_str(), 0700));
        if (status == kUnreachable)
            GTEST_SKIP() << "user " << kNobody << " cannot reach " << dir;
        EXPECT_EQ(0, status) << "1: the save returned 0; 3: no user to switch to; "
                                "4: the directory is writable when it should not be, or not";
        if (c.existing) {
            EXPECT_EQ("old content\n", ReadFile(path));
            EXPECT_EQ(c.fileMode, ModeOf(path));
            EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir));
        } else {
            EXPECT_EQ(std::vector<std::string>{}, ListDir(dir));
        }
    }
}

// Lowers the file-size limit below the size of the output and saves; exits 0
// when the save gave -1.
int SaveWithSmallFileLimit(void* arg) {
    auto* save = static_cast<ChildSave*>(arg);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    limit.rlim_cur = 100;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    int result = save->db->SaveFile(save->path.c_str(), 2, true, false);
    return result == -1 ? 0 : result == 0 ? 1 : 2;
}

TEST_F(SaveFailureTest, AFailedWriteGivesMinusOneAndLeavesNoFileBehind) {
    ASSERT_GT(expected.size(), 100u);
    const std::string path = dir + "/db.xml";
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "creating a file");
        unlink(path.c_str());
        if (existing)
            WriteFile(path, "old content\n");
        ChildSave save{db, path, dir};
        EXPECT_EQ(0, RunInChild(SaveWithSmallFileLimit, &save)) << "1: the save returned 0";
        if (existing) {
            EXPECT_EQ("old content\n", ReadFile(path));
            EXPECT_EQ(std::vector<std::string>{"db.xml"}, ListDir(dir));
        } else {
            EXPECT_EQ(std::vector<std::string>{}, ListDir(dir));
        }
    }
    // Without the limit the same save succeeds.
    EXPECT_EQ(0, db->SaveFile(path.c_str(), 2, true, false));
    EXPECT_EQ(expected, ReadFile(path));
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

} // namespace
} // namespace edittest
