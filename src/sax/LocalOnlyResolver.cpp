#include "sax/LocalOnlyResolver.h"

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace {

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

class Resolver : public xercesc::XMLEntityResolver {
public:
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* id) override {
        const XMLCh* systemId = id->getSystemId();
        if (systemId == nullptr || *systemId == 0 || IsLocal(id->getBaseURI(), systemId))
            return nullptr; // the parser opens it as it would without a resolver
        return new UnopenableSource(systemId);
    }
};

} // namespace

xercesc::XMLEntityResolver& LocalOnlyResolver() {
    static Resolver resolver;
    return resolver;
}
