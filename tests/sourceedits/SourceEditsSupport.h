// Helpers of the tests that write edits into their files: an independent
// database object of the library loaded as a caller loads it, fixture files
// in a temporary directory, and node lookup by a path of tag:id steps.
#ifndef TARGETDB_TESTS_SOURCEEDITS_SOURCEEDITSSUPPORT_H
#define TARGETDB_TESTS_SOURCEEDITS_SOURCEEDITSSUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Files.h"
#include "Library.h"
#include "Outline.h"
#include "targetdb/TargetDBSourceEdits.h"

namespace sourceedits {

using Files = std::map<std::string, std::string>; // name below the directory -> text

class SourceEditsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the files below the temporary directory.
    void Write(const Files& files);
    // Loads `name` (below the directory) into the object; the load must
    // succeed.
    void Load(const std::string& name);
    // The node at "tag:id/tag:id/..." from the root; an id may be empty.
    DBNode* At(const std::string& path);
    // The texts of `names` as they stand now.
    Files Read(const Files& names) const;
    // The tree loaded afresh from `name` in a new object, as an outline
    // without include nodes.
    std::string Reloaded(const std::string& name) const;
    std::string Outline() const { return testsupport::Outline(db, db->GetRoot(), true); }
    std::string Path(const std::string& name) const { return temp / name; }

    TargetDB* shared = nullptr;
    TargetDBSourceEdits* db = nullptr;
    testsupport::TempDir temp;
};

} // namespace sourceedits

#endif
