// Depth: the limit on how deep the tree nests, counted through included
// files, and the room on the stack that each nested include takes.
#include <pthread.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostileRow.h"
#include "Library.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBSettings.h"

namespace hostile {
namespace {

// A record of the last parse, its texts copied.
struct Report {
    std::int32_t severity;
    std::int32_t kind;
    std::string file;
    std::uint32_t line;
    std::uint32_t column;
    std::string message;
    std::string includingFile;
    std::uint32_t includeLine;
    std::uint32_t includeColumn;
};

Report Copy(const TargetDBDiagnostic& d) {
    return Report{d.severity, d.kind,          d.file,        d.line,         d.column,
                  d.message,  d.includingFile, d.includeLine, d.includeColumn};
}

std::vector<Report> Reports(TargetDB* db) {
    auto* records = static_cast<TargetDBProvenance*>(db);
    std::vector<Report> reports;
    for (std::uint32_t i = 0; i < records->GetDiagnosticCount(); ++i) {
        TargetDBDiagnostic d;
        if (records->GetDiagnostic(i, &d) == 0)
            reports.push_back(Copy(d));
    }
    return reports;
}

std::string Describe(const std::vector<Report>& reports) {
    std::string text;
    for (const Report& r : reports)
        text += "[kind " + std::to_string(r.kind) + " " + r.file + ":" + std::to_string(r.line) +
                ":" + std::to_string(r.column) + " " + r.message + "]";
    return text;
}

// The one record of a parse that stopped at an element past the limit of
// `limit` levels, at `file`:`line`:`column`, reached through the include
// element at `including` (empty for the top file).
void ExpectDepthRecord(const std::vector<Report>& reports, const std::string& file,
                       std::uint32_t line, std::uint32_t column, std::uint32_t limit,
                       const Report& including, Checks& c) {
    if (reports.size() != 1) {
        c.That(false, "expected one record, got " + Describe(reports));
        return;
    }
    const Report& r = reports[0];
    c.That(r.kind == TARGETDB_DIAGNOSTIC_DEPTH_LIMIT && r.severity == TARGETDB_SEVERITY_FATAL,
           "not a fatal depth-limit record: " + Describe(reports));
    c.That(r.file == file && r.line == line && r.column == column,
           "the record is not at " + file + ":" + std::to_string(line) + ":" +
               std::to_string(column) + ": " + Describe(reports));
    c.That(r.message ==
               "element nested deeper than the limit of " + std::to_string(limit) + " levels",
           "message: " + r.message);
    c.That(r.includingFile == including.file && r.includeLine == including.line &&
               r.includeColumn == including.column,
           "the record's include element is " + r.includingFile + ":" +
               std::to_string(r.includeLine) + ":" + std::to_string(r.includeColumn));
}

// Writes a document whose deepest element, <x>, is at level `levels`, alone
// on line 2 at column 3 (its start tag ends before column 6), with an
// <after/> element at level 2 behind it.
std::string Nest(const std::string& path, int levels) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < levels; ++i)
        out << "<d>";
    out << "\n  <x></x>";
    for (int i = 2; i < levels; ++i)
        out << "</d>";
    out << "<after/></d>\n";
    return path;
}

// The level of `n` in the tree, its document element's being 1.
int Level(TargetDB* db, DBNode* n) {
    int level = 0;
    for (; !IsNull(db, n) && n != db->GetRoot(); n = n->GetParent())
        ++level;
    return level;
}

// The first child with this tag, or the null node.
DBNode* Child(TargetDB* db, DBNode* parent, const std::string& tag) {
    for (DBNode* n = parent->GetFirstChild(); !IsNull(db, n); n = n->GetNextSibling())
        if (tag == n->GetTag())
            return n;
    return db->GetNullNode();
}

// The first of the deepest nodes of the tree, found by a walk in document
// order that keeps no stack.
DBNode* Deepest(TargetDB* db) {
    DBNode* deepest = db->GetNullNode();
    int deepestLevel = 0;
    int level = 1;
    DBNode* n = DocElement(db);
    while (!IsNull(db, n)) {
        if (level > deepestLevel) {
            deepest = n;
            deepestLevel = level;
        }
        if (!IsNull(db, n->GetFirstChild())) {
            n = n->GetFirstChild();
            ++level;
            continue;
        }
        while (!IsNull(db, n) && n != db->GetRoot() && IsNull(db, n->GetNextSibling())) {
            n = n->GetParent();
            --level;
        }
        if (IsNull(db, n) || n == db->GetRoot())
            break;
        n = n->GetNextSibling();
    }
    return deepest;
}

