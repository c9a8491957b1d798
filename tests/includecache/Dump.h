// The whole state of a tree as text, for comparing trees in these tests.
#ifndef TARGETDB_TESTS_INCLUDECACHE_DUMP_H
#define TARGETDB_TESTS_INCLUDECACHE_DUMP_H

#include <string>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

// Every node below the root in document order, one line each: depth, tag,
// flags, attributes with their marks, and any parent link that is wrong.
inline std::string Dump(DBNode* root) {
    struct Frame {
        DBNode* node;
        int depth;
    };
    std::string out;
    std::vector<Frame> stack;
    auto pushChildren = [&stack](DBNode* parent, int depth) {
        std::vector<Frame> children;
        for (DBNode* c = parent->GetFirstChild(); c != NULL_NODE; c = c->GetNextSibling())
            children.push_back({c, depth});
        // Reversed, so that they come off the stack in sibling order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    };
    pushChildren(root, 1);
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        CDBNode* n = static_cast<CDBNode*>(f.node);
        out += std::string(static_cast<size_t>(f.depth) * 2, ' ') + n->GetTag();
        out += n->modified ? " [modified]" : "";
        out += n->saveRoot ? " [saveRoot]" : "";
        out += n->included ? " [included]" : "";
        out += n->includeRef ? " [includeRef]" : "";
        for (DBAttribute* a = n->GetFirstAttribute(); a != NULL_ATTRIBUTE; a = a->GetNext()) {
            out += std::string(" ") + a->GetName() + "=\"" + a->GetValue() + "\"";
            if (static_cast<CDBAttribute*>(a)->modified)
                out += "[modified]";
            if (static_cast<CDBAttribute*>(a)->contributed)
                out += "[contributed]";
        }
        out += "\n";
        for (DBNode* c = n->GetFirstChild(); c != NULL_NODE; c = c->GetNextSibling())
            if (c->GetParent() != n)
                out += "!! a child of " + std::string(n->GetTag()) + " has a wrong parent\n";
        pushChildren(n, f.depth + 1);
    }
    return out;
}

#endif
