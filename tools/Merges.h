// Siblings that a fully expanded save writes as separate elements and a
// reload merges into one: a later sibling with the tag and "id" of an earlier
// one (an element before an include element whose content has its tag and
// id, one file instanced twice under one id).
#ifndef TARGETDB_TOOLS_MERGES_H
#define TARGETDB_TOOLS_MERGES_H

#include <utility>
#include <vector>

#include "Database.h"

namespace tool {

// Each pair is the earlier sibling and the one that would merge into it, in
// document order; include nodes and what lies below them are not written
// expanded and are left out.
std::vector<std::pair<DBNode*, DBNode*>> MergingSiblings(Database& database);

} // namespace tool

#endif