// Checks the tree Nest wrote, loaded up to level `levels`, its <x> included
// or not.
void ExpectNest(TargetDB* db, int levels, bool withX, Checks& c) {
    DBNode* deepest = Deepest(db);
    c.That(!IsNull(db, deepest), "the tree is empty");
    if (IsNull(db, deepest))
        return;
    c.That(Level(db, deepest) == levels, "deepest level " + std::to_string(Level(db, deepest)));
    c.That(std::string(deepest->GetTag()) == (withX ? "x" : "d"),
           std::string("the deepest node is <") + deepest->GetTag() + ">");
    // The elements after the element past the limit are not loaded.
    c.That(IsNull(db, Child(db, DocElement(db), "after")) != withX,
           withX ? "<after/> is missing" : "<after/> was loaded after the limit");
}

// Runs `f` on a thread of its own with a stack of `bytes`.
int OnThread(std::size_t bytes, const std::function<int()>& f) {
    struct Call {
        const std::function<int()>* f;
        int result;
    } call{&f, -100};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        auto* call = static_cast<Call*>(arg);
        call->result = (*call->f)();
        return nullptr;
    };
    int made = pthread_create(&thread, &attr, body, &call);
    pthread_attr_destroy(&attr);
    if (made != 0)
        return -100;
    pthread_join(thread, nullptr);
    return call.result;
}

constexpr std::size_t k512KiB = 512 * 1024;

// Length of the chain of files that Chain(dir, "d", ...) wrote that is in
// the tree: d0 with d1 grafted in it, and so on.
int ChainLoaded(TargetDB* db) {
    int length = 0;
    for (DBNode* n = DocElement(db); !IsNull(db, n);) {
        if (std::string(n->GetTag()) != "d" + std::to_string(length))
            break;
        ++length;
        n = Child(db, n, "d" + std::to_string(length));
    }
    return length;
}

// How many files of a chain a 512 KiB thread holds at least before an
// include is refused for the stack. ThreadSanitizer's frames are the
// largest: it refuses after 19 files there.
#if defined(__SANITIZE_THREAD__)
constexpr int kFilesOn512KiB = 15;
#else
constexpr int kFilesOn512KiB = 30;
#endif

// A chain of `files` files loaded, with the include depth limit set to
// `includeDepth` (0 keeps the default): it either loads whole, or an
// include is refused for the stack with one record, at least `atLeast`
// files down, and the files before it are in the tree.
Run ChainLoadsOrStopsForTheStack(int files, std::uint32_t includeDepth, std::size_t stack,
                                 int atLeast) {
    return [=](TargetDB* db, const std::string& dir, Checks& c) {
        if (includeDepth != 0)
            static_cast<TargetDBLimits*>(db)->SetIncludeLimits(includeDepth, 0);
        auto parse = [&] { return db->ParseFile(Path(dir, "d0.xml").c_str(), true); };
        int status = stack != 0 ? OnThread(stack, parse) : parse();
        int loaded = ChainLoaded(db);
        std::vector<Report> reports = Reports(db);
        if (status == 0) {
            c.That(loaded == files, "loaded " + std::to_string(loaded) + " files of the chain");
            c.That(reports.empty(), "records: " + Describe(reports));
            return status;
        }
        c.That(status == -1, "status " + std::to_string(status));
        c.That(loaded >= atLeast && loaded < files,
               "the stack ran out after " + std::to_string(loaded) + " files");
        if (reports.size() != 1) {
            c.That(false, "expected one record, got " + Describe(reports));
            return status;
        }
        const Report& r = reports[0];
        std::string refused = Path(dir, "d" + std::to_string(loaded) + ".xml");
        std::string including = Path(dir, "d" + std::to_string(loaded - 1) + ".xml");
        c.That(r.kind == TARGETDB_DIAGNOSTIC_INCLUDE_STACK_LIMIT && r.file == refused &&
                   r.includingFile == including,
               "not a stack record for " + refused + ": " + Describe(reports));
        c.That(r.message == "Not enough stack left for another nested include with file: d" +
                                std::to_string(loaded) + ".xml from " + including,
               "message: " + r.message);
        return status;
    };
}

} // namespace

