// The storage of trees, seen through the library's interfaces: every tree's
// nodes and names go with the tree, so a process that loads database after
// database, each with tags, attribute names and values of its own, stays
// flat in memory; independent objects used at the same time from several
// threads, one thread per object, build, load and remove exactly what the
// same work does one object after another; and a child forked while another
// thread loads can make an object and load.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "Files.h"
#include "Library.h"
#include "Outline.h"
#include "targetdb/TargetDBLimits.h"

namespace {

using testsupport::Library;
using testsupport::TempDir;
using testsupport::WriteFile;
using Owned = std::unique_ptr<TargetDBLimits>;

TargetDBLimits* Shared() {
    return static_cast<TargetDBLimits*>(Library::Get().CreateParserCPP());
}

// A database of two files whose every tag, attribute name and value holds
// `key`: a top file of `elements` peripherals with a few attributes each (one
// value too long to be kept in place), and an included file, included twice,
// so that the second include is built from the kept copy of the first. The
// include names its file by its bare name, which is looked for in the
// current directory when the load does not change it (see InDirectory).
// Returns the top file's name.
std::string WriteDatabase(const TempDir& dir, const std::string& key, int elements) {
    std::string sub = dir / ("sub_" + key + ".xml");
    WriteFile(sub, "<block_" + key + " id=\"s\" width_" + key + "=\"w_" + key +
                       "\"><field_" + key + " id=\"f\" reset_" + key + "=\"0x" + key +
                       "\"/></block_" + key + ">\n");
    std::string top = "<board_" + key + " id=\"b\" name_" + key + "=\"n_" + key + "\">\n";
    for (int i = 0; i < elements; ++i) {
        std::string n = key + "_" + std::to_string(i);
        top += "  <periph_" + n + " id=\"p" + std::to_string(i) + "\" base_" + n + "=\"0x" + n +
               "\" size_" + n + "=\"" + n + "\" note_" + n +
               "=\"a value much longer than eleven bytes " + n + "\"/>\n";
    }
    std::string href = "sub_" + key + ".xml";
    top += "  <include href=\"" + href + "\"/>\n  <group id=\"g\"><include href=\"" + href +
           "\"/></group>\n</board_" + key + ">\n";
    std::string name = dir / ("top_" + key + ".xml");
    WriteFile(name, top);
    return name;
}

// Works from `dir` while it lives. The loads here keep the current
// directory (ParseFile(name, false)) and their includes name files by bare
// names, so no load of any thread enters or leaves a directory.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(testsupport::CurrentDir()) {
        EXPECT_EQ(0, chdir(dir.c_str()));
    }
    ~InDirectory() { EXPECT_EQ(0, chdir(saved_.c_str())); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::string saved_;
};

// The first line where `got` differs from `expected`, for a failure message.
std::string FirstDifference(const std::string& expected, const std::string& got) {
    std::size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at])
        ++at;
    std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto line = [start](const std::string& s) {
        std::size_t end = s.find('\n', start);
        return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    return "expected \"" + line(expected) + "\", got \"" + line(got) + "\"";
}

// What the general allocator has handed out and not taken back, mapped
// chunks included.
std::size_t AllocatedBytes() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One piece of work on one object: a load of the database `file`, then
// edits on the loaded tree and on nodes of their own, named after `key`
// (nodes added, attributes set, changed and removed, nodes removed with
// their subtrees), then a second load into the same tree. Returns the
// outline after each step and every status, which must come out the same
// however many objects work at once.
std::string Work(TargetDBLimits* db, const std::string& file, const std::string& key) {
    std::string log;
    log += "load " + std::to_string(db->ParseFile(file.c_str(), false)) + "\n";
    log += testsupport::Outline(db);
    DBNode* board = db->FindNodeByPath(("board_" + key + ":b").c_str());
    log += board == db->GetNullNode() ? "no board\n" : "board\n";
    for (int i = 0; i < 40; ++i) {
        std::string n = key + "_" + std::to_string(i);
        DBNode* added = db->AddNode(board, ("added_" + n).c_str(), ("a" + n).c_str());
        db->SetAttribute(added, ("attr_" + n).c_str(), ("value of " + n).c_str());
        db->SetAttribute(added, "kind", i % 2 ? "odd" : "even");
        DBNode* inner = db->AddNode(added, "inner", n.c_str());
        db->SetAttribute(inner, ("deep_" + n).c_str(), "1");
        if (i % 3 == 0)
            log += "rm " + std::to_string(db->RemoveNode(added)) + "\n";
        else if (i % 3 == 1)
            log += "rma " + std::to_string(db->RemoveAttribute(added, "kind")) + "\n";
        db->SetAttribute(board, ("last_" + key).c_str(), n.c_str());
    }
    DBNode* periph = db->FindNodeByPath(("board_" + key + ":b/periph_" + key + "_1:p1").c_str());
    log += "rma " + std::to_string(db->RemoveAttribute(periph, ("base_" + key + "_1").c_str())) +
           "\n";
    log += "rm " + std::to_string(db->RemoveNode(periph)) + "\n";
    log += testsupport::Outline(db);
    log += "load " + std::to_string(db->ParseFile(file.c_str(), false)) + "\n";
    log += testsupport::Outline(db);
    return log;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = Shared();
        shared->Reset();
    }
    void TearDown() override {
        shared->Reset();
        Library::Get().DestroyParserCPP();
    }
    TargetDBLimits* shared = nullptr;
    TempDir dir;
    InDirectory here{dir.path()};
};

