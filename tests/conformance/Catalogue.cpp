/*
 * Unzips the conformance suite once per process and turns its XML catalogue into a flat vector of
 * Case records. Unpack makes the temporary directory, runs the unzip command and calls
 * ReadCatalogue, which drives a SAX parser whose handler appends a Case for each TEST element. A
 * failed parse surfaces from ReadCatalogue as std::runtime_error, and Unpack stores its text in
 * the error field instead of letting it escape.
 */
#include "Catalogue.h"

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "Files.h"

namespace conformance {
namespace {

using namespace xercesc;

// Null gives "", which is how an absent attribute ends up as an empty field. The transcoded buffer
// belongs to the caller, so it is released after the copy.
std::string Narrow(const XMLCh* text) {
    if (!text)
        return "";
    char* n = XMLString::transcode(text);
    std::string s = n ? n : "";
    XMLString::release(&n);
    return s;
}

std::string Attribute(AttributeList& attributes, const char* name) {
    return Narrow(attributes.getValue(name));
}

// Keeps the trailing slash, so a relative name can be appended directly: "/a/b.xml" gives "/a/".
std::string Directory(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

class CatalogueHandler : public HandlerBase {
public:
    CatalogueHandler(std::string top, std::vector<Case>& cases)
        : top_(std::move(top)), cases_(cases) {}

    void setDocumentLocator(const Locator* const locator) override { locator_ = locator; }

    void startElement(const XMLCh* const name, AttributeList& attributes) override {
        if (Narrow(name) != "TEST")
            return;
        // The locator names the entity being read: the sub-catalogue, to
        // which the URI is relative.
        std::string catalogue = locator_ ? Narrow(locator_->getSystemId()) : top_;
        if (catalogue.compare(0, 7, "file://") == 0)
            catalogue = catalogue.substr(7);
        Case c;
        c.id = Attribute(attributes, "ID");
        c.type = Attribute(attributes, "TYPE");
        c.path = Directory(catalogue) + Attribute(attributes, "URI");
        c.version = Attribute(attributes, "VERSION");
        c.edition = Attribute(attributes, "EDITION");
        c.recommendation = Attribute(attributes, "RECOMMENDATION");
        c.nameSpace = Attribute(attributes, "NAMESPACE");
        c.entities = Attribute(attributes, "ENTITIES");
        // With the top catalogue at /t/xmlconf/xmlconf.xml, the path /t/xmlconf/sun/valid/a.xml is
        // cut to sun/valid/a.xml and the suite is "sun".
        std::string base = Directory(top_);
        std::string rel =
            c.path.compare(0, base.size(), base) == 0 ? c.path.substr(base.size()) : c.path;
        c.suite = rel.substr(0, rel.find('/'));
        cases_.push_back(std::move(c));
    }

    void fatalError(const SAXParseException& e) override {
        throw std::runtime_error("catalogue " + Narrow(e.getSystemId()) + " line " +
                                 std::to_string(e.getLineNumber()) + ": " + Narrow(e.getMessage()));
    }

private:
    std::string top_;
    std::vector<Case>& cases_;
    const Locator* locator_ = nullptr;
};

} // namespace

std::vector<Case> ReadCatalogue(const std::string& topCatalogue) {
    XMLPlatformUtils::Initialize();
    std::vector<Case> cases;
    std::string failure;
    {
        // This scope destroys the parser and handler before Terminate shuts Xerces down. The
        // message is copied into a std::string for the same reason, and thrown only once Terminate
        // has balanced Initialize.
        SAXParser parser;
        parser.setValidationScheme(SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        CatalogueHandler handler(topCatalogue, cases);
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        try {
            parser.parse(topCatalogue.c_str());
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (const XMLException& e) {
            failure = Narrow(e.getMessage());
        }
    }
    XMLPlatformUtils::Terminate();
    if (!failure.empty())
        throw std::runtime_error(failure);
    return cases;
}

UnpackedSuite::~UnpackedSuite() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

const UnpackedSuite& Unpack(const std::string& zip) {
    // Initialised by the first call alone; a different zip passed later has no effect.
    static const UnpackedSuite unpacked = [&zip] {
        UnpackedSuite u;
        if (!std::filesystem::exists(zip)) {
            u.error = "the suite's zip is missing: " + zip;
            return u;
        }
        u.dir = testsupport::MakeTempDir();
        std::string command = "unzip -q -o '" + zip + "' -d '" + u.dir + "'";
        // Any non-zero status counts as failure; dir is already set, so the destructor also
        // removes a partial unpacking.
        if (std::system(command.c_str()) != 0) {
            u.error = "could not unpack the suite with: " + command;
            return u;
        }
        try {
            u.cases = ReadCatalogue(u.dir + "/xmlconf/xmlconf.xml");
        } catch (const std::exception& e) {
            u.error = std::string("cannot read the catalogue: ") + e.what();
        }
        return u;
    }();
    return unpacked;
}

} // namespace conformance
