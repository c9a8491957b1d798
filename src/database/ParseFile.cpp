// Loading a database file: resolve the name, optionally work from the file's
// directory, hand the settings to the handler, run the parser, and turn every
// exception of the parse into a status.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "database/CTargetDB.h"
#include "database/IncludeLoader.h"
#include "database/XercesUse.h"
#include "database/OpenedFileSource.h"
#include "platform/Platform.h"
#include "sax/SAXHandler.h"
#include "util/Console.h"
#include "util/DirectoryOf.h"
#include "util/Messages.h"
#include "util/Utf8.h"
#include "util/uPathSplitter.h"

using targetdb::DepthLimitReached;
using targetdb::DirectoryOf;
using targetdb::FileTexts;
using targetdb::IncludeLoader;
using targetdb::kTextFieldSize;
using targetdb::LoadedFiles;
using targetdb::OpenedFileSource;
using targetdb::Provenance;
using targetdb::WidenPrintableAscii;
namespace diag = targetdb::diag;
namespace messages = targetdb::messages;
namespace platform = targetdb::platform;
namespace utf8 = targetdb::utf8;
namespace xercesuse = targetdb::xercesuse;

namespace {

// Gives the object an include loader for one outer parse; a nested parse
// uses the one its includer handed it.
class OuterParse {
public:
    OuterParse(IncludeLoader*& slot, const char* resolvedName, const char* cwd,
               std::size_t maxDepth, std::size_t maxFiles, Provenance& sites,
               diag::Diagnostics& reports, const FileTexts* texts, LoadedFiles& files)
        : slot_(slot) {
        if (slot_ != nullptr)
            return;
        own_.emplace(resolvedName, cwd, maxDepth, maxFiles, sites, reports, texts, files);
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

// What one parse holds from its start to its end.
struct CTargetDB::ParseRun {
    explicit ParseRun(IncludedName* name)
        : included(name), file(name != nullptr ? name->fd : -1),
          text(name != nullptr ? name->text : nullptr) {}
    IncludedName* included;
    // The included file, opened by the loader; closed here when the parse
    // never takes it.
    platform::Descriptor file;
    // Read in place of the file, when a text stands for it.
    const std::string* text;
    // Held for the length of the parse: the texts may be replaced meanwhile.
    std::shared_ptr<const FileTexts> texts;
    char nameBuf[kTextFieldSize];
    char dirBuf[kTextFieldSize] = {0};
    char fromDir[kTextFieldSize + 1];
    // The name the parser is given.
    const char* systemId = nameBuf;
    // The way back to the current directory, when the parse entered the
    // file's.
    platform::Descriptor savedDir;
    bool changed = false;
    bool inDirectory = false;
    // The first document of the tree decides the XML version of saves.
    bool firstDocument = false;
};

std::int32_t CTargetDB::ParseFile(const char* name, bool changeDirectory) {
    xercesuse::Activity working;
    if (!StartParse())
        return status;
    // The reports of an outer parse replace those of the last one; a nested
    // parse adds to its includer's.
    if (includeLoader == nullptr) {
        diagnostics.Clear();
        journal.ParseStarted();
    }
    const bool outer = includeLoader == nullptr;
    const char* resolved = ResolveFileName(name);
    const std::int32_t result = resolved == nullptr || *resolved == '\0'
                                    ? (status = -2)
                                    : ParseResolved(resolved, changeDirectory);
    if (outer)
        journal.LoadEnded(result);
    return result;
}

std::int32_t CTargetDB::ParseResolved(const char* resolved, bool changeDirectory,
                                      IncludedName* included) {
    // An outer parse prints where this object's setting says, and so do the
    // parses of the files it includes, which run inside it on this thread.
    std::optional<targetdb::console::Directed> directed;
    if (included == nullptr)
        directed.emplace(output);
    ParseRun run(included);
    if (!StartParse())
        return status;
    if (!PrepareFileName(resolved, changeDirectory, run))
        return status = -2;
    // An outer parse reads the texts set now for the files they stand for,
    // its nested parses those the include loader hands them.
    if (included == nullptr && fileTexts != nullptr && !fileTexts->Empty()) {
        run.texts = fileTexts;
        run.text = run.texts->Find(settings.fileName).text;
    }
    // The directory the names in the file are taken from, as the system
    // reports it, with the directory change; else the loader reads the
    // current one when it needs it.
    OuterParse outer(includeLoader, settings.fileName, run.inDirectory ? run.dirBuf : nullptr,
                     maxIncludeDepth, maxIncludedFiles, provenance, diagnostics, run.texts.get(),
                     loadedFiles);
    if (included == nullptr)
        includeLoader->Files().Note(settings.fileName, nullptr, run.text != nullptr);
    PrepareHandler(run);
    RunParser(run);
    return FinishParse(run);
}

bool CTargetDB::StartParse() {
    if (!xercesReady) {
        status = -1;
        return false;
    }
    if (!initialized)
        InitParser();
    // An earlier failure is not reported again, and the new document goes
    // under the root even if the last one broke off.
    status = 0;
    handler->status = 0;
    handler->currentNode = root;
    return true;
}

bool CTargetDB::PrepareFileName(const char* resolved, bool changeDirectory, ParseRun& run) {
    char* nameBuf = run.nameBuf;
    std::strncpy(nameBuf, resolved, sizeof run.nameBuf - 1);
    nameBuf[sizeof run.nameBuf - 1] = '\0';
    std::strcpy(settings.fileName, nameBuf);

    // With the directory change, the names in the file are taken from the
    // file's directory. The shared object of an export family enters it for
    // the length of the parse and hands the parser the bare file name; an
    // independent object stays where it is and hands the parser the name the
    // parser would make of that bare name from there: the directory, a "/"
    // (one more after the root directory's) and the file name. The parser
    // resolves what the file names (DTDs, entities, schemas) from the name
    // it is given, the include loader from the directory it is told.
    if (run.included != nullptr) {
        run.systemId = run.included->systemId;
        return true;
    }
    if (!changeDirectory)
        return true;
    // The current directory's name must fit, as it always had to when it
    // was kept by name to return to; the way back is held open now.
    char cwdName[kTextFieldSize];
    if (!platform::GetCwd(cwdName, sizeof cwdName))
        return false;
    DirectoryOf(nameBuf, run.dirBuf);
    if (run.dirBuf[0] != '\0') {
        if (entersDirectory) {
            run.savedDir.Slot() = platform::HoldCurrentDirectory();
            if (run.savedDir.Get() < 0 || !platform::ChDir(run.dirBuf))
                return false;
            run.changed = true;
        } else if (!platform::DirectoryAsEntered(run.dirBuf, run.fromDir, sizeof run.fromDir)) {
            return false; // as entering it would have failed
        }
        run.inDirectory = true;
    }
    Quorvel::uPathSplitter filePart(nameBuf);
    filePart.SetDrive(nullptr);
    filePart.SetDir(nullptr);
    filePart.MakePath(nameBuf, sizeof run.nameBuf);
    nameBuf[sizeof run.nameBuf - 1] = '\0';
    if (run.inDirectory && !run.changed) {
        std::size_t dirLength = std::strlen(run.fromDir);
        std::size_t fileLength = std::strlen(nameBuf);
        if (dirLength + 1 + fileLength >= sizeof run.fromDir)
            return false;
        run.fromDir[dirLength] = '/';
        std::memcpy(run.fromDir + dirLength + 1, nameBuf, fileLength + 1);
        run.systemId = run.fromDir;
    }
    return true;
}

void CTargetDB::PrepareHandler(const ParseRun& run) {
    handler->settings = settings;
    // An empty filter on the object means no filter for this parse.
    handler->checkRoot = settings.rootFilter[0] != '\0';
    handler->includeLoader = includeLoader;
    handler->provenance = &includeLoader->Sites();
    handler->diagnostics = &includeLoader->Reports();
    handler->fileIndex = run.included != nullptr
                             ? run.included->fileIndex
                             : includeLoader->Sites().AddFile(settings.fileName);
    handler->includer = includeLoader->Includer();
    handler->fileTexts = includeLoader->Texts();
    handler->loadedFiles = &includeLoader->Files();
    handler->StartDepth(run.included != nullptr ? run.included->depth : 0);
}

void CTargetDB::RunParser(ParseRun& run) {
    diag::Diagnostics& reports = includeLoader->Reports();
    // The place an exception that ends the parse is kept at, when it names none.
    auto here = [this] { return diag::Place{settings.fileName, 0, 0}; };
    run.firstDocument = run.included == nullptr && root->GetFirstChild() == NULL_NODE;
    loading = true;
    try {
        ReadDocument(run);
    } catch (const DepthLimitReached&) {
        // The handler reported the element.
        status = -1;
        if (run.included != nullptr)
            run.included->depthLimitReached = true;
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
}

void CTargetDB::ReadDocument(ParseRun& run) {
    if (settings.schemaLocation[0] != '\0')
        parser->setExternalNoNamespaceSchemaLocation(settings.schemaLocation);
    else
        parser->setExternalNoNamespaceSchemaLocation(static_cast<const XMLCh*>(nullptr));
    // Read as a local file even when the name would parse as a URL.
    XMLCh wide[kTextFieldSize + 1];
    XMLCh* transcoded = nullptr;
    const XMLCh* path = wide;
    if (run.included == nullptr || !run.included->widenAscii ||
        !WidenPrintableAscii(run.systemId, wide, sizeof wide / sizeof wide[0]))
        path = transcoded = xercesc::XMLString::transcode(run.systemId);
    if (run.text != nullptr) {
        // Named as the file would be: by its absolute name.
        const char* name = run.systemId[0] == '/' ? run.systemId : settings.fileName;
        XMLCh* id = xercesc::XMLString::transcode(name);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(run.text->data()),
                                          run.text->size(), id, false);
        xercesc::XMLString::release(&id);
        xercesc::XMLString::release(&transcoded);
        parser->parse(source);
    } else if (run.file.Get() >= 0) {
        OpenedFileSource source(path, run.file.Take());
        xercesc::XMLString::release(&transcoded);
        parser->parse(source);
    } else {
        xercesc::LocalFileInputSource source(path);
        xercesc::XMLString::release(&transcoded);
        parser->parse(source);
    }
}

std::int32_t CTargetDB::FinishParse(ParseRun& run) {
    handler->includeLoader = nullptr;
    handler->fileTexts = nullptr;
    if (run.included != nullptr)
        run.included->deepest = handler->Deepest();
    if (run.firstDocument && root->GetFirstChild() != NULL_NODE)
        xml11 = parser->ReadAsXml11();

    if (run.changed)
        platform::ReturnToDirectory(run.savedDir.Get());

    if (status == 0) {
        status = static_cast<std::int32_t>(parser->getErrorCount());
        if (status == 0)
            status = handler->status;
    }
    return status;
}
