// A save follows symbolic links as the kernel's protected-symlinks rule lets
// opens follow them: a link in a sticky, world-writable folder is followed
// only when it belongs to the saving process or to the folder's owner. A
// refused save returns -1 and leaves every file as it was. And the temporary
// file of a save fits the file system's name limit, whatever legal name the
// target has. Rows that need a link or folder of another user make them with
// lchown and chown, which needs root; they are skipped otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EditSupport.h"

namespace edittest {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Owners of the folder and the links in a row.
enum class Owner { Caller, Other };
// A user that owns no file here.
constexpr uid_t kOtherUser = 4242;

uid_t Uid(Owner owner) {
    return owner == Owner::Caller ? geteuid() : kOtherUser;
}

struct Link {
    std::string name; // below the folder
    Owner owner;
    std::string text; // what it holds; "@T" stands for the test's directory
};

struct LinkRow {
    std::string name;
    mode_t folderMode;
    Owner folderOwner;
    std::vector<Link> links;
    std::string save; // the name saved to, below the folder
    // The file that gets the saved content, below the test's directory;
    // "" when the save is refused.
    std::string written;
    int error = 0; // the errno of a refused save
};

using testsupport::operator<<;

// An entry of a directory tree: its owner and mode, and its content or
// what it links to.
struct Entry {
    std::string meta;
    std::string content;
    bool operator==(const Entry& o) const { return meta == o.meta && content == o.content; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.meta << " [" << e.content << "]";
}

// Every entry below `dir`, named relative to it; links are not followed.
std::map<std::string, Entry> Snapshot(const std::string& dir) {
    std::map<std::string, Entry> entries;
    std::vector<fs::path> folders{dir};
    while (!folders.empty()) {
        fs::path folder = folders.back();
        folders.pop_back();
        for (const auto& e : fs::directory_iterator(folder)) {
            struct stat st {};
            lstat(e.path().c_str(), &st);
            Entry entry{"uid " + std::to_string(st.st_uid) + " mode " +
                            std::to_string(st.st_mode),
                        ""};
            if (S_ISLNK(st.st_mode))
                entry.content = "-> " + fs::read_symlink(e.path()).string();
            else if (S_ISREG(st.st_mode))
                entry.content = ReadFile(e.path().string());
            else if (S_ISDIR(st.st_mode))
                folders.push_back(e.path());
            entries[e.path().lexically_relative(dir).string()] = entry;
        }
    }
    return entries;
}

std::string Expand(std::string text, const std::string& dir) {
    std::string::size_type at = text.find("@T");
    if (at != std::string::npos)
        text.replace(at, 2, dir);
    return text;
}

class SaveLink : public DatabaseTest, public ::testing::WithParamInterface<LinkRow> {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_EQ(0, Parse("golden/split/board.xml"));
        expected = ReadFile(DataPath("golden/flat.xml"));
        ASSERT_FALSE(expected.empty());
    }
    std::string expected;
};

TEST_P(SaveLink, FollowsOnlyWhatTheRuleAllows) {
    const LinkRow& row = GetParam();
    bool needsOther = row.folderOwner == Owner::Other;
    for (const Link& l : row.links)
        needsOther = needsOther || l.owner == Owner::Other;
    if (needsOther && geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link or folder to another user";

    // The victim: a file of the caller's outside the shared folder, with its
    // own mode, and the shared folder with the links.
    const std::string shared = dir + "/shared";
    WriteFile(dir + "/real/target.xml", "old content\n");
    ASSERT_EQ(0, chmod((dir + "/real/target.xml").c_str(), 0640));
    ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
    for (const Link& l : row.links) {
        std::string path = shared + "/" + l.name;
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(0, symlink(Expand(l.text, dir).c_str(), path.c_str())) << path;
        ASSERT_EQ(0, lchown(path.c_str(), Uid(l.owner), Uid(l.owner))) << path;
    }
    ASSERT_EQ(0, chown(shared.c_str(), Uid(row.folderOwner), Uid(row.folderOwner)));
    ASSERT_EQ(0, chmod(shared.c_str(), row.folderMode));
    auto before = Snapshot(dir);

    const std::string save = shared + "/" + row.save;
    errno = 0;
    std::int32_t status = db->SaveFile(save.c_str(), 2, true, false);
    int error = errno;
    auto after = Snapshot(dir);
    // Made removable again by the test's directory.
    chmod(shared.c_str(), 0700);

    if (row.written.empty()) {
        EXPECT_EQ(-1, status);
        EXPECT_EQ(row.error, error) << std::strerror(error);
        EXPECT_EQ(before, after) << "a refused save changes nothing";
        return;
    }
    ASSERT_EQ(0, status) << std::strerror(error);
    // Only the written file changed: the links are still links holding the
    // same text, a replaced file keeps its owner and mode, and no temporary
    // file is left.
    ASSERT_EQ(1u, after.count(row.written)) << row.written << " was not written";
    EXPECT_EQ(expected, after[row.written].content);
    auto was = before.find(row.written);
    if (was != before.end()) {
        EXPECT_EQ(was->second.meta, after[row.written].meta);
        before.erase(was);
    }
    after.erase(row.written);
    EXPECT_EQ(before, after);
}

const std::vector<LinkRow> kLinkRows = {
    {"CallersLinkInStickyFolder", 01777, Owner::Caller,
     {{"report.xml", Owner::Caller, "../real/target.xml"}}, "report.xml", "real/target.xml"},
    {"OtherUsersLinkInStickyFolder", 01777, Owner::Caller,
     {{"report.xml", Owner::Other, "../real/target.xml"}}, "report.xml", "", EACCES},
    {"OtherUsersAbsoluteLinkInStickyFolder", 01777, Owner::Caller,
     {{"report.xml", Owner::Other, "@T/real/target.xml"}}, "report.xml", "", EACCES},
    {"OtherUsersLinkInFolderThatIsNotSticky", 0777, Owner::Caller,
     {{"report.xml", Owner::Other, "../real/target.xml"}}, "report.xml", "real/target.xml"},
    {"OtherUsersLinkInStickyFolderNotWorldWritable", 01775, Owner::Caller,
     {{"report.xml", Owner::Other, "../real/target.xml"}}, "report.xml", "real/target.xml"},
    {"FolderOwnersLinkInStickyFolder", 01777, Owner::Other,
     {{"report.xml", Owner::Other, "../real/target.xml"}}, "report.xml", "real/target.xml"},
    // A dangling link would create its target: the same rule.
    {"CallersDanglingLink", 01777, Owner::Caller,
     {{"report.xml", Owner::Caller, "../real/new.xml"}}, "report.xml", "real/new.xml"},
    {"OtherUsersDanglingLink", 01777, Owner::Caller,
     {{"report.xml", Owner::Other, "../real/new.xml"}}, "report.xml", "", EACCES},
    // Every link of a chain is checked where it lies.
    {"ChainOfAllowedLinks", 01777, Owner::Caller,
     {{"report.xml", Owner::Caller, "hop.xml"}, {"hop.xml", Owner::Caller, "@T/real/target.xml"}},
     "report.xml", "real/target.xml"},
    {"ChainThroughOtherUsersLink", 01777, Owner::Caller,
     {{"report.xml", Owner::Caller, "hop.xml"}, {"hop.xml", Owner::Other, "../real/target.xml"}},
     "report.xml", "", EACCES},
    // So is a link that stands for a folder on the way.
    {"OtherUsersLinkToAFolder", 01777, Owner::Caller,
     {{"dir", Owner::Other, "../real"}}, "dir/target.xml", "", EACCES},
    {"CallersLinkToAFolder", 01777, Owner::Caller,
     {{"dir", Owner::Caller, "../real"}}, "dir/target.xml", "real/target.xml"},
    {"LinkLoop", 01777, Owner::Caller,
     {{"report.xml", Owner::Caller, "hop.xml"}, {"hop.xml", Owner::Caller, "report.xml"}},
     "report.xml", "", ELOOP},
};

INSTANTIATE_TEST_SUITE_P(Rows, SaveLink, ::testing::ValuesIn(kLinkRows),
                         [](const auto& info) { return info.param.name; });

// ---- the name limit ----------------------------------------------------------

struct NameRow {
    std::string name;
    std::string file;  // the target's name
    bool exists;       // whether a file of that name is replaced
    int error = 0;     // the errno of a save that must fail
};

class SaveName : public DatabaseTest, public ::testing::WithParamInterface<NameRow> {};

TEST_P(SaveName, TheTemporaryNameFitsTheLimit) {
    const NameRow& row = GetParam();
    ASSERT_EQ(0, Parse("golden/split/board.xml"));
    const std::string expected = ReadFile(DataPath("golden/flat.xml"));
    const std::string path = dir + "/" + row.file;
    if (row.exists)
        WriteFile(path, "old content\n");
    errno = 0;
    std::int32_t status = db->SaveFile(path.c_str(), 2, true, false);
    int error = errno;
    if (row.error != 0) {
        EXPECT_EQ(-1, status);
        EXPECT_EQ(row.error, error) << std::strerror(error);
        EXPECT_TRUE(ListDir(dir).empty());
        return;
    }
    ASSERT_EQ(0, status) << std::strerror(error);
    EXPECT_EQ(expected, ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{row.file}, ListDir(dir)) << "no temporary file is left";
}

// "é" is two bytes: a name of them cut short must not end inside one.
std::string Accents(std::size_t bytes) {
    std::string s;
    while (s.size() + 2 <= bytes)
        s += "\xc3\xa9";
    return s + std::string(bytes - s.size(), 'x');
}

const std::vector<NameRow> kNameRows = {
    {"Name244New", std::string(240, 'n') + ".xml", false},
    {"Name244Replaced", std::string(240, 'n') + ".xml", true},
    {"Name255New", std::string(251, 'n') + ".xml", false},
    {"Name255Replaced", std::string(251, 'n') + ".xml", true},
    {"Name255OfTwoByteCharacters", Accents(255), true},
    {"Name254OfTwoByteCharacters", Accents(254), false},
    {"Name256IsTooLong", std::string(256, 'n'), false, ENAMETOOLONG},
};

INSTANTIATE_TEST_SUITE_P(Rows, SaveName, ::testing::ValuesIn(kNameRows),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace edittest
