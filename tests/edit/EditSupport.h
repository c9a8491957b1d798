// Helpers shared by the search, edit, save and dump tests: a fixture around
// the object-interface database, fixture paths, and text forms of a tree.
#ifndef TARGETDB_TESTS_EDIT_EDITSUPPORT_H
#define TARGETDB_TESTS_EDIT_EDITSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Library.h"

namespace edittest {

// The XML declaration and the empty line that start every saved file.
extern const char* const kDeclaration;

// Absolute path of a file below tests/data.
std::string DataPath(const std::string& relative);

// What `node->Print(stream, indent)` writes, caught in a memory stream.
std::string Dump(DBNode* node, std::int32_t indent);

// The subtree below `top` (not `top` itself) as one line per node: two blanks
// per level, the tag, then ` name="value"` for each attribute in list order.
// With `skipIncludes`, nodes tagged "include" or "instance" are left out.
// Walks with the parent links, so it works on trees of any depth.
std::string Describe(TargetDB* db, DBNode* top, bool skipIncludes);

// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::string& dir);

// Runs `body` in a child process and returns its exit status (or 128 plus the
// signal that ended it). The child leaves with _exit and runs no handlers.
int RunInChild(int (*body)(void*), void* arg);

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
    std::string dir;
};

} // namespace edittest

#endif
