// The benchmark driver: loads every database with every contender, each load
// in a fresh process (tdb_bench_run), interleaving the contenders round by
// round so that noise on the shared machine hits them alike. Prints a table
// per database and the target ratios, and writes CSV, JSON and plot data.
//
//   tdb_bench --data DIR [--real DIR] [--out DIR] [--runs N] ...
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#ifndef TARGETDB_BENCH_RUNNER
// RunOnce passes this to execv, which does no PATH search, so a bare name is looked up in the
// current directory. The build can define a full path instead, and --runner overrides either.
#define TARGETDB_BENCH_RUNNER "tdb_bench_run"
#endif

namespace {

using nlohmann::json;

// One contender loading one file within a database.
struct Entry {
    // The label is also the key under which results_ keeps the entry's runs, so it must be unique
    // within its database. PrintTargets and WritePlotData look results up by these exact strings,
    // so a renamed label turns a target into "not measured".
    std::string label;     // as shown in the tables
    std::string contender; // tdb_bench_run's name
    std::string file;
    int maxRuns = 0; // 0: every round; otherwise only the first rounds (very slow contenders)
    int repeat = 1;  // loads in one process; the time is that of one
    int threads = 0; // 0: one load on the driver's CPU; else loads on this many threads at once
    std::string library; // a libtargetdb.so other than the driver's, for "ours" (empty: that one)
};

// The key does more than name the database: its first letter is the group --only selects, the
// prefix "d-" marks a real file, and "t" and "c-files" get special treatment in the plot data. The
// first entry's file stands for the database when its XML size is computed.
struct Database {
    std::string key;   // a, b-wide, b-narrow, c, d-<file>
    std::string title; // a line of explanation
    std::vector<Entry> entries;
    bool small = false; // small real files get more runs
};

// What one child process reported, memory in KB. Since ok starts as false, each early return in
// RunOnce yields a failed run without further work.
struct Run {
    double seconds = 0;
    long baseKb = 0, peakKb = 0, afterKb = 0, elements = 0;
    int status = 0;
    double userS = 0, sysS = 0;
    bool ok = false;
};

// The runs of one entry and the figures Summarise derives from them. Both pointers lead into
// databases_, which must therefore not change once the first run has been recorded.
struct Summary {
    const Database* db = nullptr;
    const Entry* entry = nullptr;
    std::vector<Run> runs;
    // True only when every run succeeded. The figures below are filled in from the good runs even
    // when this is false, so test them through Find and not through this flag.
    bool ok = false;
    double minS = 0, medianS = 0, peakMb = 0, keptMb = 0;
    long elements = 0;
    int status = 0;
};

// Takes its argument by value because sorting reorders it. An even count averages the two middle
// values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. No values give NaN, which
// travels through later arithmetic and ends as "not measured" in Target.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns -1 when stat fails, so a caller that adds or divides must clamp the result first, as
// XmlBytesRead and BuildDatabases do.
long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes of `top` and of every file its instance and include elements
// name (one level, as the generated databases have), each as often as named.
long XmlBytesRead(const std::string& top) {
    // A file that cannot be opened leaves the text empty, and the result is then 0 rather than an
    // error. WritePlotData tests for a size above 0 before it divides.
    std::ifstream in(top);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long bytes = static_cast<long>(text.size());
    size_t slash = top.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : top.substr(0, slash + 1);
    // Remembers the size per href, so that 500 instances over 50 files cost 50 stat calls and not
    // 500.
    std::map<std::string, long> sizes;
    // A plain text search, not an XML parse: it counts only elements written exactly this way,
    // with href as the first attribute after a single space. The 16 added below is the length of
    // the searched text, which puts `at` on the first character of the file name.
    for (size_t at = 0; (at = text.find("<instance href=\"", at)) != std::string::npos;) {
        at += 16;
        size_t end = text.find('"', at);
        if (end == std::string::npos) {
            break;
        }
        std::string href = text.substr(at, end - at);
        auto it = sizes.find(href);
        if (it == sizes.end()) {
            // The href is taken relative to the folder of the top file. A file that cannot be
            // examined counts as 0 bytes, where the raw -1 would lower the sum.
            it = sizes.emplace(href, std::max(0L, FileSize(dir + href))).first;
        }
        bytes += it->second;
        at = end;
    }
    return bytes;
}

// Finds .pdsc, .svd and .atdf files below `dir`, sorted by path.
void FindRealFiles(const std::string& dir, std::vector<std::string>& out) {
    // Sorting makes the order of the real databases the same from one start to the next, whatever
    // order the file system lists them in. Complaints of find, about unreadable folders for
    // instance, are dropped, and the files it could list are still used.
    std::string command = "find '" + dir +
                          "' -type f \\( -name '*.pdsc' -o -name '*.svd' -o -name '*.atdf' \\) "
                          "2>/dev/null | sort";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string path = line;
        // fgets keeps the line end, which would otherwise become part of the path and make every
        // later open fail.
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
            path.pop_back();
        }
        if (!path.empty()) {
            out.push_back(path);
        }
    }
    pclose(pipe);
}

class Driver {
public:
    std::string runner = TARGETDB_BENCH_RUNNER;
    std::string library;
    // Another build of the library, run beside ours on (a) and a-long as
    // "ours (other library)": the same loads before and after a change,
    // measured in the same rounds.
    std::string otherLibrary;
    std::string data;
    std::string real;
    std::string out = "results";
    int runs = 7;
    int runsSmall = 11;
    int timeout = 600; // seconds one run may take before it is killed
    int cpu = -2;      // -2: the last CPU this process may use; -1: no pinning
    bool withOurs = true;
    // Keys or one-letter groups from --only; empty means every database.
    std::set<std::string> only;

    int Main() {
        // The loop runs upwards and keeps overwriting cpu, so it ends with the highest CPU in the
        // affinity mask. If the mask cannot be read, cpu stays -1 and the runs are not pinned.
        if (cpu == -2) {
            cpu_set_t set;
            cpu = -1;
            if (sched_getaffinity(0, sizeof set, &set) == 0) {
                for (int i = 0; i < CPU_SETSIZE; ++i) {
                    if (CPU_ISSET(i, &set)) {
                        cpu = i;
                    }
                }
            }
        }
        if (cpu >= 0) {
            std::fprintf(stderr, "every run is pinned to CPU %d\n", cpu);
        }
        // This has to be complete before the first run, because the summaries keep pointers to the
        // databases and entries built here.
        BuildDatabases();
        // The result is ignored, so a folder left by an earlier start is simply used again and its
        // result files are overwritten.
        mkdir(out.c_str(), 0755);
        // The children open this log in append mode, so the old one is removed here; otherwise the
        // messages of several starts would pile up in it.
        log_ = out + "/child.log";
        std::remove(log_.c_str());
        std::ofstream runsCsv(out + "/runs.csv");
        runsCsv << "database,label,contender,file,round,seconds,base_kb,peak_kb,after_kb,"
                   "elements,status,user_s,sys_s\n";
        // Iterating by reference matters: RunDatabase stores the address of db in each summary,
        // and a copy would leave those pointers dangling after the loop step.
        for (const Database& db : databases_) {
            RunDatabase(db, runsCsv);
            PrintTable(db);
        }
        // The order is fixed: PrintTargets fills targets_, and WriteSummary writes them to
        // results.json and targets.csv.
        PrintTargets();
        WriteSummary();
        // Only failed runs make the exit status 1. A target printed as MISSED leaves it at 0, so a
        // script that cares about the goals has to read targets.csv or results.json.
        return failures_ == 0 ? 0 : 1;
    }

private:
    std::vector<Database> databases_;
    // A node-based map, so the pointers that Find hands out stay valid while further databases and
    // labels are added.
    std::map<std::string, std::map<std::string, Summary>> results_; // db key -> label
    std::string log_;
    // Counts contenders with at least one failed run, not single runs: three failures of one entry
    // add 1.
    int failures_ = 0;
    json targets_ = json::array();

