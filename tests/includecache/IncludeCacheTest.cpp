// Each included file is parsed once per outer parse and its result reused
// for later includes of the same file. Reuse must be invisible: every
// database here is loaded with reuse on, with it off, and with room for one
// kept result only, verbose and quiet, and the trees (with every flag), the
// statuses and the printed bytes must be the same. The databases are every
// multi-file fixture of the suite, the examples, the include rows of the
// hostile corpus (cycles, limits, files that cannot be loaded, written by
// its own fixture functions where they are the same) and the cases where a
// kept result must not be reused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Capture.h"
#include "CaseName.h"
#include "Dump.h"
#include "Files.h"
#include "IncludeCacheSwitches.h"
#include "IncludeFixtures.h"
#include "database/CTargetDB.h"
#include "database/IncludeCache.h"
#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

using namespace targetdb;

namespace {

namespace fs = std::filesystem;
using hostile::Chain;
using hostile::FanOutBomb;
using hostile::Path;
using testsupport::WriteFile;
using testsupport::operator<<;

struct Result {
    std::vector<std::int32_t> statuses;
    std::string output;
    std::string tree;
};

// How the results of included files are kept: not at all, as usual, or
// only the first one (the room for kept results is a byte).
enum class Reuse { Off, On, FirstOnly };

// Loads `file` into a fresh database object, twice when `between` is set
// (the second parse adds to the tree), with reuse on or off.
Result Load(const std::string& file, bool verbose, Reuse reuse,
            const std::function<void(CTargetDB&)>& configure,
            const std::function<void()>& between) {
    includecache::SetEnabled(reuse != Reuse::Off);
    includecache::SetKeptBytesLimit(reuse == Reuse::FirstOnly ? 1 : 0);
    Result r;
    testsupport::StdoutCapture capture;
    {
        CTargetDB db;
        db.SetVerbose(verbose);
        if (configure)
            configure(db);
        r.statuses.push_back(db.ParseFile(file.c_str(), true));
        if (between) {
            between();
            r.statuses.push_back(db.ParseFile(file.c_str(), true));
        }
        r.tree = Dump(db.GetRoot());
    }
    r.output = capture.Finish();
    includecache::SetEnabled(true);
    includecache::SetKeptBytesLimit(0);
    return r;
}

void ExpectSame(const Result& on, const Result& off) {
    EXPECT_EQ(on.statuses, off.statuses);
    EXPECT_EQ(on.tree, off.tree);
    EXPECT_EQ(on.output, off.output);
}

// ---- the fixtures and examples ---------------------------------------------

std::vector<std::string> MultiFileDatabases() {
    std::vector<std::string> files;
    for (const char* top : {TARGETDB_TEST_DATA, TARGETDB_EXAMPLES}) {
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml")
                continue;
            std::string text = testsupport::ReadFile(entry.path().string());
            if (text.find("<include") != std::string::npos ||
                text.find("<instance") != std::string::npos)
                files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Fixtures : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixtures, LoadTheSameWithAndWithoutReuse) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        Result off = Load(GetParam(), verbose, Reuse::Off, nullptr, nullptr);
        ExpectSame(Load(GetParam(), verbose, Reuse::On, nullptr, nullptr), off);
        ExpectSame(Load(GetParam(), verbose, Reuse::FirstOnly, nullptr, nullptr), off);
    }
}

std::string FixtureName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).parent_path().filename().string() + "_" +
                       fs::path(info.param).stem().string() + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suite, Fixtures, ::testing::ValuesIn(MultiFileDatabases()), FixtureName);

// ---- databases written by the cases ------------------------------------------

using Build = std::function<std::string(const std::string& dir)>; // returns the file to load
using Configure = std::function<void(CTargetDB& db)>;

struct Case {
    std::string name;
    Build build;
    Configure configure = nullptr;
    // Set: run between two parses of one object.
    std::function<void(const std::string& dir)> between = nullptr;
};

class Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Cases, LoadTheSameWithAndWithoutReuse) {
    const Case& c = GetParam();
    testsupport::TempDir temp;
    const std::string top = temp.path();
    std::string dir = top + "/db";
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        Result results[3];
        for (Reuse reuse : {Reuse::Off, Reuse::On, Reuse::FirstOnly}) {
            // The files are written afresh for every load, at the same place,
            // so that the printed paths are the same and a case may change
            // them between two parses.
            std::error_code ignored;
            fs::remove_all(dir, ignored);
            fs::create_directories(dir);
            std::string file = c.build(dir);
            std::function<void()> between;
            if (c.between)
                between = [&c, &dir] { c.between(dir); };
            results[static_cast<int>(reuse)] = Load(file, verbose, reuse, c.configure, between);
        }
        ExpectSame(results[1], results[0]);
        ExpectSame(results[2], results[0]);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

Configure Limits(std::uint32_t depth, std::uint32_t files) {
    return [=](CTargetDB& db) { db.SetIncludeLimits(depth, files); };
}

// main.xml includes `target` three times, then holds an element of its own;
// `make` writes the target.
Build IncludesOf(const std::function<void(const std::string&)>& make) {
    return [make](const std::string& dir) {
        WriteFile(Path(dir, "main.xml"),
                  "<db><include href=\"target\"/><include href=\"target\" id=\"2\"/>"
                  "<include href=\"target\" id=\"3\"/><after id=\"a\"/></db>\n");
        make(dir);
        return Path(dir, "main.xml");
    };
}

// `files` written as given; loads the first.
Build Files(std::vector<std::pair<std::string, std::string>> files) {
    return [files](const std::string& dir) {
        for (const auto& f : files)
            WriteFile(Path(dir, f.first), f.second);
        return Path(dir, files.front().first);
    };
}

// d0.xml includes leaf.xml `count` times; each leaf includes twig.xml, so a
// leaf stands for two files and a file limit can fall inside a reuse.
Build Leaves(int count) {
    return [count](const std::string& dir) {
        std::string body = "<db>";
        for (int i = 0; i < count; ++i)
            body += "<include href=\"leaf.xml\" id=\"" + std::to_string(i) + "\"/>";
        WriteFile(Path(dir, "d0.xml"), body + "</db>\n");
        WriteFile(Path(dir, "leaf.xml"), "<leaf><include href=\"twig.xml\"/></leaf>\n");
        WriteFile(Path(dir, "twig.xml"), "<twig/>\n");
        return Path(dir, "d0.xml");
    };
}

// The include rows of the hostile corpus, each include made at least twice.
std::vector<Case> HostileCases() {
    std::vector<Case> cases = {
        {"CycleSelf", Files({{"main.xml", "<db><include href=\"main.xml\"/><after/></db>\n"}})},
        {"CycleTwoFiles",
         Files(
             {{"main.xml", "<db><include href=\"b.xml\"/><include href=\"b.xml\"/><after/></db>\n"},
              {"b.xml", "<b><include href=\"main.xml\"/><inb/></b>\n"}})},
        {"CycleThroughInstance",
         Files({{"main.xml", "<db><instance href=\"sub/b.xml\" id=\"b1\"/>"
                             "<instance href=\"sub/b.xml\" id=\"b2\"/><after/></db>\n"},
                {"sub/b.xml", "<b><instance href=\"../main.xml\"/></b>\n"}})},
        // x and y include each other, and main loads both, twice.
        {"CycleReachedFromTwoSides",
         Files({{"main.xml", "<db><include href=\"x.xml\"/><include href=\"y.xml\"/>"
                             "<include href=\"x.xml\"/><include href=\"y.xml\"/></db>\n"},
                {"x.xml", "<x><include href=\"y.xml\"/></x>\n"},
                {"y.xml", "<y><include href=\"x.xml\"/></y>\n"}})},
        {"SameFileTwiceSideBySide",
         Files({{"main.xml",
                 "<db><include href=\"c.xml\" id=\"1\"/><include href=\"c.xml\" id=\"2\"/></db>\n"},
                {"c.xml", "<c><leaf/></c>\n"}})},
        {"ChainWithinDepthLimit", [](const std::string& dir) { return Chain(dir, "d", 40); }},
        {"ChainBeyondDepthLimit", [](const std::string& dir) { return Chain(dir, "d", 200); }},
        {"DepthAtLoweredLimit", [](const std::string& dir) { return Chain(dir, "d", 4); },
         Limits(3, 0)},
        {"DepthPastLoweredLimit", [](const std::string& dir) { return Chain(dir, "d", 5); },
         Limits(3, 0)},
        {"FilesAtLoweredLimit", Leaves(5), Limits(0, 10)},
        {"FilesPastLoweredLimitInsideAReuse", Leaves(6), Limits(0, 11)},
        {"FilesAtLoweredLimitTwoParses", Leaves(5), Limits(0, 10), [](const std::string&) {}},
        {"FanOutBombLoweredLimit", FanOutBomb, Limits(0, 1000)},
        {"FanOutBombOddLimit", FanOutBomb, Limits(0, 1234)},
        {"IncludeOfFileCutMidElement", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "target"), "<t><u id=\"1\">");
         })},
        {"IncludeOfFileWithErrors", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "target"), "<t a=\"1\" a=\"2\"><u/></t>\n");
         })},
        {"IncludeHref64KB",
         [](const std::string& dir) {
             std::string include = "<include href=\"" + std::string(65536, 'h') + "\"/>";
             WriteFile(Path(dir, "main.xml"), "<db>" + include + include + "<after/></db>\n");
             return Path(dir, "main.xml");
         }},
        {"IncludeWithoutHref", Files({{"main.xml", "<db><include/><include/><after/></db>\n"},
                                      {"Default.xml", "<default id=\"d\"/>\n"}})},
    };
    for (const hostile::UnloadableTarget& target : hostile::UnloadableTargets())
        cases.push_back({target.name, IncludesOf(target.make)});
    return cases;
}

