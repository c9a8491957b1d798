// Independent database objects on several threads at once, one thread per
// object: every load gives the tree, attribute values, sites, status and
// diagnostics that the same load gives on its own, and the process's current
// directory never changes; objects made and deleted on many threads at once
// (which initialise and terminate Xerces-C++) do not crash. The shared object
// of CreateParserCPP still enters the file's directory for a parse with the
// directory change, and returns to the caller's directory even when that was
// renamed meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBSettings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Library;
using testsupport::WriteFile;

constexpr int kThreads = 8;
constexpr int kDatabases = 8;
// A few seconds also under AddressSanitizer or ThreadSanitizer.
constexpr int kLoadsPerThread = 200;
constexpr int kChurnPerThread = 200;

// One load: a name as a caller gives it, relative to the test's current
// directory or looked up under $FTS_DIR/targetDB/, and a schema location
// (relative names taken from the file's directory).
struct Load {
    std::string name;
    std::string schema;
};

std::string S(int n) {
    return std::to_string(n);
}

// kDatabases databases of several files each, under work/ (the current
// directory while the tests run) and fts/targetDB/ (FTS_DIR):
//   work/db<k>/top.xml        includes parts/cpu.xml (which includes the
//                             bare regs.xml beside it), an instance of the
//                             bare common.xml found only under FTS_DIR, a
//                             missing file, ../shared/lib<k%3>.xml, and for
//                             odd k a file that is not well-formed
//   work/db<k>/top.xsd        a schema giving <top> a default attribute
//   work/link<k> -> db<k>     loads through it name the files of db<k>
//   fts/targetDB/sys<k>.xml   a bare top-level name found under FTS_DIR
class Databases {
public:
    Databases() {
        const std::string work = dir_ / "work";
        const std::string fts = dir_ / "fts/targetDB";
        for (int k = 0; k < kDatabases; ++k) {
            const std::string db = work + "/db" + S(k);
            std::string top =
                "<?xml version=\"1.0\"?>\n<top id=\"t" + S(k) + "\">\n  <board id=\"b" + S(k) +
                "\" size=\"" + S(3 * k + 1) + "\">\n" + "    <include href=\"parts/cpu.xml\"/>\n" +
                "    <instance href=\"common.xml\"/>\n" + "    <include href=\"missing" + S(k) +
                ".xml\"/>\n" + "    <include href=\"../shared/lib" + S(k % 3) + ".xml\"/>\n";
            if (k % 2 == 1)
                top += "    <include href=\"parts/bad.xml\"/>\n";
            top += "  </board>\n</top>\n";
            WriteFile(db + "/top.xml", top);
            WriteFile(db + "/top.xsd",
                      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                      "  <xs:element name=\"top\">\n    <xs:complexType>\n"
                      "      <xs:sequence><xs:any processContents=\"skip\" minOccurs=\"0\" "
                      "maxOccurs=\"unbounded\"/></xs:sequence>\n"
                      "      <xs:attribute name=\"id\" type=\"xs:string\"/>\n"
                      "      <xs:attribute name=\"rev\" type=\"xs:string\" default=\"r" +
                          S(k) + "\"/>\n    </xs:complexType>\n  </xs:element>\n</xs:schema>\n");
            WriteFile(db + "/parts/cpu.xml",
                      "<cpu id=\"c" + S(k) + "\">\n  <include href=\"regs.xml\"/>\n  <core n=\"" +
                          S(k % 4 + 1) + "\"/>\n</cpu>\n");
            std::string regs = "<regs>\n";
            for (int r = 0; r <= k; ++r)
                regs += "  <reg id=\"r" + S(r) + "\" offset=\"0x" + S(4 * r) + "\" owner=\"" +
                        S(k) + "\"/>\n";
            WriteFile(db + "/parts/regs.xml", regs + "</regs>\n");
            WriteFile(db + "/parts/bad.xml", "<bad>\n  <open id=\"" + S(k) + "\">\n</bad>\n");
            fs::create_directory_symlink("db" + S(k), work + "/link" + S(k));
            WriteFile(fts + "/sys" + S(k) + ".xml",
                      "<system id=\"s" + S(k) + "\">\n  <include href=\"common.xml\"/>\n" +
                          "  <include href=\"db" + S(k) + ".xml\"/>\n  <include href=\"" + work +
                          "/db" + S(k) + "/parts/cpu.xml\"/>\n</system>\n");
            loads_.push_back({"db" + S(k) + "/top.xml", ""});
            loads_.push_back({"link" + S(k) + "/top.xml", "top.xsd"});
            loads_.push_back({"sys" + S(k) + ".xml", ""});
        }
        for (int j = 0; j < 3; ++j)
            WriteFile(work + "/shared/lib" + S(j) + ".xml",
                      "<lib id=\"l" + S(j) + "\" n=\"" + S(j) + "\"/>\n");
        WriteFile(fts + "/common.xml", "<common id=\"x\" clock=\"100\"/>\n");
        work_ = fs::canonical(work).string();
        fts_ = fs::canonical(dir_.path() + "/fts").string() + "/";
    }
    const std::string& Work() const { return work_; }
    const std::string& FtsDir() const { return fts_; }
    const std::vector<Load>& Loads() const { return loads_; }

private:
    testsupport::TempDir dir_;
    std::string work_;
    std::string fts_;
    std::vector<Load> loads_;
};

