// Saving under injected faults: a write that fails part-way (file-size limit),
// a rename that cannot replace the target (the target is a non-empty
// directory), and a directory the saving process may not write to. Every
// failed save must return -1, leave the old file exactly as it was and leave
// no other file behind. Each case runs in a forked child, so that the limits
// and the dropped root rights do not reach the test process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "Child.h"
#include "Library.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kOld = "<old>the previous file</old>\n";

// Every entry below `dir`, as paths relative to it.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

std::string Show(const std::set<std::string>& names) {
    std::string s;
    for (const auto& n : names)
        s += " " + n;
    return s;
}

// Makes writes past 16 KB fail with EFBIG instead of killing the process.
void LimitFileSize() {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
}

class SaveFault : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::MakeTempDir();
        chmod(dir_.c_str(), 0755);
        // Big enough that writing it passes the file-size limit below.
        std::string doc = "<db>";
        for (int i = 0; i < 4000; ++i)
            doc += "<reg id=\"r" + std::to_string(i) + "\" offset=\"" + std::to_string(i * 4) +
                   "\" access=\"read-write\"/>";
        doc += "</db>\n";
        WriteFile(dir_ + "/src.xml", doc);
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            chmod(e.path().c_str(), 0755);
        chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_, ec);
    }

    // Loads src.xml in a child, runs `prepare` there, saves to `target` and
    // returns SaveFile's result (or fails the test when the child went wrong).
    int SaveInChild(const std::string& target, const std::function<void()>& prepare,
                    bool dropRoot = false) {
        auto body = [&]() -> std::string {
            if (chdir(dir_.c_str()) != 0)
                return "chdir failed";
            auto& lib = testsupport::Library::Get();
            TargetDB* db = lib.CreateParserCPP();
            db->Reset();
            int parsed = db->ParseFile("src.xml", true);
            if (parsed != 0)
                return "parse gave " + std::to_string(parsed);
            prepare();
            int rc = db->SaveFile(target.c_str(), 2, false, false);
            db->Reset();
            lib.DestroyParserCPP();
            return "rc=" + std::to_string(rc);
        };
        hostile::ChildResult r = hostile::RunInChild(body, hostile::Scaled({30, 512}), dropRoot);
        if (r.skipped) {
            skipped_ = true;
            return 0;
        }
        EXPECT_TRUE(r.exited && r.exitCode == 0) << r.Describe() << ": " << r.report;
        EXPECT_EQ(r.report.compare(0, 3, "rc="), 0) << r.report;
        return r.report.compare(0, 3, "rc=") == 0 ? std::atoi(r.report.c_str() + 3) : -99;
    }

    std::string dir_;
    bool skipped_ = false;
};

// The control: without a fault the same save replaces the old file.
TEST_F(SaveFault, WithoutFaultTheFileIsReplaced) {
    WriteFile(dir_ + "/db.xml", kOld);
    auto before = Listing(dir_);
    EXPECT_EQ(SaveInChild("db.xml", [] {}), 0);
    std::string now = ReadFile(dir_ + "/db.xml");
    EXPECT_NE(now, kOld);
    EXPECT_NE(now.find("<reg"), std::string::npos);
    EXPECT_NE(now.find("r3999"), std::string::npos) << "saved file is incomplete";
    EXPECT_EQ(Show(Listing(dir_)), Show(before));
}

TEST_F(SaveFault, WriteFailureKeepsTheOldFile) {
    WriteFile(dir_ + "/db.xml", kOld);
    auto before = Listing(dir_);
    int rc = SaveInChild("db.xml", LimitFileSize);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ReadFile(dir_ + "/db.xml"), kOld);
    EXPECT_EQ(Show(Listing(dir_)), Show(before)) << "a temporary file was left behind";
}

TEST_F(SaveFault, WriteFailureWithoutOldFileLeavesNothing) {
    auto before = Listing(dir_);
    int rc = SaveInChild("db.xml", LimitFileSize);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(Show(Listing(dir_)), Show(before)) << "a partial or temporary file was left";
}

TEST_F(SaveFault, RenameOntoNonEmptyDirectoryFails) {
    WriteFile(dir_ + "/db.xml/keep.xml", kOld);
    auto before = Listing(dir_);
    EXPECT_EQ(SaveInChild("db.xml", [] {}), -1);
    EXPECT_TRUE(fs::is_directory(dir_ + "/db.xml"));
    EXPECT_EQ(ReadFile(dir_ + "/db.xml/keep.xml"), kOld);
    EXPECT_EQ(Show(Listing(dir_)), Show(before)) << "a temporary file was left behind";
}

TEST_F(SaveFault, ReadOnlyDirectoryKeepsTheOldFile) {
    // The old file itself is writable by the saving user; only its directory
    // is not, so neither a temporary file nor a rename can happen there.
    WriteFile(dir_ + "/ro/db.xml", kOld);
    if (hostile::RunningAsRoot() && chown((dir_ + "/ro/db.xml").c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot hand the file to the unprivileged user";
    chmod((dir_ + "/ro").c_str(), 0555);
    auto before = Listing(dir_);
    int rc = SaveInChild(
        "ro/db.xml", [] {}, true);
    if (skipped_)
        GTEST_SKIP() << "cannot drop root rights";
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ReadFile(dir_ + "/ro/db.xml"), kOld);
    EXPECT_EQ(Show(Listing(dir_)), Show(before));
}

} // namespace