// Where a kept result must be built afresh, copied without what came after
// it, or kept apart from another file's.
std::vector<Case> ReuseCases() {
    return {
        // x.xml (which includes y.xml, which includes z.xml) is loaded first
        // near the top, then where its own includes pass the depth limit.
        {"KeptFileDeeperPastTheDepthLimit",
         Files({{"main.xml", "<db><include href=\"x.xml\"/><include href=\"d1.xml\"/></db>\n"},
                {"d1.xml", "<d1><include href=\"d2.xml\"/></d1>\n"},
                {"d2.xml", "<d2><include href=\"x.xml\"/></d2>\n"},
                {"x.xml", "<x><include href=\"y.xml\"/></x>\n"},
                {"y.xml", "<y><include href=\"z.xml\"/></y>\n"},
                {"z.xml", "<z/>\n"}}),
         Limits(4, 0)},
        // x.xml, whose elements (through z.xml) reach four levels below its
        // include element's parent, is loaded near the top, then with its
        // deepest element exactly at the nesting limit of 6, then one level
        // deeper, where the load ends at z.xml's <w/>.
        {"KeptFileDeeperPastTheNestingLimit",
         Files({{"main.xml", "<db><include href=\"x.xml\"/><a><include href=\"x.xml\"/></a>"
                             "<a id=\"2\"><b><include href=\"x.xml\"/></b></a><after/></db>\n"},
                {"x.xml", "<x><y><include href=\"z.xml\"/></y></x>\n"},
                {"z.xml", "<z><w/></z>\n"}}),
         [](CTargetDB& db) { db.SetMaxDepth(6); }},
        // A later element re-enters the first grafted node and adds to it;
        // the next instance of the same file does not see that.
        {"GraftedNodeChangedAfterTheGraft",
         Files({{"main.xml", "<db><instance href=\"p.xml\" id=\"U1\" base=\"1\"/>"
                             "<p id=\"U1\" extra=\"e\"><added/></p>"
                             "<instance href=\"p.xml\" id=\"U2\"/></db>\n"},
                {"p.xml", "<p id=\"P\" base=\"0\"><r id=\"1\"><f id=\"a\"/></r>"
                          "<r id=\"1\" more=\"m\"/></p>\n"}})},
        // The included file's top element is an include itself: its tree has
        // two top nodes.
        {"IncludedFileThatIsAnInclude", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "target"), "<include href=\"leaf.xml\" id=\"L\"/>\n");
             WriteFile(Path(dir, "leaf.xml"), "<leaf id=\"0\"><x/></leaf>\n");
         })},
        // The same file under another name: a hard link in another directory,
        // whose relative includes name other files.
        {"HardLinkInAnotherDirectory",
         [](const std::string& dir) {
             WriteFile(Path(dir, "main.xml"),
                       "<db><include href=\"a/x.xml\"/><include href=\"b/x.xml\"/>"
                       "<include href=\"a/x.xml\"/></db>\n");
             WriteFile(Path(dir, "a/x.xml"), "<x><include href=\"y.xml\"/></x>\n");
             WriteFile(Path(dir, "a/y.xml"), "<y id=\"in a\"/>\n");
             WriteFile(Path(dir, "b/y.xml"), "<y id=\"in b\"/>\n");
             fs::create_hard_link(Path(dir, "a/x.xml"), Path(dir, "b/x.xml"));
             return Path(dir, "main.xml");
         }},
        // A directory reached through a symbolic link is the same directory.
        {"SymbolicLinkToADirectory",
         [](const std::string& dir) {
             WriteFile(Path(dir, "main.xml"),
                       "<db><include href=\"a/x.xml\"/><include href=\"l/x.xml\"/>"
                       "<include href=\"./a/../l/x.xml\"/></db>\n");
             WriteFile(Path(dir, "a/x.xml"), "<x><include href=\"y.xml\"/><bad></x>\n");
             WriteFile(Path(dir, "a/y.xml"), "<y a=\"b\"/>\n");
             fs::create_directory_symlink(Path(dir, "a"), Path(dir, "l"));
             return Path(dir, "main.xml");
         }},
        // Nothing is kept from one outer parse to the next.
        {"FileChangedBetweenTwoParses",
         Files({{"main.xml", "<db id=\"m\"><include href=\"c.xml\"/></db>\n"},
                {"c.xml", "<c id=\"1\"/>\n"}}),
         nullptr,
         [](const std::string& dir) {
             WriteFile(Path(dir, "c.xml"), "<c id=\"2\" longer=\"yes\"><d/></c>\n");
         }},
        {"RootFilterRejectsTheIncludedTop", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "target"), "<core id=\"c\"/>\n");
         }),
         [](CTargetDB& db) { db.SetRootFilter("db/board/"); }},
        {"RootFilterAcceptsTheIncludedTop", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "target"), "<board id=\"c\"><x/></board>\n");
         }),
         [](CTargetDB& db) { db.SetRootFilter("db/board/"); }},
        // A schema that the included file does not satisfy: its reports repeat.
        {"SchemaReportsOfAnIncludedFile", IncludesOf([](const std::string& dir) {
             WriteFile(Path(dir, "s.xsd"),
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                       "<xs:element name=\"t\"><xs:complexType>"
                       "<xs:sequence><xs:element name=\"u\" minOccurs=\"0\"/></xs:sequence>"
                       "<xs:attribute name=\"n\" type=\"xs:int\"/>"
                       "</xs:complexType></xs:element></xs:schema>\n");
             WriteFile(Path(dir, "target"), "<t n=\"x\"><u/><v/></t>\n");
         }),
         [](CTargetDB& db) { db.SetSchemaLocation("s.xsd"); }},
    };
}