void AppendSite(std::string& out, const TargetDBSite& site) {
    out += " @";
    out += site.file;
    out += ":" + S(static_cast<int>(site.line)) + ":" + S(static_cast<int>(site.column));
}

void AppendDiagnostic(std::string& out, const TargetDBDiagnostic& d) {
    out += "diagnostic " + S(d.severity) + " " + S(d.kind) + " " + d.file + ":" +
           S(static_cast<int>(d.line)) + ":" + S(static_cast<int>(d.column)) + " " + d.message +
           " | " + d.includingFile + ":" + S(static_cast<int>(d.includeLine)) + ":" +
           S(static_cast<int>(d.includeColumn)) + "\n";
}

// A database object seen through the extension interface.
struct CppRoute {
    TargetDBSettings* db;

    std::int32_t Parse(const Load& load) {
        db->Reset();
        db->SetSchemaLocation(load.schema.c_str());
        return db->ParseFile(load.name.c_str(), true);
    }
    const char* FileName() { return db->GetFileName(); }
    DBNode* Root() { return db->GetRoot(); }
    DBNode* NullNode() { return db->GetNullNode(); }
    DBAttribute* NullAttribute() { return db->GetNullAttribute(); }
    const char* Tag(DBNode* n) { return n->GetTag(); }
    DBNode* FirstChild(DBNode* n) { return n->GetFirstChild(); }
    DBNode* Next(DBNode* n) { return n->GetNextSibling(); }
    DBAttribute* FirstAttribute(DBNode* n) { return n->GetFirstAttribute(); }
    const char* Name(DBAttribute* a) { return a->GetName(); }
    const char* Value(DBAttribute* a) { return a->GetValue(); }
    DBAttribute* Next(DBAttribute* a) { return a->GetNext(); }
    std::uint32_t SiteCount(DBNode* n) { return db->GetSiteCount(n); }
    std::int32_t Site(DBNode* n, std::uint32_t i, TargetDBSite* s) { return db->GetSite(n, i, s); }
    std::int32_t AttributeSite(DBNode* n, DBAttribute* a) { return db->GetAttributeSite(n, a); }
    std::uint32_t DiagnosticCount() { return db->GetDiagnosticCount(); }
    std::int32_t Diagnostic(std::uint32_t i, TargetDBDiagnostic* d) {
        return db->GetDiagnostic(i, d);
    }
};

// An independent object of the C table; its nodes are read through the
// function table's node entries.
struct CRoute {
    const TargetDBCApi* table;
    const TargetDBCObjectApi* objects;
    TargetDBObject* db;

    std::int32_t Parse(const Load& load) {
        objects->Reset(db);
        objects->SetSchemaLocation(db, load.schema.c_str());
        return objects->ParseFile(db, load.name.c_str(), 1);
    }
    const char* FileName() { return objects->GetFileName(db); }
    DBNode* Root() { return objects->GetRoot(db); }
    DBNode* NullNode() { return table->GetNullNode(); }
    DBAttribute* NullAttribute() { return table->GetNullAttribute(); }
    const char* Tag(DBNode* n) { return table->NodeGetTag(n); }
    DBNode* FirstChild(DBNode* n) { return table->NodeGetFirstChild(n); }
    DBNode* Next(DBNode* n) { return table->NodeGetNextSibling(n); }
    DBAttribute* FirstAttribute(DBNode* n) { return table->NodeGetFirstAttribute(n); }
    const char* Name(DBAttribute* a) { return table->AttributeGetName(a); }
    const char* Value(DBAttribute* a) { return table->AttributeGetValue(a); }
    DBAttribute* Next(DBAttribute* a) { return table->AttributeGetNext(a); }
    std::uint32_t SiteCount(DBNode* n) { return objects->GetSiteCount(db, n); }
    std::int32_t Site(DBNode* n, std::uint32_t i, TargetDBSite* s) {
        return objects->GetSite(db, n, i, s);
    }
    std::int32_t AttributeSite(DBNode* n, DBAttribute* a) {
        return objects->GetAttributeSite(db, n, a);
    }
    std::uint32_t DiagnosticCount() { return objects->GetDiagnosticCount(db); }
    std::int32_t Diagnostic(std::uint32_t i, TargetDBDiagnostic* d) {
        return objects->GetDiagnostic(db, i, d);
    }
};

