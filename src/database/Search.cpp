// Finding nodes: onward from a node by tag and "id", and by slash path.

#include <cstring>
#include <string>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"

using targetdb::IsRealNode;

// Document order after `start`: its subtree, its following siblings with
// theirs, then ancestor by ancestor the siblings that follow each, never
// rising above the root.
DBNode* CTargetDB::FindNode(DBNode* start, const char* tag, const char* id) {
    if (!IsRealNode(start))
        return NULL_NODE;
    return static_cast<CDBNode*>(start)->FindFollowing(tag, id, root);
}

DBNode* CTargetDB::FindNodeByPath(const char* path) {
    if (path == nullptr)
        return NULL_NODE;
    const char* step = std::strrchr(path, '/');
    step = step ? step + 1 : path;
    const char* colon = std::strchr(step, ':');
    std::string tag = colon ? std::string(step, colon) : std::string(step);
    std::string id = colon ? std::string(colon + 1) : std::string();
    DBNode* current = root;
    for (;;) {
        if (current == NULL_NODE)
            return NULL_NODE;
        current = FindNode(current, tag.c_str(), id.c_str());
        if (std::strstr(current->GetPath(), path) != nullptr)
            return current;
    }
}
