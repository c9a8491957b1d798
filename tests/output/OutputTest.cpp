// Where a database object's printed lines go (the console, nowhere, or the
// caller's function) and the dump into the caller's memory, through the
// extension interface and through the table of independent objects of the
// built library, loaded as a caller loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBCApi.h"
#include "targetdb/TargetDBOutput.h"

namespace {

using testsupport::Library;

// What a line function was given, one entry per call.
struct Collected {
    // Entries stand in call order, each pairing the severity with a copy of the text, so they stay
    // readable after the line function has returned.
    std::vector<std::pair<std::int32_t, std::string>> texts;
    // Joins the texts in call order and drops the severities, which gives one string that can be
    // compared byte for byte with captured console output.
    std::string All() const {
        std::string all;
        for (const auto& t : texts)
            all += t.second;
        return all;
    }
};

// The context must point to a Collected. There is no lock here, so objects that print on different
// threads need a Collected of their own, as the Run entries of the thread test have.
void Collect(void* context, std::int32_t severity, const char* text, std::size_t length) {
    // An embedded NUL would make strlen come out shorter than the length, and a missing terminator
    // would make it run past the text.
    EXPECT_EQ(std::strlen(text), length) << "the text is NUL-terminated after its length";
    static_cast<Collected*>(context)->texts.emplace_back(severity, std::string(text, length));
}

// The severity a printed message must carry, told from its text.
std::int32_t SeverityOfText(const std::string& text) {
    // Searching backwards from position 0 can match nowhere but at the very start, so this is a
    // plain prefix test.
    auto starts = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    if (starts("\n\nWarning:"))
        return TARGETDB_SEVERITY_WARNING;
    // Errors come in two shapes: with a file position after two line breaks, and bare, as in
    // "Error: Unable to load included file: gone.xml".
    if (starts("\n\nError:") || starts("Error: "))
        return TARGETDB_SEVERITY_ERROR;
    // "Exception" is looked for anywhere in the text, so this test has to follow the prefix tests:
    // a warning or error that merely mentions the word keeps its own severity.
    if (starts("\n\nFatal Error:") || text.find("Exception") != std::string::npos)
        return TARGETDB_SEVERITY_FATAL;
    // Whatever has none of the marks above counts as trace, for example "Found element: board".
    return TARGETDB_SEVERITY_TRACE;
}

// One object, reached through the C++ interface or through the C table.
class Object {
public:
    // Tests delete objects through a pointer to this base, and the C route releases its handle and
    // its table in its destructor, so the destructor has to be virtual.
    virtual ~Object() = default;
    virtual std::int32_t SetOutput(std::int32_t where, TargetDBLineFunction f, void* context) = 0;
    virtual std::int32_t GetOutput() = 0;
    virtual void SetVerbose(bool on) = 0;
    virtual std::int32_t Parse(const std::string& file) = 0;
    virtual std::uint32_t DiagnosticCount() = 0;
    virtual void Reset() = 0;
    virtual DBNode* Root() = 0;
    virtual DBNode* Add(DBNode* parent, const char* tag, const char* id) = 0;
    virtual void Set(DBNode* node, const char* name, const char* value) = 0;
    // Returns the length of the whole dump without the terminator, however little of it fits into
    // `size` bytes.
    virtual std::size_t Dump(DBNode* node, std::int32_t indent, char* buffer,
                             std::size_t size) = 0;
    // Returns 0 when the dump was handed to the function, and -1 when the node or the function is
    // null.
    virtual std::int32_t DumpTo(DBNode* node, std::int32_t indent, TargetDBTextFunction f,
                                void* context) = 0;
};

// The downcast holds only if the parser the library hands out really implements TargetDBOutput;
// nothing checks this at run time. CppObject pairs the call with DestroyParserCPP.
TargetDBOutput* SharedCpp() {
    return static_cast<TargetDBOutput*>(Library::Get().CreateParserCPP());
}

class CppObject final : public Object {
public:
    // The shared parser serves just to create a database and is given back at once. Every later
    // call goes to the created database, so the tests also depend on it working after that
    // DestroyParserCPP.
    CppObject() {
        TargetDBOutput* shared = SharedCpp();
        db_.reset(static_cast<TargetDBOutput*>(shared->CreateDatabase()));
        Library::Get().DestroyParserCPP();
    }
    TargetDBOutput& db() { return *db_; }
    std::int32_t SetOutput(std::int32_t where, TargetDBLineFunction f, void* context) override {
        return db_->SetOutput(where, f, context);
    }
    std::int32_t GetOutput() override { return db_->GetOutput(); }
    void SetVerbose(bool on) override { db_->SetVerbose(on); }
    std::int32_t Parse(const std::string& file) override {
        return db_->ParseFile(file.c_str(), true);
    }
    std::uint32_t DiagnosticCount() override { return db_->GetDiagnosticCount(); }
    void Reset() override { db_->Reset(); }
    DBNode* Root() override { return db_->GetRoot(); }
    DBNode* Add(DBNode* parent, const char* tag, const char* id) override {
        return db_->AddNode(parent, tag, id);
    }
    void Set(DBNode* node, const char* name, const char* value) override {
        db_->SetAttribute(node, name, value);
    }
    std::size_t Dump(DBNode* node, std::int32_t indent, char* buffer, std::size_t size) override {
        return db_->DumpNode(node, indent, buffer, size);
    }
    std::int32_t DumpTo(DBNode* node, std::int32_t indent, TargetDBTextFunction f,
                        void* context) override {
        return db_->DumpNodeTo(node, indent, f, context);
    }

private:
    std::unique_ptr<TargetDBOutput> db_;
};

// Holds a function table while it lives, so that its node entries work.
class CObject final : public Object {
public:
    // The initialisers run in the order the fields are declared, so api_ is set before it is
    // passed on to get the object table. Moving o_ above api_ in the class would read an
    // uninitialised pointer.
    CObject() : api_(Library::Get().CreateParserC()), o_(TargetDBGetObjectApi(api_)) {
        handle_ = o_->Create();
    }
    // The handle goes first, since Release is called through the table obtained from api_, and
    // DestroyParserC gives that up.
    ~CObject() override {
        o_->Release(handle_);
        Library::Get().DestroyParserC();
    }
    const TargetDBCObjectApi* table() const { return o_; }
    TargetDBObject* handle() const { return handle_; }
    std::int32_t SetOutput(std::int32_t where, TargetDBLineFunction f, void* context) override {
        return o_->SetOutput(handle_, where, f, context);
    }
    std::int32_t GetOutput() override { return o_->GetOutput(handle_); }
    void SetVerbose(bool on) override { o_->SetVerbose(handle_, on ? 1 : 0); }
    std::int32_t Parse(const std::string& file) override {
        return o_->ParseFile(handle_, file.c_str(), 1);
    }
    std::uint32_t DiagnosticCount() override { return o_->GetDiagnosticCount(handle_); }
    void Reset() override { o_->Reset(handle_); }
    // Node handles of the C table convert to DBNode pointers without a cast, so the tests can call
    // Print, GetFirstChild and GetParent on nodes from either route.
    DBNode* Root() override { return o_->GetRoot(handle_); }
    DBNode* Add(DBNode* parent, const char* tag, const char* id) override {
        return o_->AddNode(handle_, parent, tag, id);
    }
    void Set(DBNode* node, const char* name, const char* value) override {
        o_->SetAttribute(handle_, node, name, value);
    }
    // Unlike AddNode and SetAttribute, the dump entries take no object handle; the node alone says
    // what is dumped.
    std::size_t Dump(DBNode* node, std::int32_t indent, char* buffer, std::size_t size) override {
        return o_->NodeDump(node, indent, buffer, size);
    }
    std::int32_t DumpTo(DBNode* node, std::int32_t indent, TargetDBTextFunction f,
                        void* context) override {
        return o_->NodeDumpTo(node, indent, f, context);
    }

private:
    // Keep this field above o_, whose initialiser reads it.
    TargetDBCApi* api_;
    const TargetDBCObjectApi* o_;
    TargetDBObject* handle_;
};

enum class Route { Cpp, C };

std::unique_ptr<Object> Make(Route route) {
    if (route == Route::Cpp)
        return std::make_unique<CppObject>();
    return std::make_unique<CObject>();
}

const char* Name(Route route) {
    return route == Route::Cpp ? "cpp" : "c";
}

// A database that makes a parse print every kind of line: progress lines
// (elements with and without "id"), a parser warning in the top file and in
// a file instanced twice (the second instance reuses the first's result),
// a failed include, and a fatal error in an included file.
class Fixture {
public:
    Fixture() {
        // Names a schema file that is not written here. top.xml and part.xml carry these
        // attributes and broken.xml does not, which fits the three warnings expected below: one
        // for top.xml and one for each of the two instances of part.xml.
        const char* schema = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:noNamespaceSchemaLocation=\"nosuch.xsd\"";
        // gone.xml is never written, so its include fails to load. <cpu/> is the element without
        // an "id"; the board and both instances have one.
        testsupport::WriteFile(dir_ / "top.xml",
                               std::string("<board id=\"b\" ") + schema +
                                   ">\n"
                                   "  <instance href=\"part.xml\" id=\"p1\"/>\n"
                                   "  <instance href=\"part.xml\" id=\"p2\"/>\n"
                                   "  <include href=\"gone.xml\"/>\n"
                                   "  <include href=\"broken.xml\"/>\n"
                                   "  <cpu/>\n"
                                   "</board>\n");
        testsupport::WriteFile(dir_ / "part.xml",
                               std::string("<part ") + schema + "><reg id=\"r\"/></part>\n");
        // Neither <x> nor <chip> is closed, so the file is not well-formed XML and parsing it ends
        // in a fatal error.
        testsupport::WriteFile(dir_ / "broken.xml", "<chip id=\"c\"><x>\n");
    }
    std::string Top() const { return dir_ / "top.xml"; }
    std::string Part() const { return dir_ / "part.xml"; }

private:
    testsupport::TempDir dir_;
};

// What a verbose parse of `file` prints on the console, with the status and
// the number of records, from an object left at the default destination.
struct Reference {
    std::int32_t status;
    std::uint32_t records;
    std::string console;
};

// Uses a fresh C++ object whatever route is under test, so the C rows are also checked against
// what the C++ interface prints. The capture starts after the set-up and ends before the records
// are counted, so it holds the parse's lines alone.
Reference ConsoleReference(const std::string& file) {
    CppObject object;
    object.SetVerbose(true);
    Reference r;
    testsupport::StdoutCapture capture;
    r.status = object.Parse(file);
    r.console = capture.Finish();
    r.records = object.DiagnosticCount();
    return r;
}

struct DestinationRow {
    Route route;
    std::int32_t destination;
};

std::string RowName(const ::testing::TestParamInfo<DestinationRow>& info) {
    // Indexed by the destination's value, so the constants for console, none and function must be
    // 0, 1 and 2 in that order. The C route with the function destination gives the name
    // "c_function".
    const char* where[] = {"console", "none", "function"};
    return std::string(Name(info.param.route)) + "_" + where[info.param.destination];
}

class Destinations : public ::testing::TestWithParam<DestinationRow> {};

TEST_P(Destinations, LinesGoWhereTheObjectSaysAndTheRecordsStay) {
    const DestinationRow row = GetParam();
    Fixture fixture;
    const Reference reference = ConsoleReference(fixture.Top());
    // The two assertions on the reference guard the fixture itself: if it stopped producing one of
    // these lines, the comparisons below could still pass while covering less.
    ASSERT_EQ(-1, reference.status) << "the failed includes";
    for (const char* part : {"Found element: board", "Warning: in file", "Fatal Error: in file",
                             "Error: Unable to load included file: gone.xml"})
        ASSERT_NE(std::string::npos, reference.console.find(part))
            << part << " in\n"
            << reference.console;

    std::unique_ptr<Object> object = Make(row.route);
    Collected collected;
    // Collect and its context are passed for the console and none destinations too, so the test
    // can show that the function stays uncalled there.
    ASSERT_EQ(0, object->SetOutput(row.destination, Collect, &collected));
    EXPECT_EQ(row.destination, object->GetOutput());
    object->SetVerbose(true);
    // Twice: the setting stays for the next parse.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Without this the second round would be compared with the lines of both rounds.
        collected.texts.clear();
        testsupport::StdoutCapture capture;
        std::int32_t status = object->Parse(fixture.Top());
        // Finishing the capture before the first expectation keeps the test framework's own
        // failure messages out of the captured text.
        const std::string console = capture.Finish();
        EXPECT_EQ(reference.status, status);
        EXPECT_EQ(reference.records, object->DiagnosticCount())
            << "the records are kept wherever the lines go";
        switch (row.destination) {
        case TARGETDB_OUTPUT_CONSOLE:
            EXPECT_EQ(reference.console, console);
            EXPECT_TRUE(collected.texts.empty());
            break;
        case TARGETDB_OUTPUT_NONE:
            EXPECT_EQ("", console);
            EXPECT_TRUE(collected.texts.empty());
            break;
        default:
            EXPECT_EQ("", console);
            EXPECT_EQ(reference.console, collected.All()) << "byte for byte";
            // This declaration sits under the last label of the switch. A case added after it
            // would jump over the initialisation, which does not compile unless this branch gets
            // its own braces.
            std::size_t warnings = 0;
            for (const auto& [severity, text] : collected.texts) {
                EXPECT_EQ(SeverityOfText(text), severity) << "[" << text << "]";
                // The comparison adds 1 for a warning and 0 for anything else.
                warnings += severity == TARGETDB_SEVERITY_WARNING;
            }
            EXPECT_EQ(3u, warnings) << "the top file's, and one for each instance of part.xml";
            break;
        }
        // Reset puts the destination back to the console, so the next round needs the destination
        // set again, along with the verbose flag.
        object->Reset();
        object->SetVerbose(true);
        ASSERT_EQ(0, object->SetOutput(row.destination, Collect, &collected));
    }
}

