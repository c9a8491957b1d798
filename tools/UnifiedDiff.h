// A unified diff of two texts, as `diff -u` prints it: the names, then hunks
// of changed lines with three lines of context.
#ifndef TARGETDB_TOOLS_UNIFIEDDIFF_H
#define TARGETDB_TOOLS_UNIFIEDDIFF_H

#include <string>
#include <string_view>

namespace tool {

// The diff from `before` to `after`, both named `name`; "" when they are the
// same. A last line without a line end is marked "\ No newline at end of
// file". Time and memory grow with the texts' length times the number of
// changed lines, which is small for an edit.
std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after);

} // namespace tool

#endif
