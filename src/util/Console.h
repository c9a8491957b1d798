// The one way out for every line the library prints on standard output.
// Trace lines and include messages are written with printf-style
// formatting; parser reports and the initialisation error go through the
// iostream standard output stream, flushed, so that both reach standard
// output in the order they are produced. The texts are in util/Messages.h.
//
// Where the lines go is the setting of the object whose parse prints them:
// the outer parse directs this thread's output (console::Directed) for its
// whole length, nested parses of included files included. Without a
// direction, and with the console one, they go to standard output as above;
// they can also go nowhere, or to a caller's function, one message per call
// with its severity.
//
// What is printed can also be recorded while it is printed, and printed
// again later message by message, each through the stream it first took.
// What a parse reports (parser reports, failed includes, the exceptions that
// end a parse) is also kept, as it is printed, in the outer parse's records.
#ifndef TARGETDB_UTIL_CONSOLE_H
#define TARGETDB_UTIL_CONSOLE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "targetdb/TargetDBLines.h"
#include "util/Diagnostics.h"

namespace Quorvel {

// printf-style output of a progress line to `stream`, always given stdout.
void ConsoleTrace(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A parser warning or error (messages::ParseReport) on std::cout, kept in
// `records` (when not null) as a record of `kind` with `includer`, the
// include element that led to the file being parsed. The library's own
// reports in the parser's layout (a skipped external entity, the depth
// limit) give their own kind.
void ConsoleParseReport(targetdb::diag::Diagnostics* records, targetdb::diag::Severity severity,
                        const char* label, const char* file, std::uint64_t line,
                        std::uint64_t column, const char* message,
                        const targetdb::diag::Place& includer,
                        targetdb::diag::Kind kind = targetdb::diag::Kind::Parser);

// A failed include: `line`, one of the include messages of util/Messages.h
// filled in, on standard output, kept without its "Error: " and line end,
// naming `file` (the file the href names) and `element` (the include
// element).
void ConsoleIncludeError(targetdb::diag::Diagnostics& records, targetdb::diag::Kind kind,
                         const std::string& line, const char* file,
                         const targetdb::diag::Place& element);

// An exception that ended the parse of a file: `format` with its message
// `text` on standard output while tracing, kept whatever the verbose setting.
void ConsoleException(targetdb::diag::Diagnostics& records, bool verbose, const char* format,
                      const std::string& text, const targetdb::diag::Place& place,
                      const targetdb::diag::Place& includer);

// Xerces-C++ could not be initialised, with the exception's message, on
// std::cout (or where this thread's output is directed).
void ConsoleInitializationError(const char* message);

} // namespace Quorvel

namespace targetdb {

namespace console {

// Where one object's lines go (TARGETDB_OUTPUT_...).
struct Destination {
    std::int32_t where = TARGETDB_OUTPUT_CONSOLE;
    TargetDBLineFunction function = nullptr;
    void* context = nullptr;
};

// Sends what this thread prints to `destination` while it lives, with
// recordings of its own; the direction and the recordings before it come
// back at its end. `destination` must outlive it.
class Directed {
public:
    explicit Directed(const Destination& destination);
    ~Directed();
    Directed(const Directed&) = delete;
    Directed& operator=(const Directed&) = delete;

private:
    const Destination* previous_;
    void* previousLog_;
};

// One recorded message.
struct Piece {
    bool toCout; // through std::cout, else through stdout
    std::int32_t severity; // TARGETDB_SEVERITY_...
    std::string text;
};

// Records what this thread prints between construction and Take(), while
// still printing it. Recordings nest: an inner one's output is part of every
// outer one's.
class Recording {
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    // What was printed since construction.
    std::vector<Piece> Take() const;

private:
    std::size_t start_;
};

// Keeps this thread's output log between recordings while it lives, so that
// recordings one after another need not make it afresh.
class KeptLog {
public:
    KeptLog();
    ~KeptLog();
    KeptLog(const KeptLog&) = delete;
    KeptLog& operator=(const KeptLog&) = delete;
};

// Prints recorded output again, each message through its own stream or
// where this thread's output is directed now (and into any recording that is
// running).
void Replay(const std::vector<Piece>& pieces);

} // namespace console

} // namespace targetdb

#endif
