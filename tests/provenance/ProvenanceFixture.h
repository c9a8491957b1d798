// Shared pieces of the provenance tests: the process-wide database object
// reached through its extension interface, reset for each test, and small
// databases written into a fresh directory by the test that uses them.
#ifndef TARGETDB_TESTS_PROVENANCE_PROVENANCEFIXTURE_H
#define TARGETDB_TESTS_PROVENANCE_PROVENANCEFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBProvenance.h"

namespace provenance {

class ProvenanceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to `name` in the test's directory and returns its path.
    std::string Write(const std::string& name, const std::string& text);
    // Parses a file of the test's directory, its output kept in `printed`.
    std::int32_t Parse(const std::string& name);
    // The node at a path such as "board:b/cpu:c0"; fails the test when missing.
    DBNode* Node(const std::string& path);
    // The attribute `name` of `node`; fails the test when missing.
    DBAttribute* Attribute(DBNode* node, const char* name);

    // A site as "FILE:LINE:COLUMN", the file relative to the test's directory.
    std::string Text(const TargetDBSite& site) const;
    // Every site of `node`, in order.
    std::vector<std::string> Sites(DBNode* node);
    // The site that last wrote `attribute` of `node`, or "none".
    std::string AttributeSite(DBNode* node, const char* attribute);

    TargetDBProvenance* db = nullptr;
    // The test's directory, symbolic links resolved as the library names the
    // files it resolves.
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    std::string printed;
};

} // namespace provenance

#endif
