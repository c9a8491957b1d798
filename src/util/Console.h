// The one way out for every line the library prints on standard output.
// Trace lines and include messages are written with printf-style
// formatting; parser reports and the initialisation error go through the
// iostream standard output stream, flushed, so that both reach standard
// output in the order they are produced. The texts are in util/Messages.h.
#ifndef TARGETDB_UTIL_CONSOLE_H
#define TARGETDB_UTIL_CONSOLE_H

#include <cstdint>
#include <cstdio>

namespace Quorvel {

// printf-style output to `stream`, always given stdout.
void ConsoleTrace(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A parser warning or error (messages::ParseReport) on std::cout.
void ConsoleParseReport(const char* label, const char* file, std::uint64_t line,
                        std::uint64_t column, const char* message);

// Xerces-C++ could not be initialised, with the exception's message, on
// std::cout.
void ConsoleInitializationError(const char* message);

} // namespace Quorvel

#endif
