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
                                      IncludedName* included) {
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

    // With the directory change, the names in the file are taken from the
    // file's directory. The shared object of an export family enters it for
    // the length of the parse and hands the parser the bare file name; an
    // independent object stays where it is and hands the parser the name the
    // parser would make of that bare name from there: the directory, a "/"
    // (one more after the root directory's) and the file name. The parser
    // resolves what the file names (DTDs, entities, schemas) from the name
    // it is given, the include loader from the directory it is told.
    char dirBuf[kTextFieldSize] = {0};
    char fromDir[kTextFieldSize + 1];
    const char* systemId = nameBuf;
    platform::Descriptor savedDir;
    bool changed = false;
    bool inDirectory = false;
    if (included == nullptr && changeDirectory) {
        // The current directory's name must fit, as it always had to when
        // it was kept by name to return to; the way back is held open now.
        char cwdName[kTextFieldSize];
        if (!platform::GetCwd(cwdName, sizeof cwdName))
            return status = -2;
        DirectoryOf(nameBuf, dirBuf);
        if (dirBuf[0] != '\0') {
            if (entersDirectory) {
                savedDir.Slot() = platform::HoldCurrentDirectory();
                if (savedDir.Get() < 0 || !platform::ChDir(dirBuf))
                    return status = -2;
                changed = true;
            } else if (!platform::DirectoryAsEntered(dirBuf, fromDir, sizeof fromDir)) {
                return status = -2; // as entering it would have failed
            }
            inDirectory = true;
        }
        Quorvel::uPathSplitter filePart(nameBuf);
        filePart.SetDrive(nullptr);
        filePart.SetDir(nullptr);
        filePart.MakePath(nameBuf, sizeof nameBuf);
        nameBuf[sizeof nameBuf - 1] = '\0';
        if (inDirectory && !changed) {
            std::size_t dirLength = std::strlen(fromDir);
            std::size_t fileLength = std::strlen(nameBuf);
            if (dirLength + 1 + fileLength >= sizeof fromDir)
                return status = -2;
            fromDir[dirLength] = '/';
            std::memcpy(fromDir + dirLength + 1, nameBuf, fileLength + 1);
            systemId = fromDir;
        }
    }
    if (included != nullptr)
        systemId = included->systemId;

    handler->settings = settings;
    // An empty filter on the object means no filter for this parse.
    handler->checkRoot = settings.rootFilter[0] != '\0';

    // The directory the names in the file are taken from, as the system
    // reports it, with the directory change; else the loader reads the
    // current one when it needs it.
    OuterParse outer(includeLoader, settings.fileName, inDirectory ? dirBuf : nullptr,
                     maxIncludeDepth, maxIncludedFiles, provenance, diagnostics);
    handler->includeLoader = includeLoader;
    handler->provenance = &includeLoader->Sites();
    handler->diagnostics = &includeLoader->Reports();
    handler->fileIndex = included != nullptr ? included->fileIndex
                                             : includeLoader->Sites().AddFile(settings.fileName);
    handler->includer = includeLoader->Includer();
    handler->StartDepth(included != nullptr ? included->depth : 0);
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
    } catch (const DepthLimitReached&) {
        // The handler reported the element.
        status = -1;
        if (included != nullptr)
            included->depthLimitReached = true;
    } catch (const xercesc::XMLException& e) {
        Quorvel::ConsoleException(reports, settings.verbose, messages::kXmlException,
                                  utf8::FromXerces(e.getMessage()), here(), handler->includer);
        status = -1;
    } catch (const xercesc::SAXParseException& e) {
        diag::Place at{settings.fileName, diag::Clamp(e.getLineNumber()),
                       diag::Clamp(e.getColumnNumber())};
        Quorvel::ConsoleException(reports, settings.verbose, messages::kSaxParseException,
                                  utf8::FromXerces(e.getMessage()), at, handler->includer);
        status = -1;
    } catch (const xercesc::SAXException& e) {
        std::string text = utf8::FromXerces(e.getMessage());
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
    if (included != nullptr)
        included->deepest = handler->Deepest();
    if (firstDocument && root->GetFirstChild() != NULL_NODE)
        xml11 = parser->ReadAsXml11();

    if (changed)
        platform::ReturnToDirectory(savedDir.Get());

    if (status == 0) {
        status = static_cast<std::int32_t>(parser->getErrorCount());
        if (status == 0)
            status = handler->status;
    }
    return status;
}
