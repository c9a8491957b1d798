// Loading a database file: resolve the name, optionally work from the file's
// directory, hand the settings to the handler, run the parser, and turn every
// exception of the parse into a status.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "database/CTargetDB.h"
#include "database/IncludeLoader.h"
#include "database/OpenedFileSource.h"
#include "platform/Platform.h"
#include "sax/SAXHandler.h"
#include "util/Console.h"
#include "util/DirectoryOf.h"
#include "util/Messages.h"
#include "util/Utf8.h"
#include "util/uPathSplitter.h"

namespace {

// Gives the object an include loader for one outer parse; a nested parse
// uses the one its includer handed it.
class OuterParse {
public:
    OuterParse(IncludeLoader*& slot, const char* resolvedName, const char* cwd,
               std::size_t maxDepth, std::size_t maxFiles, Provenance& sites,
               diag::Diagnostics& reports)
        : slot_(slot) {
        if (slot_ != nullptr)
            return;
        own_.emplace(resolvedName, cwd, maxDepth, maxFiles, sites, reports);
        slot_ = &*own_;
    }
    ~OuterParse() {
        if (own_)
            slot_ = nullptr;
    }
    OuterParse(const OuterParse&) = delete;
    OuterParse& operator=(const OuterParse&) = delete;

private:
    IncludeLoader*& slot_;
    std::optional<IncludeLoader> own_;
};

std::string Text(const XMLCh* message) {
    std::string text;
    utf8::FromUtf16(message, text);
    return text;
}

} // namespace

std::int32_t CTargetDB::ParseFile(const char* name, bool changeDirectory) {
    if (!xercesReady)
        return status = -1;
    if (!initialized)
        InitParser();
    // The reports of an outer parse replace those of the last one; a nested
    // parse adds to its includer's.
    if (includeLoader == nullptr)
        diagnostics.Clear();
    // Every parse starts afresh: an earlier failure is not reported again, and
    // the new document goes under the root even if the last one broke off.
    status = 0;
    handler->status = 0;
    handler->currentNode = root;

    const char* resolved = ResolveFileName(name);
    if (resolved == nullptr || *resolved == '\0')
        return status = -2;
    return ParseResolved(resolved, changeDirectory);
}

std::int32_t CTargetDB::ParseResolved(const char* resolved, bool changeDirectory,
                                      const IncludedName* included) {
    platform::Descriptor file(included != nullptr ? included->fd : -1);
    if (!xercesReady)
        return status = -1;
    if (!initialized)
        InitParser();
    status = 0;
    handler->status = 0;
    handler->currentNode = root;

    char nameBuf[kTextFieldSize];
    std::strncpy(nameBuf, resolved, sizeof nameBuf - 1);
    nameBuf[sizeof nameBuf - 1] = '\0';
    std::strcpy(settings.fileName, nameBuf);

    char savedDir[kTextFieldSize];
    char dirBuf[kTextFieldSize] = {0};
    bool changed = false;
    if (included == nullptr && changeDirectory) {
        if (!platform::GetCwd(savedDir, sizeof savedDir))
            return status = -2;
        DirectoryOf(nameBuf, dirBuf);
        if (dirBuf[0] != '\0') {
            if (!platform::ChDir(dirBuf))
                return status = -2;
            changed = true;
        }
        Quorvel::uPathSplitter filePart(nameBuf);
        filePart.SetDrive(nullptr);
        filePart.SetDir(nullptr);
        filePart.MakePath(nameBuf, sizeof nameBuf);
        nameBuf[sizeof nameBuf - 1] = '\0';
    }
    const char* systemId = included != nullptr ? included->systemId : nameBuf;

    handler->settings = settings;
    // An empty filter on the object means no filter for this parse.
    handler->checkRoot = settings.rootFilter[0] != '\0';

    // The directory the parser works from, as the system reports it, when
    // this parse changed into it; else the loader reads it when it needs it.
    OuterParse outer(includeLoader, settings.fileName, changed ? dirBuf : nullptr, maxIncludeDepth,
                     maxIncludedFiles, provenance, diagnostics);
    handler->includeLoader = includeLoader;
    handler->provenance = &includeLoader->Sites();
    handler->diagnostics = &includeLoader->Reports();
    handler->fileIndex = included != nullptr ? included->fileIndex
                                             : includeLoader->Sites().AddFile(settings.fileName);
    handler->includer = includeLoader->Includer();
    diag::Diagnostics& reports = includeLoader->Reports();
    // The place an exception that ends the parse is kept at, when it names none.
    auto here = [this] { return diag::Place{settings.fileName, 0, 0}; };

    // The first document of the tree decides the XML version of saves.
    const bool firstDocument = included == nullptr && root->GetFirstChild() == NULL_NODE;
    loading = true;
    try {
        if (settings.schemaLocation[0] != '\0')
            parser->setExternalNoNamespaceSchemaLocation(settings.schemaLocation);
        else
            parser->setExternalNoNamespaceSchemaLocation(static_cast<const XMLCh*>(nullptr));
        // Read as a local file even when the name would parse as a URL.
        XMLCh wide[kTextFieldSize + 1];
        XMLCh* transcoded = nullptr;
        const XMLCh* path = wide;
        if (included == nullptr || !included->widenAscii ||
            !WidenPrintableAscii(systemId, wide, sizeof wide / sizeof wide[0]))
            path = transcoded = xercesc::XMLString::transcode(systemId);
        if (file.Get() >= 0) {
            OpenedFileSource source(path, file.Take());
            xercesc::XMLString::release(&transcoded);
            parser->parse(source);
        } else {
            xercesc::LocalFileInputSource source(path);
            xercesc::XMLString::release(&transcoded);
            parser->parse(source);
        }
    } catch (const xercesc::XMLException& e) {
        Quorvel::ConsoleException(reports, settings.verbose, messages::kXmlException,
                                  Text(e.getMessage()), here(), handler->includer);
        status = -1;
    } catch (const xercesc::SAXParseException& e) {
        diag::Place at{settings.fileName, diag::Clamp(e.getLineNumber()),
                       diag::Clamp(e.getColumnNumber())};
        Quorvel::ConsoleException(reports, settings.verbose, messages::kSaxParseException,
                                  Text(e.getMessage()), at, handler->includer);
        status = -1;
    } catch (const xercesc::SAXException& e) {
        std::string text = Text(e.getMessage());
        if (text != messages::kSkipFirstNode) {
            Quorvel::ConsoleException(reports, settings.verbose, messages::kSaxException, text,
                                      here(), handler->includer);
            status = -1;
        } else if (settings.verbose) {
            Quorvel::ConsoleTrace(stdout, messages::kSaxException, text.c_str());
        }
    } catch (...) {
        Quorvel::ConsoleException(reports, settings.verbose, messages::kUnexpectedException,
                                  "Unexpected Exception", here(), handler->includer);
        status = -1;
    }
    loading = false;
    handler->includeLoader = nullptr;
    if (firstDocument && root->GetFirstChild() != NULL_NODE)
        xml11 = parser->ReadAsXml11();

    if (changed)
        platform::ChDir(savedDir);

    if (status == 0) {
        status = static_cast<std::int32_t>(parser->getErrorCount());
        if (status == 0)
            status = handler->status;
    }
    return status;
}
