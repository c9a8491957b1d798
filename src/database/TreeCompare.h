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
// parent in `a`). The nodes of `a` whose paths are in `loose` (those an
// edit of a shared file changed too) are compared by tag and "id" alone,
// without their attributes and subtrees, and may be missing from `b`.
std::string FirstDifference(CDBNode* a, CDBNode* b, const std::set<std::string>& loose = {});

} // namespace targetdb

#endif