// Two routes times three destinations give six rows, so both interfaces go through the same
// checks.
std::vector<DestinationRow> AllDestinationRows() {
    std::vector<DestinationRow> rows;
    for (Route route : {Route::Cpp, Route::C})
        for (std::int32_t where :
             {TARGETDB_OUTPUT_CONSOLE, TARGETDB_OUTPUT_NONE, TARGETDB_OUTPUT_FUNCTION})
            rows.push_back({route, where});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Output, Destinations, ::testing::ValuesIn(AllDestinationRows()),
                         RowName);

// The setting itself: what is refused, and what brings back the console.
class Setting : public ::testing::TestWithParam<Route> {};

TEST_P(Setting, RefusesWhatItCannotUseAndResetRestoresTheConsole) {
    std::unique_ptr<Object> object = Make(GetParam());
    Collected collected;
    EXPECT_EQ(TARGETDB_OUTPUT_CONSOLE, object->GetOutput()) << "the default";
    // Starts from none rather than from the default, so that a refused call which fell back to the
    // console would be told apart from one that left the setting alone.
    ASSERT_EQ(0, object->SetOutput(TARGETDB_OUTPUT_NONE, nullptr, nullptr));
    struct {
        std::int32_t where;
        TargetDBLineFunction function;
    } refused[] = {{TARGETDB_OUTPUT_FUNCTION, nullptr}, {3, Collect}, {-1, Collect}};
    // Covers the function destination without a function, and a value just above and just below
    // the valid range; the last two pass a usable function, so the destination alone is the reason
    // for the refusal.
    for (const auto& r : refused) {
        EXPECT_EQ(-1, object->SetOutput(r.where, r.function, &collected)) << r.where;
        EXPECT_EQ(TARGETDB_OUTPUT_NONE, object->GetOutput()) << "unchanged";
    }
    ASSERT_EQ(0, object->SetOutput(TARGETDB_OUTPUT_FUNCTION, Collect, &collected));
    EXPECT_EQ(TARGETDB_OUTPUT_FUNCTION, object->GetOutput());
    object->Reset();
    EXPECT_EQ(TARGETDB_OUTPUT_CONSOLE, object->GetOutput());

    // After the reset the lines are on the console again, not in the function.
    Fixture fixture;
    // The progress lines depend on the verbose flag, and it is set after the Reset so that the
    // reset cannot undo it.
    object->SetVerbose(true);
    const std::string console = testsupport::Captured([&] { object->Parse(fixture.Part()); });
    EXPECT_NE("", console);
    EXPECT_TRUE(collected.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Output, Setting, ::testing::Values(Route::Cpp, Route::C),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(Name(info.param));
                         });

