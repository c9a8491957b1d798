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
    std::string name;    // the element's qualified name
    std::uint32_t line;  // the locator's line and column at startElement
    std::uint32_t column;
    bool fromEntity;     // reported inside the replacement text of an entity
    // The attributes as the parser gives them (normalized values, DTD
    // defaults included), in its order.
    std::vector<std::pair<std::string, std::string>> attrs;
};

struct Parsed {
    bool ok = false;     // parsed without a fatal error
    std::string error;   // the first fatal error otherwise
    std::vector<Site> sites;
};

// Parses `bytes` with Xerces-C++'s SAX parser: no validation, no namespace
// processing, no external DTD, and every external entity read as empty.
Parsed ParseSites(const std::string& bytes);

} // namespace fuzzharness

#endif
