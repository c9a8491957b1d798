// Construction, the parser set-up, closing, resetting and the settings of the
// database object.

#include "database/CTargetDB.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <cstring>

#include "database/IncludeLoader.h"
#include "database/XercesUse.h"
#include "model/DBNodeMgr.h"
#include "sax/LocalOnlyResolver.h"
#include "sax/SAXHandler.h"

using targetdb::kDefaultMaxIncludeDepth;
using targetdb::kDefaultMaxIncludedFiles;
using targetdb::LocalOnlyResolver;
using targetdb::ParseSettings;
using targetdb::StorageRef;
using targetdb::TreeStorage;
using targetdb::VersionedParser;
namespace xercesuse = targetdb::xercesuse;

using xercesc::XMLPlatformUtils;

namespace {

// Entity references expanded per document before the parser gives up; the
// same value Xerces-C++ uses when asked for its default protection.
constexpr XMLSize_t kEntityExpansionLimit = 50000;

} // namespace

CTargetDB::CTargetDB()
    : root(NULL_NODE), maxIncludeDepth(kDefaultMaxIncludeDepth),
      maxIncludedFiles(kDefaultMaxIncludedFiles) {
    Start();
}

CTargetDB::CTargetDB(Shared)
    : root(NULL_NODE), maxIncludeDepth(kDefaultMaxIncludeDepth),
      maxIncludedFiles(kDefaultMaxIncludedFiles) {
    entersDirectory = true;
    Start();
}

CTargetDB::CTargetDB(Nested nested)
    : root(NULL_NODE), maxIncludeDepth(kDefaultMaxIncludeDepth),
      maxIncludedFiles(kDefaultMaxIncludedFiles), storage(*nested.storage), sharesStorage(true) {
    Start();
}

void CTargetDB::Start() {
    resolvedPath[0] = '\0';
    xercesuse::Activity working;
    if (!xercesuse::Acquire())
        return;
    xercesReady = true;
    InitParser();
}

CTargetDB::~CTargetDB() {
    xercesuse::Activity working;
    // Everything made with Xerces-C++ goes before its last use is given back.
    ReleaseAll();
    securityManager.reset();
    if (xercesReady)
        xercesuse::Release();
}

void CTargetDB::InitParser() {
    settings = ParseSettings();
    status = 0;
    xml11 = false;
    maxIncludeDepth = kDefaultMaxIncludeDepth;
    maxIncludedFiles = kDefaultMaxIncludedFiles;

    // Each tree has a storage of its own, released with it.
    if (!storage)
        storage = StorageRef::Adopt(TreeStorage::Make());
    CDBNode* top = DBNodeMgr::CreateNode(*storage);
    top->SetTag("DB_ROOT");
    root = top;

    // SAXParser takes its memory from Xerces-C++'s allocator and gives it
    // back there when deleted.
    parser.reset(new VersionedParser(nullptr, XMLPlatformUtils::fgMemoryManager, nullptr));
    parser->setValidationScheme(xercesc::SAXParser::Val_Auto);
    parser->setDoNamespaces(true);
    parser->setDoSchema(true);
    parser->setValidationSchemaFullChecking(true);
    if (securityManager == nullptr) {
        securityManager = std::make_unique<xercesc::SecurityManager>();
        securityManager->setEntityExpansionLimit(kEntityExpansionLimit);
    }
    parser->setSecurityManager(securityManager.get());

    handler = std::make_unique<SAXHandler>(*storage);
    // DTDs, entities and schemas are read from local files only, external
    // DTDs and entities only when the parse's settings allow them.
    resolver = std::make_unique<LocalOnlyResolver>(*handler);
    parser->setXMLEntityResolver(resolver.get());
    // The handler is the parser's document handler and, seen through its
    // ErrorHandler interface, its error handler.
    xercesc::ErrorHandler* errorHandler = handler.get();
    parser->setDocumentHandler(handler.get());
    parser->setErrorHandler(errorHandler);

    handler->currentNode = root;
    handler->status = 0;
    initialized = true;
}

void CTargetDB::ReleaseAll() {
    if (root != nullptr && root != NULL_NODE)
        delete static_cast<CDBNode*>(root);
    root = NULL_NODE;
    provenance.Clear();
    journal.Clear();
    editResult.reset();
    notKeepable = false;
    diagnostics.Clear();
    loadedFiles.Clear();
    parser.reset();
    resolver.reset();
    handler.reset();
    if (!sharesStorage)
        storage.reset();
    initialized = false;
}

void CTargetDB::Close() {
    xercesuse::Activity working;
    ReleaseAll();
    securityManager.reset();
    fileTexts.reset();
    output = targetdb::console::Destination();
    comparison = targetdb::compare::Result();
}

void CTargetDB::Reset() {
    if (!xercesReady)
        return;
    xercesuse::Activity working;
    // The texts read in place of files stay for the next parses.
    std::shared_ptr<const targetdb::FileTexts> texts = std::move(fileTexts);
    Close();
    InitParser();
    fileTexts = std::move(texts);
}

DBNode* CTargetDB::GetNullNode() {
    return NULL_NODE;
}

DBAttribute* CTargetDB::GetNullAttribute() {
    return NULL_ATTRIBUTE;
}

void CTargetDB::SetSchemaLocation(const char* location) {
    // A location that does not fit keeps the previous one rather than a cut name.
    if (location == nullptr || std::strlen(location) >= sizeof settings.schemaLocation)
        return;
    std::strcpy(settings.schemaLocation, location);
}

void CTargetDB::SetRootFilter(const char* filter) {
    settings.rootFilter[0] = '\0';
    if (filter == nullptr || std::strlen(filter) >= sizeof settings.rootFilter)
        return;
    std::strcpy(settings.rootFilter, filter);
}

void CTargetDB::SetIncluded(bool flag) {
    if (handler != nullptr)
        handler->isIncluded = flag;
}

TargetDBExtension* CTargetDB::CreateDatabase() {
    return new CTargetDB();
}

void CTargetDB::SetIncludeLimits(std::uint32_t maxDepth, std::uint32_t maxFiles) {
    if (maxDepth != 0)
        maxIncludeDepth = maxDepth;
    if (maxFiles != 0)
        maxIncludedFiles = maxFiles;
}
