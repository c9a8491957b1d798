// Writing the tree back to an XML file: the declaration, an empty line and
// the document element, fully expanded or keeping the include elements.

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "platform/AtomicFile.h"

namespace {

// Marks every node that is modified or has a modified node below it, walking
// the nodes below `root` in document order through parent links. Each node's
// mark is set on its visit and passed to its parent when the walk leaves it.
void MarkSaveRoots(CDBNode* root) {
    DBNode* first = root->GetFirstChild();
    if (first == NULL_NODE)
        return;
    CDBNode* n = static_cast<CDBNode*>(first);
    n->saveRoot = n->modified;
    for (;;) {
        if (n->GetFirstChild() != NULL_NODE) {
            n = static_cast<CDBNode*>(n->GetFirstChild());
            n->saveRoot = n->modified;
            continue;
        }
        for (;;) {
            CDBNode* parent = static_cast<CDBNode*>(n->GetParent());
            if (n->saveRoot && parent != NULL_NODE)
                parent->saveRoot = true;
            if (n->GetNextSibling() != NULL_NODE) {
                n = static_cast<CDBNode*>(n->GetNextSibling());
                n->saveRoot = n->modified;
                break;
            }
            if (parent == root || parent == NULL_NODE)
                return;
            n = parent;
        }
    }
}

} // namespace

std::int32_t CTargetDB::SaveFile(const char* name, std::uint32_t indent, bool compact,
                                 bool keepIncludes) {
    AtomicFile file;
    if (!file.Open(name))
        return -1;
    std::ostream& out = file.Stream();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    if (keepIncludes && root != NULL_NODE)
        MarkSaveRoots(static_cast<CDBNode*>(root));
    DBNode* top = root->GetFirstChild();
    if (top != NULL_NODE)
        static_cast<CDBNode*>(top)->WriteXml(out, 0, indent, compact, keepIncludes);
    return file.Commit() ? 0 : -1;
}
