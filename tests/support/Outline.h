// Test support: a text form of a loaded tree that tests compare whole.
#ifndef TARGETDB_TESTS_SUPPORT_OUTLINE_H
#define TARGETDB_TESTS_SUPPORT_OUTLINE_H

#include <string>

#include "targetdb/TargetDB.h"

namespace testsupport {

// One line per node below `top` (not `top` itself), in document order,
// indented by two blanks per level: the tag, then ` name="value"` for each
// attribute in list order. With `skipIncludes`, nodes tagged "include" or
// "instance" are left out with everything below them. A child whose parent
// link does not point to the node it hangs under is marked " !parent=<tag>",
// a null link "!null-link", so a broken tree shows up in the comparison. The
// walk uses an explicit stack, so it works on trees of any depth.
std::string Outline(TargetDB* db, DBNode* top, bool skipIncludes = false);
// The outline of everything below the root.
std::string Outline(TargetDB* db);

// The attributes of one node as ` name="value"` pairs in list order.
std::string Attributes(TargetDB* db, DBNode* node);

} // namespace testsupport

#endif