TEST(OutputSetting, CloseRestoresTheConsole) {
    CppObject object;
    ASSERT_EQ(0, object.SetOutput(TARGETDB_OUTPUT_NONE, nullptr, nullptr));
    // Close is reached through db() because the common Object interface does not offer it.
    object.db().Close();
    EXPECT_EQ(TARGETDB_OUTPUT_CONSOLE, object.GetOutput());
}

TEST(OutputSetting, TheCTableChecksItsHandleAndANullOneIsTheFunctionTablesObject) {
    TargetDBCApi* api = Library::Get().CreateParserC();
    const TargetDBCObjectApi* o = TargetDBGetObjectApi(api);
    // The table states its own size. Offset plus size of NodeDumpTo is where that entry ends: at
    // offset 200 with 8-byte pointers the table must be at least 208 bytes long. The assertion
    // stops the test before it relies on a table that is too short.
    ASSERT_GE(o->size, offsetof(TargetDBCObjectApi, NodeDumpTo) + sizeof o->NodeDumpTo);
    TargetDBObject* released = o->Create();
    o->Release(released);
    // The handle is used after its release on purpose: the table has to recognise it as no longer
    // valid and answer -1.
    EXPECT_EQ(-1, o->SetOutput(released, TARGETDB_OUTPUT_NONE, nullptr, nullptr));
    EXPECT_EQ(-1, o->GetOutput(released));

    // The function table's object prints where the null handle set it.
    Fixture fixture;
    Collected collected;
    // The null handle stands for the object behind the plain function table, so the destination
    // set here applies to api->ParseFile below, and api->Reset undoes it.
    ASSERT_EQ(0, o->SetOutput(nullptr, TARGETDB_OUTPUT_FUNCTION, Collect, &collected));
    EXPECT_EQ(TARGETDB_OUTPUT_FUNCTION, o->GetOutput(nullptr));
    api->SetVerbose(1);
    const std::string console =
        testsupport::Captured([&] { api->ParseFile(fixture.Top().c_str(), 1); });
    EXPECT_EQ("", console);
    EXPECT_NE(std::string::npos, collected.All().find("Found element: board"));
    api->Reset();
    EXPECT_EQ(TARGETDB_OUTPUT_CONSOLE, o->GetOutput(nullptr));
    Library::Get().DestroyParserC();
}

