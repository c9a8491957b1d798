// A unified diff of two texts, as `diff -u` prints it: the names, then hunks
// of changed lines with three lines of context. It shows what a dry run of
// edits written at their source would change in a file. Knows nothing of XML.
#ifndef TARGETDB_SOURCE_UNIFIEDDIFF_H
#define TARGETDB_SOURCE_UNIFIEDDIFF_H

#include <string>
#include <string_view>

namespace targetdb::source {

// The diff from `before` to `after`, both named `name`; "" when they are the
// same. Lines end at "\n" only (a "\r" before it belongs to the line). A
// last line without a line end is marked "\ No newline at end of file".
// The time grows with the texts' length times the number of changed lines
// (d), the memory with the texts' length plus d to the power 1.5.
std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after);

} // namespace targetdb::source

#endif
