// The two ways set, add and rm write an edit: at its source (-i), changing
// only the bytes of the edit in the files that define what it changes, and
// the check before the rendered tree (-o) replaces a file whose comments or
// character data the rendering would drop.
#ifndef TARGETDB_TOOLS_SOURCEWRITE_H
#define TARGETDB_TOOLS_SOURCEWRITE_H

#include <string>
#include <string_view>

#include "Commands.h"
#include "Database.h"

namespace tool {

// Writes the edits of `database` into their files (or, with --dry-run,
// prints the change as a unified diff, one section per file, and writes
// nothing). Returns the exit status.
int WriteAtSource(Database& database, const Settings& settings);

// What the rendered tree would lose of a file with the text `text`: e.g.
// "2 comments and the character data of 3 elements"; "" when nothing.
std::string RenderingLoss(std::string_view text);

// With -o naming an existing file that holds comments or character data,
// and without --force: says what would be lost, suggests -i and returns
// true.
bool RefuseLossyOutput(const Settings& settings);

} // namespace tool

#endif