// A caller's function may run a parse of another object: each prints where
// its own setting says, and the outer parse's output is whole afterwards,
// also when the other parse runs while an included file's output is kept for
// the file's second instance.
TEST(OutputSetting, AParseInsideTheFunctionPrintsWhereItsOwnObjectSays) {
    Fixture fixture;
    // Both references are taken up front from separate objects, so neither is touched by the
    // nesting under test.
    const Reference outerReference = ConsoleReference(fixture.Top());
    const Reference innerReference = ConsoleReference(fixture.Part());

    // Declared before the two objects and so destroyed after them; the context pointers they were
    // given stay valid for their whole lives.
    struct Context {
        Collected outer;
        Collected inner;
        CppObject* other;
        // The outer parse reports the part element again for the second instance; this flag keeps
        // the inner parse to the first report.
        bool ran = false;
        std::string part;
    } context;
    CppObject outer;
    CppObject other;
    context.other = &other;
    context.part = fixture.Part();
    // A lambda can become a plain function pointer only if it captures nothing, so all its state
    // comes in through the context.
    auto nesting = [](void* c, std::int32_t severity, const char* text, std::size_t length) {
        auto* ctx = static_cast<Context*>(c);
        ctx->outer.texts.emplace_back(severity, std::string(text, length));
        // The part element is the root of the included part.xml, so the inner parse starts while
        // the outer one is in the middle of that file.
        if (!ctx->ran && std::string(text, length).find("Found element: part") != std::string::npos) {
            ctx->ran = true;
            ctx->other->Parse(ctx->part);
        }
    };
    outer.SetVerbose(true);
    other.SetVerbose(true);
    ASSERT_EQ(0, outer.SetOutput(TARGETDB_OUTPUT_FUNCTION, nesting, &context));
    ASSERT_EQ(0, other.SetOutput(TARGETDB_OUTPUT_FUNCTION, Collect, &context.inner));
    const std::string console = testsupport::Captured([&] { outer.Parse(fixture.Top()); });
    EXPECT_EQ("", console);
    EXPECT_TRUE(context.ran);
    EXPECT_EQ(outerReference.console, context.outer.All());
    EXPECT_EQ(innerReference.console, context.inner.All());
}

