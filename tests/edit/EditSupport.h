// Helpers shared by the search, edit, save and dump tests: a fixture around
// the object-interface database, fixture paths, and the dump of a node.
#ifndef TARGETDB_TESTS_EDIT_EDITSUPPORT_H
#define TARGETDB_TESTS_EDIT_EDITSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Files.h"
#include "Library.h"
#include "Outline.h"

namespace edittest {

using testsupport::ListDir;
using testsupport::Outline;

// The XML declaration and the empty line that start every saved file.
extern const char* const kDeclaration;

// Absolute path of a file below tests/data.
std::string DataPath(const std::string& relative);

// What `node->Print(stream, indent)` writes.
std::string Dump(DBNode* node, std::int32_t indent);

// A test that uses the shared object-interface database, emptied before and
// after each test, and a fresh temporary directory.
class DatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // ParseFile of a file below tests/data, with the directory change on.
    std::int32_t Parse(const std::string& relative);
    // Saves into `dir`/out.xml; the save must return 0. Returns the file.
    std::string SaveText(std::uint32_t indent, bool compact, bool keepIncludes);
    std::string OutPath() const { return dir + "/out.xml"; }
    DBNode* Null() const { return db->GetNullNode(); }
    DBAttribute* NullAttr() const { return db->GetNullAttribute(); }
    DBNode* Root() const { return db->GetRoot(); }

    static inline TargetDB* db = nullptr;
    testsupport::TempDir temp;
    const std::string dir = temp.path();
};

// A DatabaseTest with edit/example.xml loaded; `board` is its top element.
class ExampleTest : public DatabaseTest {
protected:
    void SetUp() override;

    DBNode* board = nullptr;
};

} // namespace edittest

#endif
