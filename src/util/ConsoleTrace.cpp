/*
 * Formats straight onto the given stream and keeps no copy of the text.
 */
#include "util/ConsoleTrace.h"

#include <cstdarg>

namespace Quorvel {

void ConsoleTrace(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

} // namespace Quorvel
