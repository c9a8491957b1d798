// Trees of a database copied out with the include nodes the library names,
// and the check that a save gives back what it was asked to write: the
// whole tree kept with its include elements, or the tree without them
// expanded, merged as a load merges siblings.
#ifndef TARGETDB_TESTS_ROUNDTRIP_RUNTREE_H
#define TARGETDB_TESTS_ROUNDTRIP_RUNTREE_H

#include <string>
#include <vector>

#include "Tree.h"
#include "targetdb/TargetDBStructure.h"

namespace roundtrip {

// The tree of `node`; the include nodes the library knows (those that head
// a run, GetLastGrafted) are left out unless `includeNodes`.
Tree RunSnapshot(TargetDBStructure* db, DBNode* node, bool includeNodes);

// What an expanded save of the tree loads as: the root's children without
// the include nodes, merged as a load does.
Tree ExpandedView(TargetDBStructure* db);

// The text of every file of `dir`, by name, sorted.
std::vector<std::pair<std::string, std::string>> FolderText(const std::string& dir);

// Saves the database both ways into `dir` and loads each file back into a
// fresh object: "" when each save either gave back its tree or was refused
// with -1 and errno EINVAL leaving every file of `dir` as it was, else what
// went wrong. `kept` and `expanded` tell what each save returned.
std::string SaveBothWays(TargetDBStructure* db, const std::string& dir, const std::string& keptName,
                         std::int32_t& kept, std::int32_t& expanded);

} // namespace roundtrip

#endif
