// Reads the test catalogues of the W3C XML Conformance Test Suite: the top
// catalogue xmlconf.xml pulls in every sub-catalogue through external
// entities, and each TEST element names a document relative to the
// sub-catalogue it is written in.
#ifndef TARGETDB_TESTS_CONFORMANCE_CATALOGUE_H
#define TARGETDB_TESTS_CONFORMANCE_CATALOGUE_H

#include <string>
#include <vector>

namespace conformance {

struct Case {
    std::string id;      // ID, unique over the suite
    std::string type;    // valid, invalid, not-wf or error
    std::string path;    // absolute path of the document
    std::string suite;   // first folder under xmlconf/: xmltest, sun, oasis, ibm, ...
    std::string version; // VERSION, "" when absent
    std::string edition; // EDITION, "" when absent
    std::string recommendation;
    std::string nameSpace; // NAMESPACE, "" when absent
    std::string entities;  // ENTITIES, "" when absent
};

// All TEST entries reached from `topCatalogue`, in catalogue order. Throws
// std::runtime_error when the catalogue cannot be read.
std::vector<Case> ReadCatalogue(const std::string& topCatalogue);

// The suite unpacked into a temporary directory, removed again at exit, and
// its catalogue read.
struct UnpackedSuite {
    ~UnpackedSuite();
    std::string dir;
    std::vector<Case> cases;
    std::string error; // why the suite is not available
};

// The suite of `zip`, unpacked on the first call of the process and then
// kept for every later one.
const UnpackedSuite& Unpack(const std::string& zip);

} // namespace conformance

#endif
