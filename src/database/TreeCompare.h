// Whether two trees hold the same nodes, attributes and values, include nodes
// aside: the check that the files written for an edit load as the edited tree.
#ifndef TARGETDB_DATABASE_TREECOMPARE_H
#define TARGETDB_DATABASE_TREECOMPARE_H

#include <set>
#include <string>

class CDBNode;

namespace targetdb {

// Compares the children of `a` and `b` and everything below them: in order,
// the same tags, and the same attributes with the same values (in any
// order); include nodes are passed over. Empty when they match, else the
// first difference, naming the node of `a` (or, for a node only `b` has, its
// parent in `a`). The nodes of `a` whose paths are in `changed` (those an
// edit of a shared file changes too) are compared by tag alone, without
// their attributes and subtrees; those in `removed` are passed over.
std::string FirstDifference(CDBNode* a, CDBNode* b, const std::set<std::string>& changed = {},
                            const std::set<std::string>& removed = {});

} // namespace targetdb

#endif
