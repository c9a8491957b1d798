#include "util/Console.h"

#include <cstdarg>
#include <iostream>

#include "util/Messages.h"

namespace Quorvel {

void ConsoleTrace(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

void ConsoleParseReport(const char* label, const char* file, std::uint64_t line,
                        std::uint64_t column, const char* message) {
    std::cout << messages::ParseReport(label, file, line, column, message) << std::flush;
}

void ConsoleInitializationError(const char* message) {
    std::cout << messages::kInitializationError << message << "\n";
}

} // namespace Quorvel
