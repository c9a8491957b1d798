// The node factory and the two shared sentinels that stand for "no node" and
// "no attribute" in every link of every tree.
#ifndef TARGETDB_MODEL_DBNODEMGR_H
#define TARGETDB_MODEL_DBNODEMGR_H

#include "model/CDBAttribute.h"
#include "model/CDBNode.h"
#include "model/TreeStorage.h"

extern CDBNode* NULL_NODE;
extern CDBAttribute* NULL_ATTRIBUTE;

class DBNodeMgr {
public:
    // Makes the sentinels, in a storage of their own that nothing else is
    // made in: they are shared by every tree and never change.
    DBNodeMgr();
    // Deletes the sentinels.
    virtual ~DBNodeMgr();
    // A new node of `storage`, tagged "UNKNOWN_NODE", linked to nothing;
    // never null.
    static CDBNode* CreateNode(targetdb::TreeStorage& storage) { return new (storage) CDBNode(); }

private:
    targetdb::TreeStorage* sentinels_ = nullptr;
};

namespace targetdb {

// The library's one node factory, made when the library is loaded.
extern DBNodeMgr g_nodeMgr;

} // namespace targetdb

#endif