    bool Wanted(const std::string& key) const {
        if (only.empty()) {
            return true;
        }
        // The first letter selects a whole group: "c" takes c, c-few, c-long and the rest, while
        // "b-wide" takes that database alone. As "a" is both a key and a group, it brings a-long
        // along as well.
        std::string group = key.substr(0, 1);
        return only.count(key) != 0 || only.count(group) != 0;
    }

    void Add(Database& db, const std::string& label, const std::string& contender,
             const std::string& file, int maxRuns = 0, int repeat = 1, int threads = 0) {
        // With --no-ours the entry is left out altogether, so Find returns null for "ours" and the
        // tables and ratios that need it show dashes or "not measured" instead of failures.
        if (contender == "ours" && !withOurs) {
            return;
        }
        db.entries.push_back({label, contender, file, maxRuns, repeat, threads, ""});
    }

    // The usual six contenders on one file, each loading it `repeat` times
    // in its process.
    void AddAll(Database& db, const std::string& file, int repeat = 1) {
        // The label is the contender's own name here, and the targets for the plain files rely on
        // that.
        for (const char* c : {"ours", "sax", "sax-transcode", "xerces-dom", "libxml2", "pugixml"})
            Add(db, c, c, file, 0, repeat);
    }

    void AddOther(Database& db, const std::string& file) {
        if (otherLibrary.empty() || !withOurs) {
            return;
        }
        // Add could have skipped an "ours" entry, and entries.back() would then be some other
        // contender. The test of withOurs above rules that out.
        Add(db, kOtherLabel, "ours", file);
        db.entries.back().library = otherLibrary;
    }
    static constexpr const char* kOtherLabel = "ours (other library)";

