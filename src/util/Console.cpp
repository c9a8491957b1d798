/*
 * Prints the library's messages, sends them where the current thread's output is directed, and
 * records them on request. Most output ends in Emit, which picks the target and then calls Record;
 * EmitFormatted skips it where it can print directly. The reporting functions also store a record
 * in the caller's Diagnostics, apart from the recorded output. Two thread-local pointers hold the
 * state, the destination and the log, and the objects of namespace console change them in
 * constructors and put them back in destructors. These objects therefore have to end in the
 * reverse order of their creation, on the thread that made them.
 */
#include "util/Console.h"

#include <cstdarg>
#include <iostream>
#include <utility>

#include "util/Messages.h"

namespace console = targetdb::console;
namespace diag = targetdb::diag;
namespace messages = targetdb::messages;

namespace {

// What this thread printed while a recording was running. The log exists
// only while one runs; the pointer to it is in static thread storage, which
// needs no run-time allocation in a library opened with dlopen.
struct Log {
    // Shared by nested recordings; each one remembers the index at which its own part starts.
    std::vector<console::Piece> pieces;
    std::size_t recordings = 0;
    std::size_t keepers = 0; // KeptLog objects alive
};

void DropLogIfUnused();

thread_local Log* tlsLog __attribute__((tls_model("initial-exec"))) = nullptr;

// Where this thread's output goes; null: the console.
thread_local const console::Destination* tlsDestination
    __attribute__((tls_model("initial-exec"))) = nullptr;

// A log can exist with no recording running, when just a KeptLog holds it, so both conditions are
// needed.
bool Recording() {
    return tlsLog != nullptr && tlsLog->recordings != 0;
}

std::int32_t Where() {
    return tlsDestination != nullptr ? tlsDestination->where : TARGETDB_OUTPUT_CONSOLE;
}

void Record(bool toCout, std::int32_t severity, const char* text, std::size_t length) {
    if (!Recording())
        return;
    tlsLog->pieces.push_back(console::Piece{toCout, severity, std::string(text, length)});
}

// One message, `length` bytes at `text` (NUL-terminated), where this
// thread's output goes: standard output through std::cout (flushed) or
// through stdout, nowhere, or the caller's function.
void Emit(bool toCout, std::int32_t severity, const char* text, std::size_t length) {
    // A value other than the console's comes from a destination, so tlsDestination is not null in
    // the function case. That destination must have its function set.
    switch (Where()) {
    case TARGETDB_OUTPUT_NONE:
        break;
    case TARGETDB_OUTPUT_FUNCTION:
        tlsDestination->function(tlsDestination->context, severity, text, length);
        break;
    default:
        if (toCout)
            std::cout.write(text, static_cast<std::streamsize>(length)) << std::flush;
        else
            std::fwrite(text, 1, length, stdout);
        break;
    }
    // Recorded whatever the target, so output that went nowhere can still be taken and replayed.
    Record(toCout, severity, text, length);
}

void ToCout(std::int32_t severity, const std::string& text) {
    Emit(true, severity, text.c_str(), text.size());
}

// The enum's numbers are handed on unchanged as severity codes: Warning 0, Error 1, Fatal 2.
std::int32_t SeverityOf(diag::Severity severity) {
    return static_cast<std::int32_t>(severity);
}

// printf-style output of one message.
void EmitFormatted(std::int32_t severity, FILE* stream, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
void EmitFormatted(std::int32_t severity, FILE* stream, const char* format, va_list args) {
    const std::int32_t where = Where();
    // With no recording, the text is not needed in memory: it is either not formatted at all or
    // printed straight to the stream. A caller's function needs the finished text and goes on
    // below.
    if (!Recording()) {
        if (where == TARGETDB_OUTPUT_NONE)
            return;
        if (where == TARGETDB_OUTPUT_CONSOLE) {
            std::vfprintf(stream, format, args);
            return;
        }
    }
    // Formatted once into memory, then written and recorded.
    char small[512];
    // The first vsnprintf uses up `args`, so a second pass over a long message needs its own copy.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    // A message that cannot be formatted is dropped, neither printed nor recorded.
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string large;
    const char* text = small;
    // `n` leaves out the terminating NUL: 511 characters still fit in `small`, while 512 need a
    // buffer of 513 bytes.
    if (static_cast<std::size_t>(n) >= sizeof small) {
        large.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&large[0], large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    // Emit knows no stream but standard output, so any other one is written and recorded here.
    if (where == TARGETDB_OUTPUT_CONSOLE && stream != stdout) {
        std::fwrite(text, 1, static_cast<std::size_t>(n), stream);
        Record(false, severity, text, static_cast<std::size_t>(n));
        return;
    }
    Emit(false, severity, text, static_cast<std::size_t>(n));
}

void EmitFormatted(std::int32_t severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void EmitFormatted(std::int32_t severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(severity, stdout, format, args);
    va_end(args);
}

} // namespace

namespace Quorvel {

void ConsoleTrace(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(TARGETDB_SEVERITY_TRACE, stream, format, args);
    va_end(args);
}

namespace {

// Appends, so the records stay in the order of the calls.
void Keep(diag::Diagnostics& records, diag::Severity severity, diag::Kind kind, diag::Place place,
          std::string message, diag::Place include) {
    diag::Record record;
    record.severity = severity;
    record.kind = kind;
    record.place = std::move(place);
    record.message = std::move(message);
    record.include = std::move(include);
    records.records.push_back(std::move(record));
}

} // namespace

// `label`, `file` and `message` become std::string and must not be null. With null `records` the
// report is printed only.
void ConsoleParseReport(diag::Diagnostics* records, diag::Severity severity, const char* label,
                        const char* file, std::uint64_t line, std::uint64_t column,
                        const char* message, const diag::Place& includer, diag::Kind kind) {
    ToCout(SeverityOf(severity), messages::ParseReport(label, file, line, column, message));
    if (records != nullptr)
        Keep(*records, severity, kind,
             diag::Place{file, diag::Clamp(line), diag::Clamp(column)}, message, includer);
}

void ConsoleIncludeError(diag::Diagnostics& records, diag::Kind kind, const std::string& line,
                         const char* file, const diag::Place& element) {
    Emit(false, SeverityOf(diag::Severity::Error), line.c_str(), line.size());
    std::string text = line;
    // The printed line keeps its label and line end, the record does not: "Error: Recursive
    // include of file: a from b\n" is kept as "Recursive include of file: a from b".
    const std::string label = messages::kErrorLabel + std::string(" ");
    if (text.compare(0, label.size(), label) == 0)
        text.erase(0, label.size());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Line and column 0 mean that the record names the file as a whole; the position of the
    // include is in `element`.
    Keep(records, diag::Severity::Error, kind, diag::Place{file, 0, 0}, text, element);
}

// `verbose` governs the printing alone. `format` may take one string argument at most, the
// message.
void ConsoleException(diag::Diagnostics& records, bool verbose, const char* format,
                      const std::string& text, const diag::Place& place,
                      const diag::Place& includer) {
    if (verbose)
        EmitFormatted(SeverityOf(diag::Severity::Fatal), format, text.c_str());
    Keep(records, diag::Severity::Fatal, diag::Kind::Exception, place, text, includer);
}

void ConsoleInitializationError(const char* message) {
    ToCout(SeverityOf(diag::Severity::Fatal),
           std::string(messages::kInitializationError) + message + "\n");
}

} // namespace Quorvel

namespace targetdb {

namespace console {

// A parse run from a caller's function, while another parse prints, records
// nothing into the recordings of the other: its output log is its own.
Directed::Directed(const Destination& destination)
    : previous_(tlsDestination), previousLog_(tlsLog) {
    tlsDestination = &destination;
    // With no log set, the first recording made under this direction creates a new one, and the
    // outer log stays untouched.
    tlsLog = nullptr;
}

Directed::~Directed() {
    // Has to come before tlsLog is overwritten, or the log made under this direction would be lost
    // without being freed.
    DropLogIfUnused();
    tlsDestination = previous_;
    tlsLog = static_cast<Log*>(previousLog_);
}

// The recording takes the messages from here on.
Recording::Recording() {
    if (tlsLog == nullptr)
        tlsLog = new Log();
    ++tlsLog->recordings;
    // If three pieces are there already, this recording starts at index 3, and its Take() leaves
    // out the first three.
    start_ = tlsLog->pieces.size();
}

Recording::~Recording() {
    // Pieces go only when the last recording ends, since an outer one still needs what was printed
    // during an inner one.
    if (--tlsLog->recordings == 0)
        tlsLog->pieces.clear();
    DropLogIfUnused();
}

KeptLog::KeptLog() {
    if (tlsLog == nullptr)
        tlsLog = new Log();
    // Keeps the log allocated but does not count as a recording, so nothing is recorded on its
    // account.
    ++tlsLog->keepers;
}

KeptLog::~KeptLog() {
    --tlsLog->keepers;
    DropLogIfUnused();
}

// Copies the pieces and leaves the log as it is, so it can be called again and outer recordings
// lose nothing. Empty messages are left out.
std::vector<Piece> Recording::Take() const {
    std::vector<Piece> out;
    for (std::size_t i = start_; i < tlsLog->pieces.size(); ++i)
        if (!tlsLog->pieces[i].text.empty())
            out.push_back(tlsLog->pieces[i]);
    return out;
}

// Emit may add to the running log meanwhile; `pieces` is not disturbed, because Take() hands out
// copies.
void Replay(const std::vector<Piece>& pieces) {
    for (const Piece& p : pieces)
        Emit(p.toCout, p.severity, p.text.c_str(), p.text.size());
}

} // namespace console

} // namespace targetdb

namespace {

// Frees the log once neither a recording nor a KeptLog uses it. The pointer is reset so that the
// next constructor makes a new log.
void DropLogIfUnused() {
    if (tlsLog != nullptr && tlsLog->recordings == 0 && tlsLog->keepers == 0) {
        delete tlsLog;
        tlsLog = nullptr;
    }
}

} // namespace