std::vector<Row> DepthRows() {
    std::vector<Row> rows;
    const Report top{}; // the include element of the top file's records: none

    // The default limit, on a small thread: the parser keeps its open
    // elements on the heap, and nothing recurses per level.
    Row at{"NestingAtTheLimitOn512KiBThread",
           [](const std::string& dir) { return Nest(Path(dir, "main.xml"), 10000); },
           Expect::Zero,
           {},
           [](TargetDB* db, const std::string& dir, Checks& c) {
               ExpectNest(db, 10000, true, c);
               TargetDBSite site{};
               static_cast<TargetDBProvenance*>(db)->GetSite(Deepest(db), 0, &site);
               c.That(site.file == Path(dir, "main.xml") && site.line == 2 && site.column == 6,
                      "the site of <x> is " + std::string(site.file ? site.file : "") + ":" +
                          std::to_string(site.line) + ":" + std::to_string(site.column));
           },
           {20, 256}};
    at.run = [](TargetDB* db, const std::string& dir, Checks&) {
        return OnThread(k512KiB,
                        [&] { return db->ParseFile(Path(dir, "main.xml").c_str(), true); });
    };
    rows.push_back(at);

    // One level more: the parse ends at the start tag of <x>, where <x>
    // would have had its site.
    rows.push_back({"NestingPastTheLimit",
                    [](const std::string& dir) { return Nest(Path(dir, "main.xml"), 10001); },
                    Expect::MinusOne,
                    {"\n\nFatal Error: in file {dir}/main.xml, line 2, char 6\nMessage: element "
                     "nested deeper than the limit of 10000 levels\n\n"},
                    [top](TargetDB* db, const std::string& dir, Checks& c) {
                        ExpectNest(db, 10000, false, c);
                        ExpectDepthRecord(Reports(db), Path(dir, "main.xml"), 2, 6, 10000, top, c);
                    },
                    {20, 256}});

    // A raised limit: its own depth loads, one more stops with its number.
    Row raised{"NestingAtAndPastARaisedLimit",
               [](const std::string& dir) {
                   Nest(Path(dir, "at.xml"), 15000);
                   return Nest(Path(dir, "past.xml"), 15001);
               },
               Expect::MinusOne,
               {"Message: element nested deeper than the limit of 15000 levels"},
               [top](TargetDB* db, const std::string& dir, Checks& c) {
                   ExpectNest(db, 15000, false, c);
                   ExpectDepthRecord(Reports(db), Path(dir, "past.xml"), 2, 6, 15000, top, c);
               },
               {20, 256}};
    raised.run = [](TargetDB* db, const std::string& dir, Checks& c) {
        auto* settings = static_cast<TargetDBSettings*>(db);
        settings->SetMaxDepth(15000);
        int first = db->ParseFile(Path(dir, "at.xml").c_str(), true);
        c.That(first == 0, "the file at the raised limit gave " + std::to_string(first));
        ExpectNest(db, 15000, true, c);
        db->Reset();
        c.That(settings->GetMaxDepth() == 10000,
               "Reset left the limit at " + std::to_string(settings->GetMaxDepth()));
        settings->SetMaxDepth(15000);
        return db->ParseFile(Path(dir, "past.xml").c_str(), true);
    };
    rows.push_back(raised);

    // Counted through included files: top.xml's include element is at level
    // 3, and so is m.xml's top element; m.xml's include element is at level
    // 5, and so is b.xml's top element, <b1>. With a limit of 20, <b16> is
    // the deepest element that loads.
    auto throughIncludes = [](int bLevels) {
        return [bLevels](const std::string& dir) {
            WriteFile(Path(dir, "top.xml"),
                      "<t1><t2><include href=\"m.xml\"/><after/></t2><after/></t1>\n");
            WriteFile(Path(dir, "m.xml"),
                      "<m1><m2>\n<include href=\"b.xml\"/><mafter/></m2></m1>\n");
            std::string b;
            for (int i = 1; i < bLevels; ++i)
                b += "<b" + std::to_string(i) + ">";
            b += "\n<b" + std::to_string(bLevels) + "/>";
            for (int i = bLevels - 1; i >= 1; --i)
                b += "</b" + std::to_string(i) + ">";
            WriteFile(Path(dir, "b.xml"), b + "\n");
            return Path(dir, "top.xml");
        };
    };
    auto limit20 = [](TargetDB* db, const std::string& dir, Checks&) {
        static_cast<TargetDBSettings*>(db)->SetMaxDepth(20);
        return db->ParseFile(Path(dir, "top.xml").c_str(), true);
    };
    Row throughAt{"NestingAtALoweredLimitThroughIncludes",
                  throughIncludes(16),
                  Expect::Zero,
                  {},
                  [](TargetDB* db, const std::string&, Checks& c) {
                      DBNode* deepest = Deepest(db);
                      c.That(std::string(deepest->GetTag()) == "b16" && Level(db, deepest) == 20,
                             std::string("the deepest node is <") + deepest->GetTag() +
                                 "> at level " + std::to_string(Level(db, deepest)));
                      c.That(!IsNull(db, Child(db, DocElement(db), "after")), "no <after/>");
                  },
                  {10, 256}};
    throughAt.run = limit20;
    rows.push_back(throughAt);
    Row throughPast{
        "NestingPastALoweredLimitThroughIncludes",
        throughIncludes(17),
        Expect::MinusOne,
        {"Fatal Error: in file {dir}/b.xml, line 2, char 7\nMessage: element nested deeper than "
         "the limit of 20 levels"},
        [](TargetDB* db, const std::string& dir, Checks& c) {
            DBNode* deepest = Deepest(db);
            c.That(std::string(deepest->GetTag()) == "b16" && Level(db, deepest) == 20,
                   std::string("the deepest node is <") + deepest->GetTag() + "> at level " +
                       std::to_string(Level(db, deepest)));
            // The whole load ends there, in every file that included b.xml.
            DBNode* t2 = DocElement(db)->GetFirstChild();
            c.That(IsNull(db, Child(db, DocElement(db), "after")) &&
                       IsNull(db, Child(db, t2, "after")),
                   "an <after/> of top.xml was loaded");
            c.That(db->FindNode(db->GetRoot(), "mafter", nullptr) == db->GetNullNode(),
                   "the <mafter/> of m.xml was loaded");
            Report include{};
            include.file = Path(dir, "m.xml");
            include.line = 2;
            include.column = 24;
            ExpectDepthRecord(Reports(db), Path(dir, "b.xml"), 2, 7, 20, include, c);
        },
        {10, 256}};
    throughPast.run = limit20;
    rows.push_back(throughPast);

    // The object table of the C interface sets the limit of its own object.
    Row table{"NestingLimitFromTheCTable",
              [](const std::string& dir) { return Nest(Path(dir, "main.xml"), 6); },
              Expect::MinusOne,
              {"Message: element nested deeper than the limit of 5 levels"},
              nullptr,
              {10, 256}};
    table.run = [](TargetDB*, const std::string& dir, Checks& c) {
        auto& lib = testsupport::Library::Get();
        const TargetDBCObjectApi* o = TargetDBGetObjectApi(lib.CreateParserC());
        TargetDBObject* object = o->Create();
        c.That(o->GetMaxDepth(object) == 10000,
               "default limit " + std::to_string(o->GetMaxDepth(object)));
        o->SetMaxDepth(object, 5);
        o->SetMaxDepth(object, 0); // keeps 5
        c.That(o->GetMaxDepth(object) == 5, "limit " + std::to_string(o->GetMaxDepth(object)));
        int status = o->ParseFile(object, Path(dir, "main.xml").c_str(), 1);
        std::vector<Report> reports;
        for (std::uint32_t i = 0; i < o->GetDiagnosticCount(object); ++i) {
            TargetDBDiagnostic d;
            if (o->GetDiagnostic(object, i, &d) == 0)
                reports.push_back(Copy(d));
        }
        ExpectDepthRecord(reports, Path(dir, "main.xml"), 2, 6, 5, Report{}, c);
        o->Release(object);
        lib.DestroyParserC();
        return status;
    };
    rows.push_back(table);

    // Includes on a small stack: the default include depth of 64 (a chain
    // of 65 files) loads, or an include is refused with a record where the
    // stack would not hold another nested parse (the sanitizers' frames
    // are larger); a chain of 2000 with the include depth raised to match
    // stops for the stack after a good many files, on a 512 KiB thread and
    // on the main thread alike, and never overruns it.
    Row chain64{"IncludeChainOfTheDefaultDepthOn512KiBThread",
                [](const std::string& dir) { return Chain(dir, "d", 65); },
                Expect::ZeroOrMinusOne,
                {},
                nullptr,
                {20, 256}};
    chain64.run = ChainLoadsOrStopsForTheStack(65, 0, k512KiB, kFilesOn512KiB);
    rows.push_back(chain64);
    Row chain2000{"IncludeChainOf2000On512KiBThread",
                  [](const std::string& dir) { return Chain(dir, "d", 2001); },
                  Expect::MinusOne,
                  {},
                  nullptr,
                  {20, 512}};
    chain2000.run = ChainLoadsOrStopsForTheStack(2001, 2000, k512KiB, kFilesOn512KiB);
    rows.push_back(chain2000);
    Row chainMain{"IncludeChainOf2000OnTheMainThread",
                  [](const std::string& dir) { return Chain(dir, "d", 2001); },
                  Expect::ZeroOrMinusOne,
                  {},
                  nullptr,
                  {60, 1536},
                  true};
    // The main thread's stack is what the process's limit says (8 MiB by
    // default): hundreds of files at least.
    chainMain.run = ChainLoadsOrStopsForTheStack(2001, 2000, 0, 500);
    rows.push_back(chainMain);
    return rows;
}

} // namespace hostile