// Independent objects on threads at once, each with its own destination:
// the console thread's lines alone reach standard output, whole, and every
// function gets exactly its own object's lines.
TEST(OutputThreads, EachObjectPrintsWhereItsOwnSettingSays) {
    Fixture fixture;
    const Reference reference = ConsoleReference(fixture.Top());
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    struct Run {
        Route route;
        std::int32_t where;
        Collected collected;
        std::vector<std::string> seen; // what the function got, round by round
        std::vector<std::uint32_t> records;
    };
    // Sized once and not grown afterwards: the objects hold pointers to the collected member of
    // these entries, and a reallocation would leave them dangling.
    std::vector<Run> runs(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        // Run 0 is C++ on the console, run 1 is C with no output, and runs 2 to 5 alternate
        // between C++ and C with the function.
        runs[i].route = i % 2 == 0 ? Route::Cpp : Route::C;
        runs[i].where = i == 0 ? TARGETDB_OUTPUT_CONSOLE
                        : i == 1 ? TARGETDB_OUTPUT_NONE
                                 : TARGETDB_OUTPUT_FUNCTION;
    }
    std::vector<std::unique_ptr<Object>> objects;
    for (Run& run : runs) {
        objects.push_back(Make(run.route));
        objects.back()->SetVerbose(true);
        ASSERT_EQ(0, objects.back()->SetOutput(run.where, Collect, &run.collected));
    }
    // Standard output belongs to the whole process, so one capture spans all threads: it starts
    // before the first thread and finishes after the last join.
    testsupport::StdoutCapture capture;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Thread i touches just runs[i] and objects[i], and the vectors themselves do not
            // change while the threads run, so the test needs no lock of its own.
            for (int round = 0; round < kRounds; ++round) {
                runs[i].collected.texts.clear();
                objects[i]->Parse(fixture.Top());
                runs[i].seen.push_back(runs[i].collected.All());
                runs[i].records.push_back(objects[i]->DiagnosticCount());
                // Reset drops the destination, so each round sets it again before the next parse;
                // otherwise the lines of the other runs would turn up on the console.
                objects[i]->Reset();
                objects[i]->SetVerbose(true);
                objects[i]->SetOutput(runs[i].where, Collect, &runs[i].collected);
            }
        });
    for (std::thread& t : threads)
        t.join();
    const std::string console = capture.Finish();

    // Run 0 is the one run on the console, so the capture must be fifteen copies of the reference
    // in a row. A stray line from another object, or a lost one, breaks the equality.
    std::string expectedConsole;
    for (int round = 0; round < kRounds; ++round)
        expectedConsole += reference.console;
    EXPECT_EQ(expectedConsole, console);
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        // Asserted before the loop, since seen[round] is read without a bounds check.
        ASSERT_EQ(static_cast<std::size_t>(kRounds), runs[i].seen.size());
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(runs[i].where == TARGETDB_OUTPUT_FUNCTION ? reference.console : "",
                      runs[i].seen[round]);
            EXPECT_EQ(reference.records, runs[i].records[round]);
        }
    }
}

