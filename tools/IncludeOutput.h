// The include structure of a loaded database as the includes subcommand
// shows it: an indented tree of include and instance elements, or a
// Graphviz dot graph of which file includes which.
#ifndef TARGETDB_TOOLS_INCLUDEOUTPUT_H
#define TARGETDB_TOOLS_INCLUDEOUTPUT_H

#include <string>
#include <vector>

#include "Tree.h"

namespace tool {

// Prints `file` (as given on the command line), then one line per element,
// indented by its depth, with its href and id; then the file it loaded when
// that is not the one its href names beside the including file, or, when it
// loaded none, "(not loaded)" (`expanded`) or "(not followed)".
void PrintIncludeTree(const std::string& file, const std::string& topFile,
                      const std::vector<IncludeLink>& links, bool expanded);

// Prints a dot digraph with one edge per pair of files, from the including
// file to the loaded one (its href, dashed, when none was loaded), labelled
// with the ids of the elements that join them, files named relative to the
// directory of `topFile`.
void PrintIncludeGraph(const std::string& topFile, const std::vector<IncludeLink>& links);

} // namespace tool

#endif
