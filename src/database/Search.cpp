// Finding nodes: onward from a node by tag and "id", and by slash path.

#include <cstring>
#include <string>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"

namespace {

// A null or empty text matches anything.
bool Matches(DBNode* node, const char* tag, const char* id) {
    if (tag != nullptr && *tag != '\0' && std::strcmp(node->GetTag(), tag) != 0)
        return false;
    return id == nullptr || *id == '\0' ||
           std::strcmp(static_cast<CDBNode*>(node)->IdValue(), id) == 0;
}

} // namespace

// Visits, in document order, the subtree of `start`, its following siblings
// with theirs, then ancestor by ancestor the siblings that follow each, never
// rising above the root.
DBNode* CTargetDB::FindNode(DBNode* start, const char* tag, const char* id) {
    if (start == nullptr || start == NULL_NODE)
        return NULL_NODE;
    DBNode* current = start;
    for (;;) {
        DBNode* found = current->GetFirstChild()->FindDescendant(tag, id);
        if (found != NULL_NODE)
            return found;
        found = current->GetNextSibling()->FindDescendant(tag, id);
        if (found != NULL_NODE)
            return found;
        do {
            current = current->GetParent();
        } while (current->GetNextSibling() == NULL_NODE && current != root && current != NULL_NODE);
        current = current->GetNextSibling();
        if (current == NULL_NODE)
            return NULL_NODE;
        if (Matches(current, tag, id))
            return current;
    }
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
