// The run of siblings that one followed include element stands for: its
// include node, then every node grafted from its file (the file's top
// element, and before it the include nodes and content of a file whose top
// element is itself an include element). Grafted nodes came from included
// files, each from another file than the include element's own, so the run
// ends at the first sibling that is not included content or that came from
// the include element's file (an element of that file, or the next include
// node there).
#ifndef TARGETDB_DATABASE_INCLUDEGROUPS_H
#define TARGETDB_DATABASE_INCLUDEGROUPS_H

#include "model/CDBNode.h"
#include "model/Provenance.h"

namespace targetdb {

struct IncludeRun {
    CDBNode* include = nullptr; // null: the node belongs to no run
    CDBNode* last = nullptr;    // the run's last node; `include` when nothing was grafted
    // The first grafted node that is no include node: the one the include
    // element's attributes were laid over; null when there is none.
    CDBNode* content = nullptr;
};

// The run headed by `include`, an include node.
IncludeRun RunOf(CDBNode* include, const Provenance& sites);

// The outermost run among `node`'s siblings that holds `node`; an empty run
// when `node` belongs to none.
IncludeRun RunAround(CDBNode* node, const Provenance& sites);

// Whether `tag` is "include" or "instance".
inline bool IsIncludeTag(NameId tag) {
    return tag == names::kInclude || tag == names::kInstance;
}

} // namespace targetdb

#endif
