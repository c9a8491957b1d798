#include "sax/LocalOnlyResolver.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>
#include <utility>

#include "platform/FileTexts.h"
#include "platform/LoadedFiles.h"
#include "sax/SAXHandler.h"
#include "util/Console.h"
#include "util/Messages.h"
#include "util/Utf8.h"

namespace targetdb {

namespace {

using xercesc::XMLResourceIdentifier;
using xercesc::XMLURL;

// A source that cannot be opened, as a missing local file cannot: the
// parser then reports and recovers from it exactly as from such a file.
class UnopenableSource : public xercesc::InputSource {
public:
    explicit UnopenableSource(const XMLCh* systemId) : InputSource(systemId) {}
    xercesc::BinInputStream* makeStream() const override { return nullptr; }
};

// The parser's own reading of a system id: relative to the base, a name
// that does not parse as a URL or stays relative is a local path; a URL is
// local when it is a file URL on this machine.
bool IsLocal(const XMLCh* baseUri, const XMLCh* systemId) {
    XMLURL url;
    if (!url.setURL(baseUri, systemId, url) || url.isRelative())
        return true;
    if (url.getProtocol() != XMLURL::File)
        return false;
    const XMLCh* host = url.getHost();
    return host == nullptr || *host == 0 ||
           xercesc::XMLString::compareIString(host, xercesc::XMLUni::fgLocalHostString) == 0;
}

// The local file the parser opens for `systemId`: its absolute name, woven
// onto the base's directory when relative, in the parser's characters; null
// when there is none (a relative name with no base, a name the parser cannot
// make absolute). The caller releases it.
XMLCh* LocalName(const XMLCh* baseUri, const XMLCh* systemId) {
    try {
        if (systemId[0] == u'/')
            return xercesc::XMLString::replicate(systemId);
        if (baseUri == nullptr || *baseUri == 0)
            return nullptr;
        xercesc::LocalFileInputSource named(baseUri, systemId);
        const XMLCh* woven = named.getSystemId();
        return woven != nullptr && woven[0] == u'/' ? xercesc::XMLString::replicate(woven)
                                                    : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

xercesc::InputSource* LocalOnlyResolver::readLocal(const XMLResourceIdentifier& id) const {
    if (parse_.fileTexts == nullptr && parse_.loadedFiles == nullptr)
        return nullptr;
    XMLCh* wide = LocalName(id.getBaseURI(), id.getSystemId());
    if (wide == nullptr)
        return nullptr;
    std::string name = utf8::FromXerces(wide);
    const std::string* text =
        parse_.fileTexts != nullptr ? parse_.fileTexts->Find(name.c_str()).text : nullptr;
    xercesc::InputSource* source = nullptr;
    if (text != nullptr) {
        source = new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text->data()),
                                                text->size(), wide, false);
    }
    if (parse_.loadedFiles != nullptr && (text != nullptr || platform::FileExists(name.c_str())))
        parse_.loadedFiles->Note(name, nullptr, text != nullptr);
    xercesc::XMLString::release(&wide);
    return source;
}

xercesc::InputSource* LocalOnlyResolver::resolveEntity(XMLResourceIdentifier* id) {
    const XMLCh* systemId = id->getSystemId();
    // Every external DTD subset and external entity comes this way, whatever
    // its system id, also one that is empty (which would name the document
    // itself). Skipping it here holds while validating too, when the
    // parser's own switch for loading external DTDs is not heeded.
    if (id->getResourceIdentifierType() == XMLResourceIdentifier::ExternalEntity &&
        !parse_.settings.allowExternalEntities) {
        reportSkipped(*id);
        static const XMLByte kNothing[] = {0};
        return new xercesc::MemBufInputSource(kNothing, 0, systemId != nullptr ? systemId : u"",
                                              false);
    }
    if (systemId == nullptr || *systemId == 0)
        return nullptr; // the parser opens it as it would without a resolver
    if (IsLocal(id->getBaseURI(), systemId))
        return readLocal(*id); // a text in memory, or else the file as the parser opens it
    return new UnopenableSource(systemId);
}

void LocalOnlyResolver::reportSkipped(const XMLResourceIdentifier& id) const {
    // The place of the reference: the file and position the parser is at
    // when it meets it, or the file being parsed when it tells none.
    diag::Place place{parse_.settings.fileName, 0, 0};
    if (const xercesc::Locator* at = id.getLocator()) {
        std::string file = utf8::FromXerces(at->getSystemId());
        if (!file.empty())
            place.file = file;
        place.line = diag::Clamp(at->getLineNumber());
        place.column = diag::Clamp(at->getColumnNumber());
    }
    std::string message = messages::Format(messages::kExternalEntityNotRead,
                                           utf8::FromXerces(id.getSystemId()).c_str());
    // Printed as the parser's warnings are, and kept as a record of its own kind.
    Quorvel::ConsoleParseReport(parse_.diagnostics, diag::Severity::Warning,
                                messages::kWarningLabel, place.file.c_str(), place.line,
                                place.column, message.c_str(), parse_.includer,
                                diag::Kind::ExternalEntity);
}

} // namespace targetdb
