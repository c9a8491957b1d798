// The stamps of the files a load read: every file is recorded once with its
// stamp as read (the top file, included files, also those read again from a
// kept result, schemas), the list lasts until Reset, and a file that changed
// since (touched, rewritten with the same size, replaced, removed, made) is
// named, as is a file the load never read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "Files.h"
#include "database/CTargetDB.h"
#include "platform/FileTexts.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

std::set<std::string> Paths(const CTargetDB& db) {
    std::set<std::string> paths;
    for (const auto& f : db.GetLoadedFiles().Files())
        paths.insert(f.path);
    return paths;
}

// A database of a top file that includes one file twice (the second read
// is the kept result of the first), one that uses a schema, and one file
// that no include names.
class Stamps : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "top.xml", R"(<board><instance href="chip.xml" id="a"/>)"
                                   R"(<instance href="chip.xml" id="b"/>)"
                                   R"(<include href="sub/valid.xml"/></board>)");
        WriteFile(dir / "chip.xml", R"(<chip v="1"/>)");
        WriteFile(dir / "sub/valid.xml",
                  R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                  R"(xsi:noNamespaceSchemaLocation="s.xsd"/>)");
        WriteFile(dir / "sub/s.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
                                     R"(<xs:element name="a"/></xs:schema>)");
        WriteFile(dir / "other.xml", "<x/>");
    }
    void Load() { ASSERT_EQ(db.ParseFile((dir / "top.xml").c_str(), true), 0); }
    bool Changed(const std::string& file, std::string* why = nullptr) {
        return db.StampChanged(file, why);
    }

    TempDir dir;
    CTargetDB db;
};

TEST_F(Stamps, EveryFileReadIsRecordedOnceWithItsStamp) {
    Load();
    std::set<std::string> expected{dir / "top.xml", dir / "chip.xml", dir / "sub/valid.xml",
                                   dir / "sub/s.xsd"};
    EXPECT_EQ(Paths(db), expected);
    EXPECT_EQ(db.GetLoadedFiles().Files().size(), expected.size());
    for (const auto& f : db.GetLoadedFiles().Files()) {
        struct stat st;
        ASSERT_EQ(stat(f.path.c_str(), &st), 0) << f.path;
        EXPECT_TRUE(f.onDisk) << f.path;
        EXPECT_FALSE(f.fromText) << f.path;
        EXPECT_EQ(f.stamp.id.inode, static_cast<std::uint64_t>(st.st_ino)) << f.path;
        EXPECT_EQ(f.stamp.size, static_cast<std::uint64_t>(st.st_size)) << f.path;
        EXPECT_EQ(f.stamp.modifiedNanoseconds, st.st_mtim.tv_nsec) << f.path;
        EXPECT_EQ(f.stamp.changedSeconds, st.st_ctim.tv_sec) << f.path;
        EXPECT_FALSE(Changed(f.path)) << f.path;
    }
    std::string why;
    EXPECT_FALSE(db.AnyStampChanged(&why)) << why;
}

TEST_F(Stamps, TheListLastsUntilReset) {
    Load();
    // A second load into the same tree adds its files.
    ASSERT_EQ(db.ParseFile((dir / "other.xml").c_str(), true), 0);
    EXPECT_EQ(Paths(db).count(dir / "other.xml"), 1u);
    EXPECT_EQ(Paths(db).count(dir / "chip.xml"), 1u);
    db.Reset();
    EXPECT_TRUE(db.GetLoadedFiles().Files().empty());
    EXPECT_TRUE(Changed(dir / "chip.xml"));
}

// How a file changes, and the words that must name it.
struct Change {
    const char* name;
    void (*apply)(const std::string& path);
    const char* says;
};

void Touch(const std::string& path) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
// The same number of bytes, the modification time set back to what it was:
// only the change time tells.
void RewriteSameSizeAndTime(const std::string& path) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string text = testsupport::ReadFile(path);
    text[text.find('1')] = '2';
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
void Grow(const std::string& path) {
    WriteFile(path, testsupport::ReadFile(path) + "\n");
}
void Replace(const std::string& path) {
    std::string text = testsupport::ReadFile(path);
    WriteFile(path + ".new", text);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}
void Remove(const std::string& path) {
    ASSERT_EQ(unlink(path.c_str()), 0);
}

const Change kChanges[] = {
    {"touched", Touch, "modification time"},
    {"rewrittenWithTheSameSizeAndTime", RewriteSameSizeAndTime, "change time"},
    {"grown", Grow, "size"},
    {"replacedByAnotherFile", Replace, "replaced"},
    {"removed", Remove, "removed"},
};

class StampChange : public Stamps, public ::testing::WithParamInterface<Change> {};

TEST_P(StampChange, IsDetectedAndNamed) {
    Load();
    const std::string chip = dir / "chip.xml";
    const std::string schema = dir / "sub/s.xsd";
    // The change time has a clock tick of its own: let it move on.
    usleep(20000);
    GetParam().apply(chip);
    std::string why;
    EXPECT_TRUE(Changed(chip, &why));
    EXPECT_NE(why.find(chip), std::string::npos) << why;
    EXPECT_NE(why.find(GetParam().says), std::string::npos) << why;
    // Another name of the file finds its record.
    if (std::string(GetParam().name) != "removed" &&
        std::string(GetParam().name) != "replacedByAnotherFile") {
        EXPECT_TRUE(Changed(dir / "sub/../chip.xml"));
    }
    EXPECT_FALSE(Changed(schema));
    EXPECT_FALSE(Changed(dir / "top.xml"));
    why.clear();
    EXPECT_TRUE(db.AnyStampChanged(&why));
    EXPECT_NE(why.find(chip), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, StampChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stamps, AFileTheLoadNeverReadCountsAsChanged) {
    Load();
    std::string why;
    EXPECT_TRUE(Changed(dir / "other.xml", &why));
    EXPECT_NE(why.find("was not read"), std::string::npos) << why;
}

// A file read from a text in memory is recorded as such, with the stamp of
// the disk file under its name (none when there is none); one made on disk
// afterwards is a change.
TEST_F(Stamps, FilesReadFromMemoryAreRecordedWithTheDiskStamp) {
    auto texts = std::make_shared<targetdb::FileTexts>();
    texts->Put(dir / "chip.xml", R"(<chip v="memory"/>)");
    texts->Put(dir / "new.xml", "<n/>");
    WriteFile(dir / "top.xml", R"(<board><include href="chip.xml"/>)"
                               R"(<include href="new.xml"/></board>)");
    db.SetFileTexts(texts);
    Load();
    const targetdb::LoadedFiles& files = db.GetLoadedFiles();
    const auto* chip = files.Find(dir / "chip.xml");
    const auto* made = files.Find(dir / "new.xml");
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(chip->fromText);
    EXPECT_TRUE(chip->onDisk);
    EXPECT_EQ(chip->stamp.size, std::string(R"(<chip v="1"/>)").size());
    EXPECT_TRUE(made->fromText);
    EXPECT_FALSE(made->onDisk);
    EXPECT_FALSE(Changed(dir / "chip.xml"));
    EXPECT_FALSE(Changed(dir / "new.xml"));
    WriteFile(dir / "new.xml", "<n/>");
    std::string why;
    EXPECT_TRUE(Changed(dir / "new.xml", &why));
    EXPECT_NE(why.find("was made"), std::string::npos) << why;
}

} // namespace
