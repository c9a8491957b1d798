// The parser's warnings, errors and fatal errors, printed on standard output
// whatever the verbose setting and recorded with the other reports of the
// parse. Counting them is the parser's business.

#include <string>

#include "sax/SAXHandler.h"
#include "util/Console.h"
#include "util/Messages.h"
#include "util/Utf8.h"

namespace diag = targetdb::diag;
namespace messages = targetdb::messages;
namespace utf8 = targetdb::utf8;

void SAXHandler::warning(const xercesc::SAXParseException& exc) {
    reportParseError(exc, messages::kWarningLabel, diag::Severity::Warning);
}

void SAXHandler::error(const xercesc::SAXParseException& exc) {
    reportParseError(exc, messages::kErrorLabel, diag::Severity::Error);
}

void SAXHandler::fatalError(const xercesc::SAXParseException& exc) {
    reportParseError(exc, messages::kFatalErrorLabel, diag::Severity::Fatal);
}

void SAXHandler::reportParseError(const xercesc::SAXParseException& exc, const char* label,
                                  diag::Severity severity) {
    std::string systemId;
    std::string message;
    utf8::FromUtf16(exc.getSystemId(), systemId);
    utf8::FromUtf16(exc.getMessage(), message);
    // The parser names no file when it could not open or read the document
    // at all; the report then names the file being parsed.
    if (systemId.empty())
        systemId = settings.fileName;
    XMLFileLoc column = exc.getColumnNumber();
    XMLFileLoc line = exc.getLineNumber();
    Quorvel::ConsoleParseReport(diagnostics, severity, label, systemId.c_str(), line, column,
                                message.c_str(), includer);
}
