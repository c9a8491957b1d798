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
    std::vector<console::Piece> pieces;
    std::size_t recordings = 0;
    std::size_t keepers = 0; // KeptLog objects alive
};

void DropLogIfUnused();

thread_local Log* tlsLog __attribute__((tls_model("initial-exec"))) = nullptr;

void Record(bool toCout, const char* text, std::size_t length) {
    if (tlsLog == nullptr || tlsLog->recordings == 0)
        return;
    std::vector<console::Piece>& pieces = tlsLog->pieces;
    if (pieces.empty() || pieces.back().toCout != toCout)
        pieces.push_back(console::Piece{toCout, std::string()});
    pieces.back().text.append(text, length);
}

void ToCout(const std::string& text) {
    std::cout << text << std::flush;
    Record(true, text.data(), text.size());
}

} // namespace

namespace Quorvel {

void ConsoleTrace(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (tlsLog == nullptr || tlsLog->recordings == 0) {
        std::vfprintf(stream, format, args);
        va_end(args);
        return;
    }
    // Formatted once into memory, then written and recorded.
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string large;
    const char* text = small;
    if (static_cast<std::size_t>(n) >= sizeof small) {
        large.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&large[0], large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    std::fwrite(text, 1, static_cast<std::size_t>(n), stream);
    Record(false, text, static_cast<std::size_t>(n));
}

namespace {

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

void ConsoleParseReport(diag::Diagnostics* records, diag::Severity severity, const char* label,
                        const char* file, std::uint64_t line, std::uint64_t column,
                        const char* message, const diag::Place& includer, diag::Kind kind) {
    ToCout(messages::ParseReport(label, file, line, column, message));
    if (records != nullptr)
        Keep(*records, severity, kind,
             diag::Place{file, diag::Clamp(line), diag::Clamp(column)}, message, includer);
}

void ConsoleIncludeError(diag::Diagnostics& records, diag::Kind kind, const std::string& line,
                         const char* file, const diag::Place& element) {
    ConsoleTrace(stdout, "%s", line.c_str());
    std::string text = line;
    const std::string label = messages::kErrorLabel + std::string(" ");
    if (text.compare(0, label.size(), label) == 0)
        text.erase(0, label.size());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    Keep(records, diag::Severity::Error, kind, diag::Place{file, 0, 0}, text, element);
}

void ConsoleException(diag::Diagnostics& records, bool verbose, const char* format,
                      const std::string& text, const diag::Place& place,
                      const diag::Place& includer) {
    if (verbose)
        ConsoleTrace(stdout, format, text.c_str());
    Keep(records, diag::Severity::Fatal, diag::Kind::Exception, place, text, includer);
}

void ConsoleInitializationError(const char* message) {
    std::cout << messages::kInitializationError << message << "\n";
}

} // namespace Quorvel

namespace targetdb {

namespace console {

// The recording starts a piece of its own, so that it takes nothing that
// was printed before it.
Recording::Recording() {
    if (tlsLog == nullptr)
        tlsLog = new Log();
    ++tlsLog->recordings;
    tlsLog->pieces.push_back(Piece{false, std::string()});
    start_ = tlsLog->pieces.size() - 1;
}

Recording::~Recording() {
    if (--tlsLog->recordings == 0)
        tlsLog->pieces.clear();
    DropLogIfUnused();
}

KeptLog::KeptLog() {
    if (tlsLog == nullptr)
        tlsLog = new Log();
    ++tlsLog->keepers;
}

KeptLog::~KeptLog() {
    --tlsLog->keepers;
    DropLogIfUnused();
}

std::vector<Piece> Recording::Take() const {
    std::vector<Piece> out;
    for (std::size_t i = start_; i < tlsLog->pieces.size(); ++i)
        if (!tlsLog->pieces[i].text.empty())
            out.push_back(tlsLog->pieces[i]);
    return out;
}

void Replay(const std::vector<Piece>& pieces) {
    for (const Piece& p : pieces) {
        if (p.toCout) {
            ToCout(p.text);
        } else {
            std::fwrite(p.text.data(), 1, p.text.size(), stdout);
            Record(false, p.text.data(), p.text.size());
        }
    }
}

} // namespace console

} // namespace targetdb

namespace {

void DropLogIfUnused() {
    if (tlsLog != nullptr && tlsLog->recordings == 0 && tlsLog->keepers == 0) {
        delete tlsLog;
        tlsLog = nullptr;
    }
}

} // namespace
