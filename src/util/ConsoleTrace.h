// The one formatting function through which trace lines reach standard output.
#ifndef TARGETDB_UTIL_CONSOLETRACE_H
#define TARGETDB_UTIL_CONSOLETRACE_H

#include <cstdio>

namespace Quorvel {

// printf-style output to `stream`; every trace line of the library goes
// through here, always with stdout.
void ConsoleTrace(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Quorvel

#endif