// Loads `load` and writes down everything a caller can read of the result:
// status, file name, every node in document order with its sites and its
// attributes (value and site), and every diagnostic. The walk keeps its own
// stack.
template <typename Route> std::string LoadAndDump(Route& r, const Load& load) {
    std::int32_t status = r.Parse(load);
    std::string out = "status " + S(status) + "\nfile " + r.FileName() + "\n";
    struct Item {
        DBNode* node;
        int depth;
    };
    std::vector<Item> stack{{r.Root(), 0}};
    std::vector<DBNode*> children;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        out.append(2 * static_cast<std::size_t>(item.depth), ' ');
        out += r.Tag(item.node);
        std::uint32_t sites = r.SiteCount(item.node);
        for (std::uint32_t i = 0; i < sites; ++i) {
            TargetDBSite site{};
            if (r.Site(item.node, i, &site) == 0)
                AppendSite(out, site);
            else
                out += " @?";
        }
        for (DBAttribute* a = r.FirstAttribute(item.node); a != r.NullAttribute(); a = r.Next(a))
            out += std::string(" ") + r.Name(a) + "=\"" + r.Value(a) + "\"#" +
                   S(r.AttributeSite(item.node, a));
        out += "\n";
        children.clear();
        for (DBNode* c = r.FirstChild(item.node); c != r.NullNode(); c = r.Next(c))
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, item.depth + 1});
    }
    std::uint32_t count = r.DiagnosticCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        TargetDBDiagnostic d{};
        if (r.Diagnostic(i, &d) == 0)
            AppendDiagnostic(out, d);
    }
    return out;
}

// Standard output to /dev/null while it lives: the failed includes print a
// line each, thousands of them over the threaded runs.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    int saved_;
};

// Watches the current directory from a thread of its own while it lives.
class CwdWatch {
public:
    explicit CwdWatch(std::string expected) : expected_(std::move(expected)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                if (testsupport::CurrentDir() != expected_)
                    changes_.fetch_add(1);
                std::this_thread::yield();
            }
        });
    }
    ~CwdWatch() { Stop(); }
    int Stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        return changes_.load();
    }

private:
    std::string expected_;
    std::atomic<bool> stop_{false};
    std::atomic<int> changes_{0};
    std::thread thread_;
};

class ThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        databases_ = new Databases();
        before_ = testsupport::CurrentDir();
        ASSERT_EQ(0, chdir(databases_->Work().c_str()));
        ASSERT_EQ(0, setenv("FTS_DIR", databases_->FtsDir().c_str(), 1));
    }
    static void TearDownTestSuite() {
        ASSERT_EQ(0, chdir(before_.c_str()));
        delete databases_;
        databases_ = nullptr;
    }
    void SetUp() override {
        shared_ = static_cast<TargetDBSettings*>(Library::Get().CreateParserCPP());
        table_ = Library::Get().CreateParserC();
        ASSERT_NE(nullptr, table_);
        objects_ = TargetDBGetObjectApi(table_);
        ASSERT_NE(nullptr, objects_);
    }
    void TearDown() override {
        Library::Get().DestroyParserC();
        Library::Get().DestroyParserCPP();
    }

    // Every load once, in turn, on one independent object.
    std::vector<std::string> Sequential() {
        std::unique_ptr<TargetDBLimits> db(shared_->CreateDatabase());
        CppRoute r{static_cast<TargetDBSettings*>(db.get())};
        std::vector<std::string> dumps;
        Quiet quiet;
        for (const Load& load : databases_->Loads())
            dumps.push_back(LoadAndDump(r, load));
        return dumps;
    }

    static Databases* databases_;
    static std::string before_;
    TargetDBSettings* shared_ = nullptr;
    TargetDBCApi* table_ = nullptr;
    const TargetDBCObjectApi* objects_ = nullptr;
};

Databases* ThreadsTest::databases_ = nullptr;
std::string ThreadsTest::before_;

