// The text of every line the library prints, written once. The library
// prints them through util/Console.h; the tool and the tests build or read
// them from here. Formats are printf formats.
#ifndef TARGETDB_UTIL_MESSAGES_H
#define TARGETDB_UTIL_MESSAGES_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace targetdb {

namespace messages {

// Trace lines, printed while the verbose setting is on.
//
// An opening element: kFoundElement with its name, then kWithId with its
// "id", or kWithoutId (no line end: the next line continues it).
inline constexpr char kFoundElement[] = "  Found element: %s\n";
inline constexpr char kWithId[] = " with id = %s\n";
inline constexpr char kWithoutId[] = " ";
// A closing element, then the tag of the node that is current again.
inline constexpr char kFinishing[] = "      Finishing: %s\n";
inline constexpr char kSetParent[] = "     Set parent: %s\n";
// An include or instance element: its href before its file is loaded, its
// name at its closing tag.
inline constexpr char kStartingInclude[] = "  Starting new parser to include: %s\n";
inline constexpr char kEndingInclude[] = "  Ending parser for: %s\n";
// An exception that ended a parse, with its message.
inline constexpr char kXmlException[] = "XMLException message is: %s\n";
inline constexpr char kSaxParseException[] = "SAXParseException message is: %s\n";
inline constexpr char kSaxException[] = "SAXException message is: %s\n";
inline constexpr char kUnexpectedException[] = "Unexpected Exception \n";
// The message of the exception that ends a parse whose first element the
// root filter rejects.
inline constexpr char kSkipFirstNode[] = "Skip_First_Node";

// Lines printed whatever the verbose setting.
//
// An include that is not loaded: its href (kNoHref when it has none), then
// the full name of the including file; the limits come first.
inline constexpr char kUnableToLoadInclude[] = "Error: Unable to load included file: %s from %s\n";
inline constexpr char kRecursiveInclude[] = "Error: Recursive include of file: %s from %s\n";
inline constexpr char kIncludeDepthLimit[] =
    "Error: Exceeded the include depth limit of %zu with file: %s from %s\n";
inline constexpr char kIncludedFilesLimit[] =
    "Error: Exceeded the limit of %zu included files with file: %s from %s\n";
inline constexpr char kNoHref[] = "(no href)";
// An include refused because the thread's stack has no room left for the
// nested parse of another file: the href, then the including file.
inline constexpr char kIncludeStackLimit[] =
    "Error: Not enough stack left for another nested include with file: %s from %s\n";
// Xerces-C++ could not be initialised: this, the exception's message and a
// line end.
inline constexpr char kInitializationError[] = "Error during initialization! :\n";

// A parser warning or error, as ParseReport lays it out: two line ends, the
// label, kReportFile and the file, kReportLine and the line, kReportChar and
// the column; a line end, kReportMessage and the message; two line ends.
inline constexpr char kWarningLabel[] = "Warning:";
inline constexpr char kErrorLabel[] = "Error:";
inline constexpr char kFatalErrorLabel[] = "Fatal Error:";
inline constexpr char kReportFile[] = " in file ";
inline constexpr char kReportLine[] = ", line ";
inline constexpr char kReportChar[] = ", char ";
inline constexpr char kReportMessage[] = "Message: ";
// The message of the fatal report at the start tag of an element nested
// deeper than the depth limit, with the limit.
inline constexpr char kDepthLimit[] = "element nested deeper than the limit of %u levels";

inline std::string ParseReport(const std::string& label, const std::string& file,
                               std::uint64_t line, std::uint64_t column,
                               const std::string& message) {
    return "\n\n" + label + kReportFile + file + kReportLine + std::to_string(line) + kReportChar +
           std::to_string(column) + "\n" + kReportMessage + message + "\n\n";
}

// An external DTD subset or external entity that was not read, with its
// system id as the document wrote it; a warning, printed and kept as a
// parser warning is.
inline constexpr char kExternalEntityNotRead[] =
    "external entity '%s' not read (external DTDs and entities are read only with "
    "allow-external-entities on)";

// What `format` gives with these arguments.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

} // namespace messages

} // namespace targetdb

#endif