    // The CPUs this process may use, the last `count` of them, highest first.
    std::vector<int> LastCpus(int count) const {
        // Going downwards makes the first element the same CPU that Main chooses by default, so a
        // load on one thread runs where the unthreaded loads run. The result is shorter than
        // `count` when the mask holds fewer CPUs, and empty when it cannot be read.
        std::vector<int> cpus;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int i = CPU_SETSIZE - 1; i >= 0 && static_cast<int>(cpus.size()) < count; --i) {
                if (CPU_ISSET(i, &set)) {
                    cpus.push_back(i);
                }
            }
        }
        return cpus;
    }

  public:
    // The thread counts of the curve: 1, 2, 4, 8 and every CPU this process may use.
    std::vector<int> ThreadCounts() const {
        // Asking for CPU_SETSIZE CPUs sets no real bound, so this is the number of all CPUs in the
        // mask.
        int all = static_cast<int>(LastCpus(CPU_SETSIZE).size());
        std::vector<int> counts;
        for (int n : {1, 2, 4, 8}) {
            if (n <= all) {
                counts.push_back(n);
            }
        }
        // Adds the full count only if it is not in the list yet: 6 CPUs give 1, 2, 4, 6, then 8
        // CPUs give 1, 2, 4, 8 without a second 8, and 16 CPUs give 1, 2, 4, 8, 16.
        if (all > counts.back()) {
            counts.push_back(all);
        }
        return counts;
    }

  private:

    void BuildDatabases() {
        // All databases are described first and filtered by Wanted at the end. Nothing is loaded
        // while the list is built; only the real files are searched for and measured, to choose
        // their repeat counts.
        std::vector<Database> all;
        {
            Database db{"a", "one file, 50 peripherals x 400 registers x 10 fields", {}};
            AddAll(db, data + "/a/device.xml");
            AddOther(db, data + "/a/device.xml");
            all.push_back(db);
        }
        {
            Database db{"a-long",
                        "a with long values: names of 12-24 bytes, descriptions of 20-80 on "
                        "every register and field, character data in every register",
                        {}};
            AddAll(db, data + "/a-long/device.xml");
            AddOther(db, data + "/a-long/device.xml");
            all.push_back(db);
        }
        {
            // Each contender loads (a) on N threads at once, each thread with
            // its own object (parser, tree), pinned to a CPU of its own.
            Database db{"t", "(a) on N threads at once, each with its own object", {}};
            for (int n : ThreadCounts()) {
                for (const char* c : {"ours", "sax", "pugixml"}) {
                    std::string label = std::string(c) + " x" + std::to_string(n);
                    // PrintTable and Find look for the label "ours", so the run on one thread must
                    // carry it instead of "ours x1". PrintThreadTargets makes the same exception
                    // when it rebuilds the labels.
                    if (n == 1 && std::string(c) == "ours") {
                        label = "ours"; // the row the others are compared with
                    }
                    // A thread count of 1 is passed on as well, not treated as an ordinary load:
                    // RunOnce then leaves the pinning to the runner, so all points of the curve
                    // are measured the same way.
                    Add(db, label, c, data + "/a/device.xml", 0, 1, n);
                }
            }
            all.push_back(db);
        }
        {
            Database db{"b-wide", "100,000 siblings under one parent", {}};
            AddAll(db, data + "/b/wide.xml");
            all.push_back(db);
            Database narrow{"b-narrow", "the same registers in 1,000 lists of 100", {}};
            AddAll(narrow, data + "/b/narrow.xml");
            all.push_back(narrow);
            // libxml2 stops at 256 levels without its huge-document option,
            // and Xerces' DOM adds nothing here.
            Database deep{"b-deep", "100,000 elements nested 10,000 deep, the depth limit", {}};
            for (const char* c : {"ours", "sax", "pugixml"})
                Add(deep, c, c, data + "/b/deep.xml");
            all.push_back(deep);
        }
        {
            Database db{"c", "500 instance elements over 50 peripheral files", {}};
            std::string top = data + "/c/top.xml";
            std::string flat = data + "/c/top_flat.xml";
            std::string xinclude = data + "/c/top_xinclude.xml";
            // The labels here say how a contender gets at the instanced files, while the second
            // name is what the runner understands. That is why "pugixml+loop" and "pugixml"
            // differ, and why two rows can share one contender with different files.
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow", "sax-follow", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "sax-transcode-follow", "sax-transcode-follow", top);
            // Xerces-C++'s XInclude takes about ten times its plain parse here
            // (tens of seconds), so it runs once; its DOM is also timed on the flat twin.
            Add(db, "xerces-dom+xinclude", "xerces-dom", xinclude, 1);
            Add(db, "xerces-dom (flat file)", "xerces-dom", flat);
            Add(db, "libxml2+xinclude", "libxml2", xinclude);
            Add(db, "pugixml+loop", "pugixml", top);
            Add(db, "ours (flat file)", "ours", flat);
            Add(db, "sax (flat file)", "sax", flat);
            all.push_back(db);
        }
        {
            // The cache's best case: few distinct files, each loaded many times.
            Database db{"c-few", "500 instance elements over 5 peripheral files", {}};
            std::string top = data + "/c/few/top.xml";
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow", "sax-follow", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "libxml2+xinclude", "libxml2", data + "/c/few/top_xinclude.xml");
            Add(db, "pugixml+loop", "pugixml", top);
            all.push_back(db);
        }
        {
            Database db{"c-long", "500 instance elements over 50 peripheral files with long values",
                        {}};
            std::string top = data + "/c-long/top.xml";
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow", "sax-follow", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "libxml2+xinclude", "libxml2", data + "/c-long/top_xinclude.xml");
            Add(db, "pugixml+loop", "pugixml", top);
            all.push_back(db);
        }
        {
            // One file, instanced 500 times: the replay of a kept file by itself.
            Database db{"c-one", "500 instance elements of one peripheral file", {}};
            std::string top = data + "/c/one/top.xml";
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "pugixml+loop", "pugixml", top);
            all.push_back(db);
        }
        {
            // No file twice: what keeping every loaded file costs when it is never reused.
            Database db{
                "c-distinct", "500 instance elements, each of a peripheral file of its own", {}};
            std::string top = data + "/c/distinct/top.xml";
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow", "sax-follow", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "libxml2+xinclude", "libxml2", data + "/c/distinct/top_xinclude.xml");
            Add(db, "pugixml+loop", "pugixml", top);
            // The flat file is the one of (c), and the label must match the one the
            // c_distinct_ours_vs_flat target asks for.
            Add(db, "ours (flat file)", "ours", data + "/c/top_flat.xml");
            all.push_back(db);
        }
        {
            Database db{"c-files", "500 instance elements, each of a file of one register", {}};
            std::string top = data + "/c/small/top.xml";
            Add(db, "ours", "ours", top);
            Add(db, "sax-follow", "sax-follow", top);
            Add(db, "sax-follow-reuse", "sax-follow-reuse", top);
            Add(db, "xerces-dom+xinclude", "xerces-dom", data + "/c/small/top_xinclude.xml");
            Add(db, "libxml2+xinclude", "libxml2", data + "/c/small/top_xinclude.xml");
            Add(db, "pugixml+loop", "pugixml", top);
            all.push_back(db);
        }
        if (!real.empty()) {
            std::vector<std::string> files;
            FindRealFiles(real, files);
            for (const std::string& file : files) {
                Database db{"d-" + BaseName(file), file, {}};
                db.small = true;
                // A small file is loaded many times in one process, as a
                // program reading many device files does, so that the time
                // of a load is not lost in the process's start: about 8 MB
                // of XML per run, the time reported per load.
                long size = std::max(1L, FileSize(file));
                // The repeat count is 8,388,608 bytes divided by the file size, kept between 1 and
                // 200. A file of 100,000 bytes is loaded 83 times, one of 20,000 bytes would need
                // 419 and gets 200, and one of 10 MB gives 0 and gets 1.
                int repeat = static_cast<int>(std::min(200L, std::max(1L, (8L << 20) / size)));
                AddAll(db, file, repeat);
                all.push_back(db);
            }
        }
        // Moving from `all` keeps the order in which the databases were added, which is also the
        // order of the tables and of the rows in the files.
        for (Database& db : all) {
            if (Wanted(db.key)) {
                databases_.push_back(std::move(db));
            }
        }
    }

    Run RunOnce(const Entry& entry) {
        // Starts one child, reads its single result line through a pipe and returns it. A child
        // that cannot start, is killed, exits with an error or writes an incomplete line gives a
        // run with ok == false; nothing is thrown and the suite goes on.
        Run run;
        int fds[2];
        if (pipe(fds) != 0) {
            return run;
        }
        std::vector<int> threadCpus;
        // Worked out before the fork, while the process still has its full affinity mask.
        if (entry.threads > 0) {
            threadCpus = LastCpus(entry.threads);
        }
        pid_t pid = fork();
        if (pid == 0) {
            // The child pins itself, so the driver stays free to move, and the mask survives the
            // exec. A threaded load is left alone: confined to one CPU here, its threads would
            // take turns instead of running at once.
            if (cpu >= 0 && entry.threads == 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (logFd >= 0) {
                // Whatever the runner prints goes to the log, so it cannot mix with the driver's
                // table on stdout or its progress dots on stderr.
                dup2(logFd, 1);
                dup2(logFd, 2);
            }
            // The runner is told to write its result to descriptor 3. That number may belong to
            // another open file of the driver, or to the read end of this pipe; dup2 replaces it
            // in the child only, and the parent's descriptors are unaffected.
            dup2(fds[1], 3);
            // A load that hangs (a schema fetched from the network, say) is
            // killed rather than stopping the suite; the alarm survives exec.
            alarm(static_cast<unsigned>(timeout));
            std::vector<std::string> args = {runner, "--result-fd", "3"};
            // An entry's own library wins over --lib. If both are empty no --lib is passed and the
            // runner uses its default.
            const std::string& lib = entry.library.empty() ? library : entry.library;
            if (!lib.empty()) {
                args.insert(args.end(), {"--lib", lib});
            }
            if (entry.repeat > 1) {
                args.insert(args.end(), {"--repeat", std::to_string(entry.repeat)});
            }
            if (entry.threads > 0) {
                // The threads take the last CPUs, the driver's own first.
                std::string list;
                for (int c : threadCpus) {
                    // Builds a comma-separated list such as "15,14,13,12" for four threads on 16
                    // CPUs.
                    list += (list.empty() ? "" : ",") + std::to_string(c);
                }
                args.insert(args.end(),
                            {"--threads", std::to_string(entry.threads), "--cpus", list});
            }
            args.push_back(entry.contender);
            args.push_back(entry.file);
            // These pointers lead into the strings of args, so argv is built only after the last
            // insertion: a growing vector moves its strings and would leave the pointers stale.
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(&a[0]);
            }
            argv.push_back(nullptr);
            // Returns only on failure, for example when the runner does not exist.
            execv(runner.c_str(), argv.data());
            // Uses _exit and not exit because the child holds copies of the driver's unflushed
            // stdio buffers, which exit would write a second time. The status 127 makes the parent
            // count the run as failed.
            _exit(127);
        }
        // The parent must give up its own write end; as long as it is open, the read loop below
        // would not see the end of the data and would wait for good.
        close(fds[1]);
        std::string text;
        char buffer[512];
        ssize_t n;
        // The pipe is emptied before waitpid, so a child cannot get stuck on a full pipe while the
        // parent waits for it to end. The loop finishes when the last writer has closed its end,
        // normally at the exit of the child.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A run stopped by the alarm ends through a signal, so WIFEXITED is false and it counts as
        // failed, like one with a non-zero exit status.
        if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
            return run;
        }
        // The line must have these fields in this order, as sscanf stops at the first mismatch.
        // Only all eight conversions make the run valid. This also catches a failed fork: the text
        // is then empty and sscanf converts nothing.
        int parsed = std::sscanf(text.c_str(),
                                 "seconds=%lf base_kb=%ld peak_kb=%ld after_kb=%ld elements=%ld "
                                 "status=%d user_s=%lf sys_s=%lf",
                                 &run.seconds, &run.baseKb, &run.peakKb, &run.afterKb,
                                 &run.elements, &run.status, &run.userS, &run.sysS);
        run.ok = parsed == 8;
        return run;
    }

    void RunDatabase(const Database& db, std::ofstream& runsCsv) {
        std::fprintf(stderr, "running %s (%zu contenders)", db.key.c_str(), db.entries.size());
        // Creates the entry for this database even before a run has finished; PrintThreadTargets
        // tests for the key "t" to learn whether the thread curve was run.
        auto& summaries = results_[db.key];
        int rounds = db.small ? runsSmall : runs;
        size_t count = db.entries.size();
        for (int round = 0; round < rounds; ++round) {
            // Rotate the order each round so that no contender always runs first.
            for (size_t k = 0; k < count; ++k) {
                // With three entries, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs
                // 2, 0, 1. Every entry still gets its turn once per round.
                const Entry& entry = db.entries[(k + static_cast<size_t>(round)) % count];
                // Limited entries run in the first rounds, so index i of their runs is still round
                // i.
                if (entry.maxRuns > 0 && round >= entry.maxRuns) {
                    continue;
                }
                Run run = RunOnce(entry);
                Summary& s = summaries[entry.label];
                s.db = &db;
                s.entry = &entry;
                // Failed runs are stored too. Paired compares equal indexes of two contenders as
                // the same round, and leaving a failure out would shift all later ones.
                s.runs.push_back(run);
                runsCsv << db.key << ',' << entry.label << ',' << entry.contender << ','
                        << entry.file << ',' << round << ',';
                if (run.ok) {
                    runsCsv << run.seconds << ',' << run.baseKb << ',' << run.peakKb << ','
                            << run.afterKb << ',' << run.elements << ',' << run.status << ','
                            << run.userS << ',' << run.sysS << '\n';
                } else {
                    // Five empty fields from seconds to elements, then "failed" in the status
                    // column and two more empty ones, so the row has as many columns as the
                    // header.
                    runsCsv << ",,,,,failed,,\n";
                }
            }
            std::fprintf(stderr, ".");
        }
        std::fprintf(stderr, "\n");
        for (const Entry& entry : db.entries) {
            Summarise(summaries[entry.label]);
        }
    }

    void Summarise(Summary& s) {
        std::vector<double> times, peaks, kept;
        for (const Run& r : s.runs) {
            if (!r.ok) {
                continue;
            }
            // Runs that failed carry no usable numbers and are kept out of the medians; the
            // comparison of sizes below notices that they are missing.
            times.push_back(r.seconds);
            // The baseline the runner reported is subtracted, so that only the memory added on top
            // of it counts. A base of 4,096 KB and a peak of 106,496 KB give 102,400 / 1024 = 100
            // MB.
            peaks.push_back(static_cast<double>(r.peakKb - r.baseKb) / 1024.0);
            kept.push_back(static_cast<double>(r.afterKb - r.baseKb) / 1024.0);
            // Element count and status are not averaged: the last good run's values stand for all.
            s.elements = r.elements;
            s.status = r.status;
        }
        // One failed run is enough to clear ok and count the contender as a failure, yet the
        // remaining runs still give figures. The contender then appears in the table as usual, and
        // the message on stderr and the exit status tell of the failure.
        s.ok = times.size() == s.runs.size() && !times.empty();
        if (!s.ok) {
            ++failures_;
            std::fprintf(stderr, "  %s / %s: %zu of %zu runs failed (see %s)\n", s.db->key.c_str(),
                         s.entry->label.c_str(), s.runs.size() - times.size(), s.runs.size(),
                         log_.c_str());
        }
        if (times.empty()) {
            return;
        }
        s.minS = *std::min_element(times.begin(), times.end());
        s.medianS = Median(times);
        s.peakMb = Median(peaks);
        s.keptMb = Median(kept);
    }

    // The one way from a database key and a label to a summary. Null covers several cases alike:
    // the database was not selected, the contender was left out, all its runs failed, or its
    // median is not above zero. A caller that gets a pointer may therefore divide by medianS.
    const Summary* Find(const std::string& db, const std::string& label) const {
        auto d = results_.find(db);
        if (d == results_.end()) {
            return nullptr;
        }
        auto s = d->second.find(label);
        return s == d->second.end() || s->second.runs.empty() || s->second.medianS <= 0
                   ? nullptr
                   : &s->second;
    }

    void PrintTable(const Database& db) {
        long bytes = db.entries.empty() ? -1 : XmlBytesRead(db.entries.front().file);
        std::printf("\n== %s: %s (%s, %.1f MB)\n", db.key.c_str(), db.title.c_str(),
                    db.entries.empty() ? "-" : BaseName(db.entries.front().file).c_str(),
                    static_cast<double>(bytes) / 1e6);
        std::printf("  %-22s %9s %10s %10s %10s %10s %6s %9s %9s\n", "contender", "min [s]",
                    "median [s]", "peak [MB]", "kept [MB]", "elements", "status", "time/ours",
                    "peak/ours");
        // Null when the library was left out or could not be measured; the two ratio columns then
        // show dashes.
        const Summary* ours = Find(db.key, "ours");
        for (const Entry& entry : db.entries) {
            const Summary* s = Find(db.key, entry.label);
            if (s == nullptr) {
                std::printf("  %-22s failed\n", entry.label.c_str());
                continue;
            }
            std::printf("  %-22s %9.4f %10.4f %10.1f %10.1f %10ld %6d", entry.label.c_str(),
                        s->minS, s->medianS, s->peakMb, s->keptMb, s->elements, s->status);
            if (ours != nullptr) {
                // Above 1 means slower, or more memory, than ours. The row for ours shows 1.00 in
                // both columns, and a peak of ours that is not above zero makes the memory ratio
                // NaN.
                std::printf(" %9.2f %9.2f\n", s->medianS / ours->medianS,
                            ours->peakMb > 0 ? s->peakMb / ours->peakMb : NAN);
            } else {
                std::printf(" %9s %9s\n", "-", "-");
            }
        }
        std::fflush(stdout);
    }

    // A ratio three ways: of the medians, of the minimums, and the median of
    // the ratios within each round.
    struct Ratios {
        // NaN means not measured. The memory ratios reuse the first two fields for peak and kept
        // figures and leave the third at NaN.
        double median = NAN, min = NAN, paired = NAN;
    };

    // Records and prints one ratio. The median decides whether the goal is
    // met; `limit` is infinite for a ratio shown for information only.
    void Target(const std::string& id, const std::string& what, Ratios r, const std::string& goal,
                double limit, bool atMost) {
        // The goal is only text for the reader. The verdict comes from limit and atMost, so a
        // changed goal needs both the text and the number changed.
        json t = {{"id", id}, {"what", what}, {"goal", goal}};
        // Covers every reason for a missing figure, since the ratio functions return NaN when a
        // contender or database has no result. With --only, most targets usually end here, and
        // they are still listed in the files.
        if (std::isnan(r.median)) {
            std::printf("  %-60s %7s %7s %7s  %-24s %s\n", what.c_str(), "-", "-", "-",
                        goal.c_str(), "not measured");
            t["measured"] = false;
            targets_.push_back(t);
            return;
        }
        bool info = std::isinf(limit);
        bool met = atMost ? r.median <= limit : r.median >= limit;
        std::printf("  %-60s %7.2f %7.2f %7.2f  %-24s %s\n", what.c_str(), r.median, r.min,
                    r.paired, goal.c_str(),
                    info  ? ""
                    : met ? "met"
                          : "MISSED");
        t["measured"] = true;
        t["median_ratio"] = r.median;
        t["min_ratio"] = r.min;
        t["paired_ratio"] = r.paired;
        // A ratio for information has no "met" key at all, and targets.csv shows "info" when it
        // finds none.
        if (!info) {
            t["limit"] = limit;
            t["at_most"] = atMost;
            t["met"] = met;
        }
        targets_.push_back(t);
    }

    // The median over the rounds of a's time / b's time in the same round:
    // both ran close together, so a slow spell of the machine hits both.
    double Paired(const std::string& dbA, const std::string& a, const std::string& dbB,
                  const std::string& b, double scaleA, double scaleB) const {
        const Summary* x = Find(dbA, a);
        const Summary* y = Find(dbB, b);
        std::vector<double> ratios;
        // Stops at the shorter list, so a contender limited to the first rounds is compared over
        // those alone. The null tests in the condition make the loop body unreachable when either
        // side has no result.
        for (size_t i = 0; x && y && i < x->runs.size() && i < y->runs.size(); ++i) {
            if (x->runs[i].ok && y->runs[i].ok && y->runs[i].seconds > 0) {
                ratios.push_back((x->runs[i].seconds * scaleA) / (y->runs[i].seconds * scaleB));
            }
        }
        // If no round has both runs good, the list is empty and Median gives NaN.
        return Median(ratios);
    }

    // Time of a / time of b, each first multiplied by its scale.
    Ratios TimeRatio(const std::string& dbA, const std::string& a, const std::string& dbB,
                     const std::string& b, double scaleA = 1, double scaleB = 1) const {
        const Summary* x = Find(dbA, a);
        const Summary* y = Find(dbB, b);
        Ratios r;
        if (x == nullptr || y == nullptr) {
            return r;
        }
        // A scale turns total time into time per unit. With 2 s for 100,000 elements against 1.5 s
        // for 50,000, the scales are 1/100,000 and 1/50,000, and the ratio is 0.00002 / 0.00003 =
        // 0.67.
        r.median = (x->medianS * scaleA) / (y->medianS * scaleB);
        r.min = (x->minS * scaleA) / (y->minS * scaleB);
        r.paired = Paired(dbA, a, dbB, b, scaleA, scaleB);
        return r;
    }

    double PerElement(const std::string& db, const std::string& label) const {
        const Summary* s = Find(db, label);
        // The scale that makes TimeRatio compare times per element. Without a result or with no
        // elements it is NaN, which turns the whole ratio into "not measured".
        return s != nullptr && s->elements > 0 ? 1.0 / static_cast<double>(s->elements) : NAN;
    }

    // Memory of a against b, from the peak (median) and the kept figure (min slot).
    Ratios MemoryRatio(const std::string& db, const std::string& a, const std::string& b) const {
        const Summary* x = Find(db, a);
        const Summary* y = Find(db, b);
        Ratios m;
        // Both figures of b must be above zero, even for a caller interested in just one, since
        // each is a divisor.
        if (x && y && y->peakMb > 0 && y->keptMb > 0) {
            m.median = x->peakMb / y->peakMb;
            m.min = x->keptMb / y->keptMb;
        }
        return m;
    }

    // Kept memory of a against b (median slot), and the peak (min slot).
    Ratios KeptRatio(const std::string& db, const std::string& a, const std::string& b) const {
        Ratios m = MemoryRatio(db, a, b);
        // Target judges the median slot, so the swap is what makes the goal apply to the kept
        // memory instead of the peak.
        std::swap(m.median, m.min);
        return m;
    }

    // Each call names its labels literally, and databases that were not run need no special case,
    // since their ratios are NaN. An infinite limit together with an empty goal marks a ratio that
    // has no verdict.
    void PrintTargets() {
        std::printf("\n== targets: time ratios of the medians, of the minimums, and paired "
                    "within rounds\n");
        std::printf("  %-60s %7s %7s %7s  %-24s\n", "", "median", "min", "paired", "goal");
        Target("c_ours_vs_sax_follow", "(c) ParseFile / bare SAX following the instances",
               TimeRatio("c", "ours", "c", "sax-follow"), "<= 1.0", 1.0, true);
        Target("c_ours_vs_sax_follow_reuse", "(c) the same against SAX with reused parsers",
               TimeRatio("c", "ours", "c", "sax-follow-reuse"), "", INFINITY, true);
        Target("c_ours_vs_libxml2", "(c) ParseFile / libxml2 + XInclude",
               TimeRatio("c", "ours", "c", "libxml2+xinclude"), "<= 0.5", 0.5, true);
        Target("c_peak_vs_pugixml", "(c) memory ParseFile / pugixml + loop: peak, kept, -",
               MemoryRatio("c", "ours", "pugixml+loop"), "<= 1.0 (peak)", 1.0, true);
        Target("c_ours_vs_pugixml", "(c) ParseFile / pugixml + loop",
               TimeRatio("c", "ours", "c", "pugixml+loop"), "<= 0.4", 0.4, true);
        Target("c_long_ours_vs_pugixml", "(c-long) ParseFile / pugixml + loop",
               TimeRatio("c-long", "ours", "c-long", "pugixml+loop"), "<= 0.6", 0.6, true);
        Target("c_long_ours_vs_sax_follow", "(c-long) ParseFile / bare SAX following (information)",
               TimeRatio("c-long", "ours", "c-long", "sax-follow"), "", INFINITY, true);
        Target("c_few_ours_vs_pugixml", "(c-few) ParseFile / pugixml + loop (information)",
               TimeRatio("c-few", "ours", "c-few", "pugixml+loop"), "", INFINITY, true);
        Target("c_one_ours_vs_pugixml", "(c-one) ParseFile / pugixml + loop (information)",
               TimeRatio("c-one", "ours", "c-one", "pugixml+loop"), "", INFINITY, true);
        Target("c_few_ours_vs_sax_follow", "(c-few) ParseFile / bare SAX following (information)",
               TimeRatio("c-few", "ours", "c-few", "sax-follow"), "", INFINITY, true);
        Target("c_distinct_ours_vs_sax_follow",
               "(c-distinct) ParseFile / bare SAX following (information)",
               TimeRatio("c-distinct", "ours", "c-distinct", "sax-follow"), "", INFINITY, true);
        Target("c_distinct_ours_vs_flat",
               "(c-distinct) ParseFile / ParseFile of the flat twin (information)",
               TimeRatio("c-distinct", "ours", "c-distinct", "ours (flat file)"), "", INFINITY,
               true);
        {
            // What one included file costs by itself: the load of 500 nearly
            // empty files, each a file of its own, per file.
            std::printf("  (c-files) cost per included file (median / 500):");
            for (const char* label : {"ours", "sax-follow", "sax-follow-reuse", "pugixml+loop"}) {
                const Summary* s = Find("c-files", label);
                if (s != nullptr) {
                    // The 500 is the number of included files in this database, so it must follow
                    // the generated data. A median of 0.05 s gives 0.05 / 500 * 1e6 = 100 us per
                    // file.
                    std::printf("  %s %.0f us", label, s->medianS / 500 * 1e6);
                }
            }
            std::printf("\n");
        }
        Target("c_files_ours_vs_sax_follow_reuse",
               "(c-files) one included file / bare SAX with reused parsers",
               TimeRatio("c-files", "ours", "c-files", "sax-follow-reuse"), "<= 1.2", 1.2, true);
        Target("c_files_ours_vs_sax_follow", "(c-files) the same against a new parser per file",
               TimeRatio("c-files", "ours", "c-files", "sax-follow"), "", INFINITY, true);
        Ratios r = TimeRatio("a", "ours", "a", "sax");
        Target("a_ours_vs_sax", "(a) ParseFile / bare SAX", r, "<= 1.2", 1.2, true);
        Target("a_kept_vs_pugixml", "(a) tree memory ParseFile / pugixml: kept, peak, -",
               KeptRatio("a", "ours", "pugixml"), "<= 0.55 (kept)", 0.55, true);
        Target("a_long_ours_vs_sax", "(a-long) ParseFile / bare SAX",
               TimeRatio("a-long", "ours", "a-long", "sax"), "<= 1.2", 1.2, true);
        Target("a_long_kept_vs_pugixml", "(a-long) tree memory ParseFile / pugixml: kept, peak, -",
               KeptRatio("a-long", "ours", "pugixml"), "<= 0.5 (kept)", 0.5, true);
        Target("a_long_ours_vs_transcode", "(a-long) ParseFile / SAX + transcode (information)",
               TimeRatio("a-long", "ours", "a-long", "sax-transcode"), "", INFINITY, true);
        Target("a_long_pugixml_vs_ours", "(a-long) pugixml / ParseFile (information)",
               TimeRatio("a-long", "pugixml", "a-long", "ours"), "", INFINITY, true);
        // Without --lib-other these rows could only say "not measured", so they are left out.
        if (!otherLibrary.empty()) {
            Target("a_ours_vs_other", "(a) ParseFile / the other library's",
                   TimeRatio("a", "ours", "a", kOtherLabel), "", INFINITY, true);
            Target("a_other_vs_sax", "(a) the other library's ParseFile / bare SAX",
                   TimeRatio("a", kOtherLabel, "a", "sax"), "", INFINITY, true);
            Target("a_other_kept_vs_pugixml", "(a) the other library's tree / pugixml: kept, peak, -",
                   KeptRatio("a", kOtherLabel, "pugixml"), "", INFINITY, true);
            Target("a_long_ours_vs_other", "(a-long) ParseFile / the other library's",
                   TimeRatio("a-long", "ours", "a-long", kOtherLabel), "", INFINITY, true);
            Target("a_long_other_vs_sax", "(a-long) the other library's ParseFile / bare SAX",
                   TimeRatio("a-long", kOtherLabel, "a-long", "sax"), "", INFINITY, true);
            Target("a_long_other_kept_vs_pugixml",
                   "(a-long) the other library's tree / pugixml: kept, peak, -",
                   KeptRatio("a-long", kOtherLabel, "pugixml"), "", INFINITY, true);
        }
        PrintRealTargets();
        PrintThreadTargets();
        Target("a_ours_vs_transcode", "(a) ParseFile / SAX + transcode (information)",
               TimeRatio("a", "ours", "a", "sax-transcode"), "", INFINITY, true);
        // Here ours is the divisor, so a larger ratio is better for ours and atMost is false. The
        // same holds for the Xerces DOM target that follows.
        Target("a_libxml2_vs_ours", "(a) libxml2 / ParseFile (ours faster)",
               TimeRatio("a", "libxml2", "a", "ours"), "> 1", 1.0, false);
        Target("a_dom_vs_ours", "(a) Xerces DOM / ParseFile",
               TimeRatio("a", "xerces-dom", "a", "ours"), ">= 3", 3.0, false);
        Target("a_pugixml_vs_ours", "(a) pugixml / ParseFile (information)",
               TimeRatio("a", "pugixml", "a", "ours"), "", INFINITY, true);
        // The two files may differ in their number of elements, so each time is first divided by
        // its own count. A ratio near 1 means that a long list of siblings costs no more per
        // element than many short ones.
        Target("b_wide_vs_narrow", "(b) ParseFile time/element, 100,000 siblings / short lists",
               TimeRatio("b-wide", "ours", "b-narrow", "ours", PerElement("b-wide", "ours"),
                         PerElement("b-narrow", "ours")),
               "<= 1.5", 1.5, true);
        Target("b_sax_wide_vs_narrow", "(b) the same for bare SAX (information)",
               TimeRatio("b-wide", "sax", "b-narrow", "sax", PerElement("b-wide", "sax"),
                         PerElement("b-narrow", "sax")),
               "", INFINITY, true);
        Target("b_deep_vs_narrow", "(b) ParseFile time/element, 10,000 deep / short lists (info)",
               TimeRatio("b-deep", "ours", "b-narrow", "ours", PerElement("b-deep", "ours"),
                         PerElement("b-narrow", "ours")),
               "", INFINITY, true);
        Target("b_sax_deep_vs_narrow", "(b) the same for bare SAX (information)",
               TimeRatio("b-deep", "sax", "b-narrow", "sax", PerElement("b-deep", "sax"),
                         PerElement("b-narrow", "sax")),
               "", INFINITY, true);
        Target("b_deep_ours_vs_sax", "(b-deep) ParseFile / bare SAX (information)",
               TimeRatio("b-deep", "ours", "b-deep", "sax"), "", INFINITY, true);
        std::fflush(stdout);
    }

    // Every real file that bare SAX reads to its end (no error, and as many
    // elements as ours give or nearly: ours merges a few): the time of one
    // load of it against bare SAX, both loading it many times in a process.
    void PrintRealTargets() {
        for (const Database& db : databases_) {
            // True only for keys that begin with "d-": searching backwards from position 0 can
            // match nowhere else.
            if (db.key.rfind("d-", 0) != 0) {
                continue;
            }
            const Summary* ours = Find(db.key, "ours");
            const Summary* sax = Find(db.key, "sax");
            std::string what = "(" + db.key.substr(2) + ") ParseFile / bare SAX, per load";
            // The column is 60 characters wide. The shortened form keeps 30 characters of the file
            // name and comes to at most 56, while the id passed to Target keeps the full name.
            if (what.size() > 60) {
                what = "(" + db.key.substr(2, 30) + "...) ParseFile / bare SAX";
            }
            if (ours == nullptr || sax == nullptr) {
                continue;
            }
            // A parser that gives up early would look fast without having done the work. If ours
            // reports 10,000 elements, bare SAX must report at least 9,500 and status 0 for the
            // times to be compared.
            bool readToEnd = sax->status == 0 && sax->elements > 0 &&
                             static_cast<double>(sax->elements) >= 0.95 * ours->elements;
            if (!readToEnd) {
                std::printf("  %-60s bare SAX stops early (%ld elements, status %d): no figure\n",
                            what.c_str(), sax->elements, sax->status);
                continue;
            }
            Target("d_ours_vs_sax_" + db.key.substr(2), what,
                   TimeRatio(db.key, "ours", db.key, "sax"), "<= 1.2", 1.2, true);
        }
    }

    // The thread curve: the wall time of N loads at once against one load,
    // for each contender; the goal is on ours with eight.
    void PrintThreadTargets() {
        if (results_.count("t") == 0) {
            return;
        }
        std::printf("  (t) wall time of N loads at once / one load (median, paired):\n");
        for (const char* c : {"ours", "sax", "pugixml"}) {
            // The single-thread row of ours is labelled plainly "ours", those of the others carry
            // "x1"; the names must be put together exactly as in BuildDatabases.
            std::string one = std::string(c) == "ours" ? "ours" : std::string(c) + " x1";
            std::printf("      %-8s", c);
            for (int n : ThreadCounts()) {
                std::string label = n == 1 ? one : std::string(c) + " x" + std::to_string(n);
                // For N = 1 the row is compared with itself and gives 1.00. A value that stays
                // near 1 as N grows means the loads do not slow each other down, and 2 means each
                // takes twice as long as alone.
                Ratios r = TimeRatio("t", label, "t", one);
                std::printf("  N=%d %.2f (%.2f)", n, r.median, r.paired);
            }
            std::printf("\n");
        }
        // On a machine with fewer than 8 usable CPUs there is no "x8" row, and this target is
        // reported as not measured.
        Target("t_ours_8_vs_1", "(t) ParseFile on 8 threads at once / one alone",
               TimeRatio("t", "ours x8", "t", "ours"), "<= 1.3", 1.3, true);
        Target("t_sax_8_vs_1", "(t) bare SAX on 8 threads at once / one alone (information)",
               TimeRatio("t", "sax x8", "t", "sax x1"), "", INFINITY, true);
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
            s.pop_back();
        }
        return s;
    }

    static std::string CpuModel() {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("model name", 0) == 0) {
                size_t colon = line.find(':');
                // Takes the first processor's line only. The value starts two characters after the
                // colon, which skips the space between them.
                return colon == std::string::npos ? line : Trim(line.substr(colon + 2));
            }
        }
        return "unknown";
    }

    void WriteSummary() {
        json doc;
        char date[64];
        std::time_t now = std::time(nullptr);
        // gmtime gives the time in UTC, which is why the format can carry that name as fixed text.
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
        struct utsname uts;
        uname(&uts);
        doc["date"] = date;
        // The page count is divided by 1024 before it is multiplied by the page size, which keeps
        // the intermediate value small: 4,194,304 pages of 4,096 bytes become 4,096 * 4,096 / 1024
        // = 16,384 MB.
        doc["machine"] = {
            {"cpu", CpuModel()},
            {"cores_online", sysconf(_SC_NPROCESSORS_ONLN)},
            {"memory_mb", sysconf(_SC_PHYS_PAGES) / 1024 * sysconf(_SC_PAGESIZE) / 1024},
            {"kernel", std::string(uts.release)}};
        doc["runs"] = runs;
        doc["runs_small_files"] = runsSmall;
        doc["pinned_cpu"] = cpu;
        doc["targets"] = targets_;
        std::ofstream csv(out + "/summary.csv");
        csv << "database,label,contender,file,bytes,runs,min_s,median_s,peak_mb,kept_mb,elements,"
               "status,time_vs_ours,peak_vs_ours\n";
        json dbs = json::array();
        for (const Database& db : databases_) {
            const Summary* ours = Find(db.key, "ours");
            json entries = json::array();
            for (const Entry& entry : db.entries) {
                const Summary* s = Find(db.key, entry.label);
                // A contender without a result is marked as failed in the JSON and has no row in
                // summary.csv, so the two files can list different numbers of contenders.
                if (s == nullptr) {
                    entries.push_back({{"label", entry.label}, {"failed", true}});
                    continue;
                }
                // Without a result for ours both ratios are NaN. The CSV row still gets its two
                // columns, while the JSON leaves the keys out.
                double timeRatio = ours ? s->medianS / ours->medianS : NAN;
                double peakRatio = ours && ours->peakMb > 0 ? s->peakMb / ours->peakMb : NAN;
                std::vector<double> times;
                // All runs go in, not just the good ones, so position i in times_s is round i.
                for (const Run& run : s->runs) {
                    times.push_back(run.seconds);
                }
                csv << db.key << ',' << entry.label << ',' << entry.contender << ',' << entry.file
                    << ',' << FileSize(entry.file) << ',' << s->runs.size() << ',' << s->minS << ','
                    << s->medianS << ',' << s->peakMb << ',' << s->keptMb << ',' << s->elements
                    << ',' << s->status << ',' << timeRatio << ',' << peakRatio << '\n';
                json e = {{"label", entry.label},    {"contender", entry.contender},
                          {"file", entry.file},      {"bytes", FileSize(entry.file)},
                          {"min_s", s->minS},        {"median_s", s->medianS},
                          {"peak_mb", s->peakMb},    {"kept_mb", s->keptMb},
                          {"elements", s->elements}, {"status", s->status},
                          {"times_s", times}};
                if (ours) {
                    e["time_vs_ours"] = timeRatio;
                    e["peak_vs_ours"] = peakRatio;
                }
                entries.push_back(e);
            }
            dbs.push_back({{"key", db.key}, {"title", db.title}, {"entries", entries}});
        }
        doc["databases"] = dbs;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next one is begun.
        std::ofstream(out + "/results.json") << doc.dump(2) << '\n';

        std::ofstream targetsCsv(out + "/targets.csv");
        targetsCsv << "id,what,goal,median_ratio,min_ratio,paired_ratio,met\n";
        for (const json& t : targets_) {
            // The text and the goal are quoted because several contain commas, such as "peak,
            // kept, -" or "100,000 siblings", which would otherwise split the column.
            targetsCsv << t["id"].get<std::string>() << ",\"" << t["what"].get<std::string>()
                       << "\",\"" << t["goal"].get<std::string>() << "\",";
            if (!t["measured"].get<bool>()) {
                // Three empty ratio columns, then the remark in the place of the verdict.
                targetsCsv << ",,,not measured\n";
                continue;
            }
            for (const char* key : {"median_ratio", "min_ratio", "paired_ratio"}) {
                if (t[key].is_number()) {
                    targetsCsv << t[key].get<double>();
                }
                targetsCsv << ',';
            }
            targetsCsv << (t.contains("met") ? (t["met"].get<bool>() ? "yes" : "no") : "info")
                       << '\n';
        }
        WritePlotData();
        std::printf("\nresults written to %s (runs.csv, summary.csv, targets.csv, results.json, "
                    "plot.dat)\n",
                    out.c_str());
    }

    // One row per database, one column pair per contender family: median time
    // relative to bare SAX, and peak memory relative to the XML size.
    void WritePlotData() {
        struct Column {
            const char* name;
            std::vector<std::string> labels; // first found in a database wins
        };
        // The order matters: below, row[0] is read as ours and row[1] as bare SAX, the divisor of
        // all times. Two labels are given where the plain files and those with instances use
        // different names; for (c) "sax" finds nothing and "sax-follow" is taken.
        const std::vector<Column> columns = {
            {"ours", {"ours"}},
            {"bare SAX", {"sax", "sax-follow"}},
            {"SAX+transcode", {"sax-transcode", "sax-transcode-follow"}},
            {"Xerces DOM", {"xerces-dom", "xerces-dom+xinclude"}},
            {"libxml2", {"libxml2", "libxml2+xinclude"}},
            {"pugixml", {"pugixml", "pugixml+loop"}},
        };
        // Header: the first column names the rows, then the contenders twice
        // (time relative to bare SAX, then peak memory relative to the XML size).
        std::ofstream dat(out + "/plot.dat");
        dat << "database";
        // The same six names are written twice, giving 13 columns with the database name; the two
        // loops over row below have to produce the same layout.
        for (int half = 0; half < 2; ++half) {
            for (const Column& c : columns) {
                dat << " \"" << c.name << "\"";
            }
        }
        dat << '\n';
        for (const Database& db : databases_) {
            if (db.key == "t") {
                continue; // the thread curve has a chart of its own
            }
            const Summary* base = nullptr;
            std::vector<const Summary*> row;
            for (const Column& c : columns) {
                const Summary* found = nullptr;
                for (const std::string& l : c.labels) {
                    if ((found = Find(db.key, l)) != nullptr) {
                        break;
                    }
                }
                row.push_back(found);
            }
            // Null if bare SAX has no result here, and then the whole time half of the row is NaN,
            // while the memory half can still be filled.
            base = row[1];
            // XML read per load: the top file and every file it instances.
            double xmlMb = static_cast<double>(XmlBytesRead(db.entries.front().file)) / 1e6;
            std::string name = db.key.rfind("d-", 0) == 0 ? db.key.substr(2) : db.key;
            // Marks a database where the library's run succeeded but reported no elements, so that
            // its short time is not read as a fast load.
            if (row[0] != nullptr && row[0]->elements == 0) {
                name += " (not loaded)";
            }
            // The files of c-files are too small for a size ratio to say much.
            bool memory = db.key != "c-files";
            dat << '"' << name << '"';
            for (const Summary* s : row) {
                if (s && base) {
                    dat << ' ' << s->medianS / base->medianS;
                } else {
                    // A placeholder and not a gap, because the columns are separated by spaces and
                    // a missing value would shift all that follow.
                    dat << " NaN";
                }
            }
            for (const Summary* s : row) {
                if (s && xmlMb > 0 && memory) {
                    dat << ' ' << s->peakMb / xmlMb;
                } else {
                    dat << " NaN";
                }
            }
            dat << '\n';
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    Driver driver;
    CLI::App app{"Loads the benchmark databases with every contender and prints the ratios."};
    // CLI11 fills a vector, split at commas; it is copied into the driver's set after parsing,
    // which also drops repeated keys.
    std::vector<std::string> only;
    bool noOurs = false;
    // The options write straight into the driver's fields, so the values those fields start with
    // are the defaults, and the driver must outlive the parsing.
    app.add_option("--data", driver.data, "folder written by tdb_bench_gen")->required();
    app.add_option("--real", driver.real, "folder searched for .pdsc, .svd and .atdf files");
    app.add_option("--out", driver.out, "folder for the result files");
    app.add_option("--runs", driver.runs, "runs per contender on the generated databases");
    app.add_option("--runs-small", driver.runsSmall, "runs per contender on the real files");
    app.add_option("--runner", driver.runner, "the tdb_bench_run program");
    app.add_option("--lib", driver.library, "libtargetdb.so to load");
    app.add_option("--lib-other", driver.otherLibrary,
                   "another libtargetdb.so, run beside ours on (a) and a-long");
    app.add_option("--timeout", driver.timeout, "seconds before a run is killed");
    app.add_option("--cpu", driver.cpu,
                   "pin every run to this CPU (default: the last one; -1: no pinning)");
    app.add_option("--only", only, "databases to run: a, b, c, d or a key such as b-wide")
        ->delimiter(',');
    app.add_flag("--no-ours", noOurs, "leave out the library (while it does not build)");
    // The macro returns from main itself on a bad option and after --help, so nothing below runs
    // in those cases.
    CLI11_PARSE(app, argc, argv);
    driver.only.insert(only.begin(), only.end());
    driver.withOurs = !noOurs;
    return driver.Main();
}