// A kept result stands for its file only while the file's stamp is the same.
// A rewrite that keeps the size and sets the modification time back (as a
// build tool restoring times does) still changes the change time, which the
// kernel alone sets: the file is parsed again.
TEST(Stamp, FileRewrittenWithSameSizeAndModificationTimeIsNotReused) {
    testsupport::TempDir temp;
    const std::string file = temp / "c.xml";
    WriteFile(file, "<c id=\"1\"/>\n");
    struct stat old {};
    ASSERT_EQ(0, stat(file.c_str(), &old));
    platform::FileStamp kept;
    ASSERT_TRUE(platform::GetFileStamp(file.c_str(), kept));
    IncludeCache cache;
    ParseSettings settings;
    KeptInclude include;
    include.stamp = kept;
    cache.Keep(0, settings, std::move(include));

    // What the loader sees when it opens the file for a later include.
    auto stampNow = [&] {
        platform::FileStamp now;
        int fd = -1;
        EXPECT_EQ(platform::Opened::Regular, platform::OpenToRead(file.c_str(), fd, now));
        if (fd >= 0)
            close(fd);
        return now;
    };
    ASSERT_NE(nullptr, cache.Find(0, stampNow(), settings)) << "an unchanged file is reused";

    // The change time moves with the kernel's clock tick: wait for it.
    struct stat now {};
    for (int tries = 0; tries < 200; ++tries) {
        WriteFile(file, "<c id=\"2\"/>\n");
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
        ASSERT_EQ(0, stat(file.c_str(), &now));
        if (now.st_ctim.tv_sec != old.st_ctim.tv_sec || now.st_ctim.tv_nsec != old.st_ctim.tv_nsec)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(old.st_size, now.st_size);
    ASSERT_EQ(old.st_mtim.tv_sec, now.st_mtim.tv_sec);
    ASSERT_EQ(old.st_mtim.tv_nsec, now.st_mtim.tv_nsec);
    ASSERT_EQ(old.st_ino, now.st_ino) << "the file must be rewritten in place";
    EXPECT_EQ(nullptr, cache.Find(0, stampNow(), settings)) << "the changed file is parsed again";
}

INSTANTIATE_TEST_SUITE_P(Hostile, Cases, ::testing::ValuesIn(HostileCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Reuse, Cases, ::testing::ValuesIn(ReuseCases()), CaseName);

} // namespace
