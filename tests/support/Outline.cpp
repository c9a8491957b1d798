/*
 * Turns a loaded tree into text in one loop, without recursion. The loop holds the current node,
 * its expected parent and a stack of that parent's ancestors, going down to first children and
 * back up when a sibling list ends. Broken links and endless lists become markers starting with
 * "!" in the text instead of a crash or a hang.
 */
#include "Outline.h"

#include <cstring>
#include <vector>

namespace testsupport {

namespace {

bool IsIncludeTag(const char* tag) {
    return std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0;
}

} // namespace

std::string Attributes(TargetDB* db, DBNode* node) {
    std::string out;
    DBAttribute* nullAttribute = db->GetNullAttribute();
    int guard = 0;
    for (DBAttribute* a = node->GetFirstAttribute(); a != nullAttribute; a = a->GetNext()) {
        if (a == nullptr) {
            out += " !null-attribute";
            break;
        }
        // A list that loops back on itself would not reach the null attribute, so the count ends
        // it.
        if (++guard > 100000) {
            out += " !endless-attributes";
            break;
        }
        out += std::string(" ") + a->GetName() + "=\"" + a->GetValue() + "\"";
    }
    return out;
}

std::string Outline(TargetDB* db, DBNode* top, bool skipIncludes) {
    DBNode* nullNode = db->GetNullNode();
    std::string out;
    std::vector<DBNode*> ancestors; // the parents of `parent`, outermost first
    DBNode* parent = top;
    DBNode* node = top->GetFirstChild();
    std::size_t count = 0;
    while (true) {
        if (node == nullptr) {
            out += "!null-link\n";
            node = nullNode;
        }
        // The end of a sibling list: the walk goes on with the sibling after `parent`, one level
        // up. An empty stack means that the list just finished was that of the children of `top`.
        if (node == nullNode) {
            if (ancestors.empty())
                break;
            node = parent->GetNextSibling();
            parent = ancestors.back();
            ancestors.pop_back();
            continue;
        }
        if (++count > 5000000) {
            out += "!endless-tree\n";
            break;
        }
        // Moving to the sibling before any descent leaves out the whole subtree.
        if (skipIncludes && IsIncludeTag(node->GetTag())) {
            node = node->GetNextSibling();
            continue;
        }
        // The stack size is the depth: 0 for a child of `top`, so no indent, and 2 for its
        // grandchildren, so four blanks.
        out.append(2 * ancestors.size(), ' ');
        out += node->GetTag();
        out += Attributes(db, node);
        if (node->GetParent() == nullptr)
            out += " !parent=null";
        else if (node->GetParent() != parent)
            out += std::string(" !parent=") + node->GetParent()->GetTag();
        out += "\n";
        ancestors.push_back(parent);
        parent = node;
        node = node->GetFirstChild();
    }
    return out;
}

std::string Outline(TargetDB* db) {
    return Outline(db, db->GetRoot());
}

} // namespace testsupport
