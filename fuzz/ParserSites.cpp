/*
 * Parses a document held in memory and turns its SAX events into a flat list of start-tag sites.
 * ParseSites wires two local objects to one parser: EntityDepth counts the open entity references,
 * and Handler reads that count as it records each element. A fatal error leaves the parse as an
 * exception, which ParseSites catches and turns into a result without sites.
 */
#include "ParserSites.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

namespace fuzzharness {

namespace {

using namespace xercesc;

std::string Narrow(const XMLCh* text) {
    if (!text)
        return "";
    // transcode allocates the copy, so it must go back through XMLString::release once the string
    // holds its own.
    char* n = XMLString::transcode(text);
    std::string s = n ? n : "";
    XMLString::release(&n);
    return s;
}

const XMLByte kNothing[] = {0};

// The advanced handler tells where entity replacement text begins and ends.
class EntityDepth : public XMLDocumentHandler {
public:
    // A count and not a flag, because entities nest: when &a; holds &b;, depth goes 1, 2, 1, and
    // the text after &b; still counts as inside &a;.
    int depth = 0;

    void startEntityReference(const XMLEntityDecl&) override { ++depth; }
    void endEntityReference(const XMLEntityDecl&) override { --depth; }
    void docCharacters(const XMLCh*, XMLSize_t, bool) override {}
    void docComment(const XMLCh*) override {}
    void docPI(const XMLCh*, const XMLCh*) override {}
    void endDocument() override {}
    void endElement(const XMLElementDecl&, unsigned int, bool, const XMLCh*) override {}
    void ignorableWhitespace(const XMLCh*, XMLSize_t, bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const XMLElementDecl&, unsigned int, const XMLCh*,
                      const RefVectorOf<XMLAttr>&, XMLSize_t, bool, bool) override {}
    void XMLDecl(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*) override {}
};

class Handler : public HandlerBase {
public:
    Handler(Parsed& out, const EntityDepth& entities) : out_(out), entities_(entities) {}

    // The parser owns the locator and hands it over before the first element, so startElement can
    // use it without a null check.
    void setDocumentLocator(const Locator* locator) override { locator_ = locator; }
    void startElement(const XMLCh* name, AttributeList& attributes) override {
        out_.sites.push_back(Site{Narrow(name),
                                  static_cast<std::uint32_t>(locator_->getLineNumber()),
                                  static_cast<std::uint32_t>(locator_->getColumnNumber()),
                                  entities_.depth > 0,
                                  {}});
        // The attribute list belongs to the parser and is valid only during this call, so names
        // and values are copied.
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            out_.sites.back().attrs.emplace_back(Narrow(attributes.getName(i)),
                                                 Narrow(attributes.getValue(i)));
    }
    // Validation errors are not fatal: they reach HandlerBase::error, which ignores them, so a
    // well-formed but invalid document still gives its sites.
    void fatalError(const SAXParseException& e) override {
        if (out_.error.empty())
            out_.error = Narrow(e.getMessage()) + " at line " + std::to_string(e.getLineNumber());
        throw e;
    }
    // The parser takes ownership of the returned source. Returning null instead would make it open
    // the entity itself.
    InputSource* resolveEntity(const XMLCh*, const XMLCh* systemId) override {
        return new MemBufInputSource(kNothing, 0, systemId ? systemId : u"");
    }

private:
    Parsed& out_;
    const EntityDepth& entities_;
    const Locator* locator_ = nullptr;
};

} // namespace

Parsed ParseSites(const std::string& bytes, ParseMode mode) {
    // Xerces must be initialized before a SAXParser is built; the static runs this once per
    // process.
    static const bool initialized = [] {
        XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)initialized;
    Parsed out;
    {
        SAXParser parser;
        EntityDepth entities;
        Handler handler(out, entities);
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        parser.setEntityResolver(&handler);
        parser.installAdvDocHandler(&entities);
        bool library = mode == ParseMode::AsLibrary;
        parser.setValidationScheme(library ? SAXParser::Val_Auto : SAXParser::Val_Never);
        parser.setDoNamespaces(library);
        parser.setDoSchema(library);
        // Xerces heeds this only under Val_Never. Under Val_Auto it still asks for an external
        // DTD, and resolveEntity answers with empty text.
        parser.setLoadExternalDTD(false);
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                 "document");
        try {
            parser.parse(source);
            out.ok = out.error.empty();
        } catch (const SAXParseException&) {
        } catch (const XMLException& e) {
            out.error = Narrow(e.getMessage());
        } catch (...) {
            // Xerces's OutOfMemoryException, for one, does not derive from XMLException and ends
            // up here.
            out.error = "the parse ended with an exception";
        }
    }
    // Drops the sites recorded before the failure, so a caller never compares against a partial
    // list.
    if (!out.ok)
        out.sites.clear();
    return out;
}

} // namespace fuzzharness
