// Where Xerces-C++ reports each start tag of a document, as the library's
// parser records it for a node's site: what the source scanner must agree
// with, in the source_scan fuzz target and in the tests.
#ifndef TARGETDB_FUZZ_PARSERSITES_H
#define TARGETDB_FUZZ_PARSERSITES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzzharness {

struct Site {
    std::string name;   // the element's qualified name
    std::uint32_t line; // the locator's line and column at startElement
    std::uint32_t column;
    bool fromEntity; // reported inside the replacement text of an entity
    // The attributes as the parser gives them (normalized values, DTD
    // defaults included), in its order.
    std::vector<std::pair<std::string, std::string>> attrs;
};

struct Parsed {
    bool ok = false;   // parsed without a fatal error
    std::string error; // the first fatal error otherwise
    std::vector<Site> sites;
};

// How the parser is set up: Plain reads with no validation and no namespace
// processing; AsLibrary as the library's loads do (validation when the
// document names a grammar, namespaces, schemas). Neither reads an external
// DTD, and every external entity is read as empty.
enum class ParseMode { Plain, AsLibrary };

// Parses `bytes` with Xerces-C++'s SAX parser.
Parsed ParseSites(const std::string& bytes, ParseMode mode = ParseMode::Plain);

} // namespace fuzzharness

#endif
