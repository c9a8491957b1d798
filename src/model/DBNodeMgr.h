// The node factory and the two shared sentinels that stand for "no node" and
// "no attribute" in every link of every tree.
#ifndef TARGETDB_MODEL_DBNODEMGR_H
#define TARGETDB_MODEL_DBNODEMGR_H

#include "model/CDBAttribute.h"
#include "model/CDBNode.h"

extern CDBNode* NULL_NODE;
extern CDBAttribute* NULL_ATTRIBUTE;

class DBNodeMgr {
public:
    // Makes the sentinels.
    DBNodeMgr();
    // Deletes the sentinels.
    virtual ~DBNodeMgr();
    // A new node tagged "UNKNOWN_NODE", linked to nothing; never null.
    CDBNode* CreateNode() { return new CDBNode(); }
};

// The library's one node factory, made when the library is loaded.
extern DBNodeMgr g_nodeMgr;

#endif