// The dump into the caller's memory is what Print writes to a stream.
void Append(void* context, const char* text, std::size_t length) {
    // The context must point to a vector of strings. Each call adds one entry, so the number of
    // stretches and where they end can be checked as well as the joined text.
    EXPECT_EQ(std::strlen(text), length);
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
}

class Dump : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        object = Make(GetParam());
        ASSERT_EQ(0, object->Parse(std::string(TARGETDB_TEST_DATA) + "/edit/example.xml"));
        DBNode* board = object->Root()->GetFirstChild();
        // An added node with an attribute that holds & and angle brackets puts edited content and
        // special characters into the dump, beyond what the parsed file has.
        DBNode* dma = object->Add(board, "dma", "d0");
        object->Set(dma, "channels", "8 & <more>");
        // Printed at indent 3, so the tests that compare with `printed` must dump the root at
        // indent 3 too.
        printed = testsupport::Printed([&](FILE* f) { object->Root()->Print(f, 3); });
        ASSERT_NE(std::string::npos, printed.find("Tag: dma <modified>")) << printed;
    }
    std::unique_ptr<Object> object;
    std::string printed;
};

TEST_P(Dump, IntoABufferWholeOrCut) {
    const std::size_t length = printed.size();
    // With a null buffer and size 0 the call just measures; a caller can then allocate the length
    // plus one byte for the terminator.
    EXPECT_EQ(length, object->Dump(object->Root(), 3, nullptr, 0)) << "the length alone";
    struct Row {
        const char* name;
        std::size_t size;
    } rows[] = {{"room to spare", length + 10},
                {"exact", length + 1},
                {"one short", length},
                {"half", length / 2},
                {"terminator only", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One byte more than the call is told about, filled with a marker that shows any write
        // past `size`.
        std::vector<char> buffer(row.size + 1, '#');
        EXPECT_EQ(length, object->Dump(object->Root(), 3, buffer.data(), row.size));
        // One byte of `size` goes to the terminator. For a length of 100 the rows have sizes 110,
        // 101, 100, 50 and 1 and keep 100, 100, 99, 49 and 0 characters. The subtraction needs a
        // size of at least 1; size 0 is checked separately below.
        std::size_t kept = std::min(length, row.size - 1);
        // The string is read up to its terminator, so the comparison also shows that a cut dump is
        // terminated right after the kept characters.
        EXPECT_EQ(printed.substr(0, kept), std::string(buffer.data()));
        EXPECT_EQ('#', buffer[row.size]) << "nothing written past `size`";
    }
    char zero = '#';
    EXPECT_EQ(length, object->Dump(object->Root(), 3, &zero, 0));
    EXPECT_EQ('#', zero) << "size 0 writes nothing";
}

TEST_P(Dump, ToAFunctionInStretchesThatEndAtLineEnds) {
    // Enough lines for several stretches.
    DBNode* board = object->Root()->GetFirstChild();
    for (int i = 0; i < 4000; ++i) {
        std::string id = "n" + std::to_string(i);
        object->Set(object->Add(board, "node", id.c_str()), "value", "some text to make it long");
    }
    // Printed afresh because the nodes added above are not in the text kept by SetUp, which also
    // used another indent.
    const std::string whole = testsupport::Printed([&](FILE* f) { object->Root()->Print(f, 0); });
    std::vector<std::string> stretches;
    ASSERT_EQ(0, object->DumpTo(object->Root(), 0, Append, &stretches));
    EXPECT_GT(stretches.size(), 1u);
    std::string joined;
    for (const std::string& s : stretches) {
        EXPECT_EQ('\n', s.back());
        joined += s;
    }
    EXPECT_EQ(whole, joined);
    // A null function is refused with -1 even though the node is valid.
    EXPECT_EQ(-1, object->DumpTo(object->Root(), 0, nullptr, nullptr));
}

TEST_P(Dump, ASubtreeTheNullNodeAndNoNode) {
    DBNode* board = object->Root()->GetFirstChild();
    const std::string boardPrinted = testsupport::Printed([&](FILE* f) { board->Print(f, 0); });
    std::vector<char> buffer(boardPrinted.size() + 1);
    EXPECT_EQ(boardPrinted.size(), object->Dump(board, 0, buffer.data(), buffer.size()));
    EXPECT_EQ(boardPrinted, buffer.data());

    // The root's parent is the null node, a real object that can be dumped, unlike the null
    // pointer tried further down.
    DBNode* null = object->Root()->GetParent();
    char small[64];
    object->Dump(null, 0, small, sizeof small);
    EXPECT_STREQ("Tag: NULL_NODE\n", small);

    // Refilled so that the empty string expected next can come only from a terminator written by
    // the call itself, not from the previous dump.
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(0u, object->Dump(nullptr, 0, small, sizeof small));
    EXPECT_STREQ("", small);
    std::vector<std::string> stretches;
    EXPECT_EQ(-1, object->DumpTo(nullptr, 0, Append, &stretches));
    EXPECT_TRUE(stretches.empty());
}

INSTANTIATE_TEST_SUITE_P(Output, Dump, ::testing::Values(Route::Cpp, Route::C),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(Name(info.param));
                         });

// The C table's node entries check the handle: an attribute is no node.
TEST(DumpHandles, AnAttributeHandleDumpsNothing) {
    CObject object;
    ASSERT_EQ(0, object.Parse(std::string(TARGETDB_TEST_DATA) + "/edit/example.xml"));
    DBAttribute* attribute = object.Root()->GetFirstChild()->GetFirstAttribute();
    // Imitates a C caller who passes the wrong kind of handle. The pointer is handed to the table
    // alone and never used as a node here.
    auto* asNode = reinterpret_cast<DBNode*>(attribute);
    char buffer[16];
    // The marker fill makes the empty string below proof that the refused dump still wrote a
    // terminator.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(0u, object.table()->NodeDump(asNode, 0, buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
    std::vector<std::string> stretches;
    EXPECT_EQ(-1, object.table()->NodeDumpTo(asNode, 0, Append, &stretches));
    EXPECT_TRUE(stretches.empty());
}

} // namespace