// The loads on their own give what they gave when a parse with the directory
// change entered the file's directory, as the shared object still does, and
// each shows what it is meant to exercise.
TEST_F(ThreadsTest, SequentialLoadsMatchTheSharedObjectsDirectoryChange) {
    std::vector<std::string> expected = Sequential();
    CppRoute shared{shared_};
    const std::vector<Load>& loads = databases_->Loads();
    std::vector<std::string> entered;
    std::vector<std::string> cwdAfter;
    {
        Quiet quiet;
        for (const Load& load : loads) {
            entered.push_back(LoadAndDump(shared, load));
            cwdAfter.push_back(testsupport::CurrentDir());
        }
    }
    ASSERT_EQ(loads.size(), expected.size());
    for (std::size_t i = 0; i < loads.size(); ++i) {
        EXPECT_EQ(expected[i], entered[i]) << loads[i].name;
        EXPECT_EQ(databases_->Work(), cwdAfter[i]);
    }
    shared_->Reset();

    const std::string& work = databases_->Work();
    // db1/top.xml: every file found, the failed include and the broken file
    // reported, the instance found under FTS_DIR.
    const std::string& db1 = expected[3];
    EXPECT_NE(std::string::npos, db1.find("file " + work + "/db1/top.xml\n")) << db1;
    EXPECT_NE(std::string::npos, db1.find("owner=\"1\"")) << db1;
    EXPECT_NE(std::string::npos, db1.find("@" + databases_->FtsDir() + "targetDB/common.xml:1:"))
        << db1;
    EXPECT_NE(std::string::npos, db1.find("missing1.xml")) << db1;
    EXPECT_NE(std::string::npos, db1.find(work + "/db1/parts/bad.xml:")) << db1;
    EXPECT_NE(std::string::npos, db1.find("@" + work + "/shared/lib1.xml:1:")) << db1;
    // link2/top.xml: the names are those of db2 and the relative schema,
    // found beside the file, gave <top> its default.
    const std::string& link2 = expected[7];
    EXPECT_NE(std::string::npos, link2.find("file " + work + "/db2/top.xml\n")) << link2;
    EXPECT_NE(std::string::npos, link2.find("rev=\"r2\"")) << link2;
    EXPECT_EQ(std::string::npos, link2.find("link2")) << link2;
    // sys3.xml: a bare name found under FTS_DIR.
    const std::string& sys3 = expected[11];
    EXPECT_NE(std::string::npos, sys3.find("status ")) << sys3;
    EXPECT_NE(std::string::npos, sys3.find("file " + databases_->FtsDir() + "targetDB/sys3.xml\n"))
        << sys3;
    EXPECT_NE(std::string::npos, sys3.find("owner=\"3\"")) << sys3;
}