// Rounds of loads, each of a database whose names and values no earlier
// round had, in every way a caller releases a tree. Once the first rounds
// have warmed the allocator up, many more rounds leave memory where it was;
// with names kept for the process, every round would add some kilobytes.
TEST_F(StorageTest, MemoryStaysFlatWhileEveryLoadBringsNewNames) {
    enum class Release { DeleteObject, ResetObject, DeleteEditedObject };
    struct Case {
        const char* name;
        Release release;
    };
    const Case cases[] = {
        {"a new object for each load, deleted", Release::DeleteObject},
        {"one object, reset after each load", Release::ResetObject},
        {"a new object for each load and edits, deleted", Release::DeleteEditedObject},
    };
    if (AllocatedBytes() == 0)
        GTEST_SKIP() << "the allocator of this build (a sanitizer's) reports nothing to mallinfo2";
    constexpr int kWarmUp = 30;
    constexpr int kRounds = 300;
    // Every round brings about 150 new names; kept, 300 rounds would hold
    // megabytes.
    constexpr std::size_t kBound = 512 * 1024;
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned kept(shared->CreateDatabase());
        std::size_t before = 0;
        for (int round = 0; round < kWarmUp + kRounds; ++round) {
            if (round == kWarmUp)
                before = AllocatedBytes();
            std::string key = "k" + std::to_string(serial++);
            std::string file = WriteDatabase(dir, key, 30);
            if (c.release == Release::ResetObject) {
                ASSERT_EQ(0, kept->ParseFile(file.c_str(), false)) << key;
                ASSERT_NE(kept->GetNullNode(), kept->FindNodeByPath(("board_" + key + ":b").c_str()));
                kept->Reset();
            } else {
                Owned db(shared->CreateDatabase());
                if (c.release == Release::DeleteEditedObject)
                    Work(db.get(), file, key);
                else
                    ASSERT_EQ(0, db->ParseFile(file.c_str(), false)) << key;
                ASSERT_NE(db->GetNullNode(), db->FindNodeByPath(("board_" + key + ":b").c_str()));
            }
            std::remove(file.c_str());
            std::remove((dir / ("sub_" + key + ".xml")).c_str());
        }
        std::size_t after = AllocatedBytes();
        EXPECT_LT(after, before + kBound) << "allocated " << before << " bytes after " << kWarmUp
                                          << " rounds, " << after << " after " << kRounds
                                          << " more";
    }
}

// Eight objects, each used by a thread of its own, do the same work at once,
// several times over, that each did alone before: the same statuses and
// trees come out.
TEST_F(StorageTest, ObjectsOnSeveralThreadsDoWhatTheyDoOneAfterAnother) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::vector<std::string> files, keys;
    for (int t = 0; t < kThreads; ++t) {
        keys.push_back("t" + std::to_string(t));
        files.push_back(WriteDatabase(dir, keys.back(), 200 + 50 * t));
    }
    std::vector<std::string> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        Owned db(shared->CreateDatabase());
        expected[t] = Work(db.get(), files[t], keys[t]);
        ASSERT_NE(std::string::npos, expected[t].find("load 0\n"));
    }

    // The objects are made and deleted here; each thread only uses its own.
    std::vector<Owned> objects;
    for (int t = 0; t < kThreads; ++t)
        objects.emplace_back(shared->CreateDatabase());
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                got[t].push_back(Work(objects[t].get(), files[t], keys[t]));
                objects[t]->Reset(); // the tree and its storage go; the next round makes new ones
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(expected[t] == got[t][round])
                << "thread " << t << ", round " << round << ": "
                << FirstDifference(expected[t], got[t][round]);
}

// A child forked while another thread of the parent loads finds no lock of
// the library held: it makes an object of its own, loads and ends. A child
// that blocks is ended by its alarm.
TEST_F(StorageTest, AChildForkedDuringALoadCanLoad) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer ends a child forked from a process with threads";
#endif
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator has no fork handlers: a child forked "
                    "while another thread allocates blocks in it, whatever the library does";
#endif
    std::string busy = WriteDatabase(dir, "busy", 2000);
    std::string small = WriteDatabase(dir, "child", 20);
    Owned loader(shared->CreateDatabase());
    Owned spare(shared->CreateDatabase()); // for the child to make its object from
    ASSERT_EQ(0, loader->ParseFile(busy.c_str(), false));
    loader->Reset();
    bool stop = false;
    int loads = 0;
    std::thread th([&] {
        while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
            if (loader->ParseFile(busy.c_str(), false) != 0)
                break;
            loader->Reset();
            __atomic_add_fetch(&loads, 1, __ATOMIC_RELEASE);
        }
    });
    for (int i = 0; i < 20; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(20);
            TargetDBLimits* db = spare->CreateDatabase();
            int code = 0;
            if (db == nullptr || db->ParseFile(small.c_str(), false) != 0)
                code = 1;
            else if (db->FindNodeByPath("board_child:b/periph_child_3:p3") == db->GetNullNode())
                code = 2;
            delete db;
            _exit(code);
        }
        EXPECT_EQ("", testsupport::WaitForChild(pid)) << "fork " << i;
        usleep(2000);
    }
    __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
    th.join();
    EXPECT_GT(__atomic_load_n(&loads, __ATOMIC_ACQUIRE), 0);
}

} // namespace