// kThreads threads, each with an object of its own (even ones through the
// extension interface, odd ones through the C table), load the databases
// over and over, each starting at another one so that different databases
// load at the same time; every result is the one the load gave alone.
TEST_F(ThreadsTest, ConcurrentLoadsGiveTheSequentialResults) {
    const std::vector<Load>& loads = databases_->Loads();
    std::vector<std::string> expected = Sequential();
    std::vector<std::string> firstMismatch(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<int> done(kThreads, 0);
    int cwdChanges = 0;
    {
        Quiet quiet;
        CwdWatch watch(databases_->Work());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto check = [&](auto& route) {
                    for (int i = 0; i < kLoadsPerThread; ++i) {
                        std::size_t which = (static_cast<std::size_t>(t) * 5 + i) % loads.size();
                        std::string got = LoadAndDump(route, loads[which]);
                        ++done[t];
                        if (got != expected[which] && mismatches[t]++ == 0)
                            firstMismatch[t] =
                                loads[which].name + ":\n" + got + "\nexpected:\n" + expected[which];
                    }
                };
                if (t % 2 == 0) {
                    std::unique_ptr<TargetDBLimits> db(shared_->CreateDatabase());
                    CppRoute route{static_cast<TargetDBSettings*>(db.get())};
                    check(route);
                } else {
                    CRoute route{table_, objects_, objects_->Create()};
                    check(route);
                    objects_->Release(route.db);
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        cwdChanges = watch.Stop();
    }
    EXPECT_EQ(0, cwdChanges) << "an independent object changed the current directory";
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(kLoadsPerThread, done[t]);
        EXPECT_EQ(0, mismatches[t]) << "thread " << t << ", first:\n" << firstMismatch[t];
    }
    EXPECT_EQ(databases_->Work(), testsupport::CurrentDir());
}

// Objects made and deleted on many threads at once, each loading a little.
// Through the C table with no table held no other object lives, so the
// process's use of Xerces-C++ keeps going from none to some and back.
TEST_F(ThreadsTest, ObjectsMadeAndDeletedOnManyThreads) {
    Library::Get().DestroyParserC();
    const Load load{"db0/parts/cpu.xml", ""};
    std::vector<int> failures(kThreads, 0);
    {
        Quiet quiet;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kChurnPerThread; ++i) {
                    if (t % 2 == 0) {
                        TargetDBObject* db = objects_->Create();
                        if (db == nullptr ||
                            (i % 4 == 0 && objects_->ParseFile(db, load.name.c_str(), 1) != 0))
                            ++failures[t];
                        objects_->Release(db);
                    } else {
                        std::unique_ptr<TargetDBLimits> db(shared_->CreateDatabase());
                        if (i % 4 == 0 && db->ParseFile(load.name.c_str(), true) != 0)
                            ++failures[t];
                    }
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    // Xerces-C++ still works after it has been terminated and started again.
    TargetDBObject* db = objects_->Create();
    EXPECT_EQ(0, objects_->ParseFile(db, load.name.c_str(), 1));
    objects_->Release(db);
    table_ = Library::Get().CreateParserC(); // given back by TearDown
}

// A child forked while another thread makes and deletes objects (each time
// taking the lock of the set of live objects and of the count of Xerces-C++
// users) finds those locks free: it makes an object, loads and ends. A child
// that blocks is ended by its alarm. The shared objects stay held, so that
// Xerces-C++ itself stays initialised: a fork in the middle of its own
// initialisation would leave its internal state to the child as it was.
TEST_F(ThreadsTest, AChildForkedWhileObjectsAreMadeAndDeletedCanLoad) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators hold locks of their own across fork";
#endif
    const Load load{"db0/parts/cpu.xml", ""};
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        while (!stop.load()) {
            objects_->Release(objects_->Create());
            made.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(20);
            TargetDBObject* db = objects_->Create();
            int code = db == nullptr ? 1 : 0;
            if (code == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                if (objects_->ParseFile(db, load.name.c_str(), 1) != 0)
                    code = 2;
                objects_->Release(db);
            }
            _exit(code);
        }
        EXPECT_EQ("", testsupport::WaitForChild(pid)) << "fork " << i;
        usleep(1000);
    }
    stop.store(true);
    churn.join();
    EXPECT_GT(made.load(), 0);
}

// The shared object of CreateParserCPP enters the file's directory for a
// parse with the directory change, and returns to the directory it left,
// held open: here that directory is renamed while the parse runs.
TEST_F(ThreadsTest, SharedObjectEntersTheDirectoryAndReturnsToARenamedOne) {
    testsupport::TempDir temp;
    const std::string db = temp / "db";
    std::string big = "<top>\n";
    for (int i = 0; i < 20000; ++i)
        big += "  <n id=\"" + S(i) + "\" v=\"" + S(i * 7) + "\"/>\n";
    WriteFile(db + "/big.xml", big + "</top>\n");
    const std::string caller = temp / "caller";
    fs::create_directory(caller);
    const std::string moved = temp / "moved";
    const std::string dbDir = fs::canonical(db).string();
    const std::string name = dbDir + "/big.xml";

    ASSERT_EQ(0, chdir(caller.c_str()));
    // A watcher renames the caller's directory once it sees the parse in
    // the file's directory; a parse too short to be seen is run again.
    bool seen = false;
    for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
        std::atomic<bool> parsing{true};
        std::atomic<bool> renamed{false};
        std::thread watcher([&] {
            while (parsing.load()) {
                if (testsupport::CurrentDir() == dbDir) {
                    renamed.store(std::rename(caller.c_str(), moved.c_str()) == 0);
                    return;
                }
            }
        });
        std::int32_t status = shared_->ParseFile(name.c_str(), true);
        parsing.store(false);
        watcher.join();
        EXPECT_EQ(0, status);
        shared_->Reset();
        if (renamed.load()) {
            seen = true;
            EXPECT_EQ(fs::canonical(moved).string(), testsupport::CurrentDir())
                << "the parse did not return to the caller's renamed directory";
        } else {
            EXPECT_EQ(fs::canonical(caller).string(), testsupport::CurrentDir());
        }
    }
    EXPECT_TRUE(seen) << "no parse was seen in the file's directory";
    ASSERT_EQ(0, chdir(databases_->Work().c_str()));
}

} // namespace
