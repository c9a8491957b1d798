// Writing the tree back to an XML file: the declaration, an empty line and
// the document element, fully expanded or keeping the include elements.

#include <cerrno>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "model/WriteXml.h"
#include "support/AtomicFile.h"

namespace {

bool IsReal(const DBNode* n) {
    return n != nullptr && n != NULL_NODE;
}

CDBNode* Parent(CDBNode* n) {
    return static_cast<CDBNode*>(n->GetParent());
}

// Visits `top` and the nodes below it in document order; `visit` returns
// whether the walk goes on into the children of the node it was given.
template <class Visit> void WalkSubtree(CDBNode* top, Visit visit) {
    CDBNode* n = top;
    for (;;) {
        if (visit(n) && IsReal(n->GetFirstChild())) {
            n = static_cast<CDBNode*>(n->GetFirstChild());
            continue;
        }
        while (n != top && !IsReal(n->GetNextSibling()))
            n = Parent(n);
        if (n == top)
            return;
        n = static_cast<CDBNode*>(n->GetNextSibling());
    }
}

// A node that a save keeping the include elements must reach: an edited
// node, an included node holding values the loaded file merged into it, or
// a node of the loaded file that hangs below included content.
bool MustBeWritten(CDBNode* n) {
    if (n->modified)
        return true;
    if (!n->included) {
        CDBNode* parent = Parent(n);
        return IsReal(parent) && parent->included;
    }
    for (AttrCursor a(n); !a.Done(); a.Next())
        if (a.Contributed())
            return true;
    return false;
}

// Marks every node that must be written or has such a node below it,
// walking the nodes below `root` in document order through parent links.
// Each node's mark is set on its visit and passed to its parent when the
// walk leaves it.
void MarkSaveRoots(CDBNode* root) {
    DBNode* first = root->GetFirstChild();
    if (first == NULL_NODE)
        return;
    CDBNode* n = static_cast<CDBNode*>(first);
    n->saveRoot = MustBeWritten(n);
    for (;;) {
        if (n->GetFirstChild() != NULL_NODE) {
            n = static_cast<CDBNode*>(n->GetFirstChild());
            n->saveRoot = MustBeWritten(n);
            continue;
        }
        for (;;) {
            CDBNode* parent = Parent(n);
            if (n->saveRoot && parent != NULL_NODE)
                parent->saveRoot = true;
            if (n->GetNextSibling() != NULL_NODE) {
                n = static_cast<CDBNode*>(n->GetNextSibling());
                n->saveRoot = MustBeWritten(n);
                break;
            }
            if (parent == root || parent == NULL_NODE)
                return;
            n = parent;
        }
    }
}

// True when a reload of the saved file finds `n` again from an element with
// its tag and "id" written below its parent: `n` is no include node, has an
// "id" that is not an edit (a reload would read the included file's), and is
// the first child of its parent with that tag and "id".
bool FoundAgainOnReload(CDBNode* n) {
    if (n->includeRef)
        return false;
    for (AttrCursor a(n); !a.Done(); a.Next())
        if (a.Record().name == names::kId)
            return !a.Modified() &&
                   Parent(n)->FindChildInterned(n->Tag(), a.Record().value.c_str()) == n;
    return false;
}

// True when the file written from `top` keeping the include elements carries
// every marked node of included content: each lies below `top` and is written
// as an element that a reload merges into the same node. A marked node is
// written with its marked included ancestors, so each of them is checked.
bool KeptIncludesCarryEverything(CDBNode* root, CDBNode* top) {
    for (DBNode* c = root->GetFirstChild(); IsReal(c); c = c->GetNextSibling()) {
        CDBNode* child = static_cast<CDBNode*>(c);
        if (!child->saveRoot)
            continue;
        bool carried = true;
        WalkSubtree(child, [&](CDBNode* n) {
            if (!carried || !n->saveRoot)
                return false;
            if (n->included && (child != top || !FoundAgainOnReload(n)))
                carried = false;
            return carried;
        });
        if (!carried)
            return false;
    }
    return true;
}

} // namespace

std::int32_t CTargetDB::SaveFile(const char* name, std::uint32_t indent, bool compact,
                                 bool keepIncludes) {
    // Opened first, so that a file that cannot be written leaves the marks
    // as they were; until Commit the target is not touched (a device or FIFO
    // is opened, nothing more), and a refusal removes the temporary file.
    AtomicFile file;
    if (!file.Open(name))
        return -1;
    // Kept, the include elements stay and the first child is written as it is.
    // Expanded, a document that is an include element stands for the content
    // grafted after it, which is written instead.
    DBNode* top = root->GetFirstChild();
    if (!keepIncludes)
        while (IsReal(top) && static_cast<CDBNode*>(top)->includeRef)
            top = top->GetNextSibling();
    if (keepIncludes && IsReal(root)) {
        CDBNode* r = static_cast<CDBNode*>(root);
        MarkSaveRoots(r);
        if (IsReal(top) && !KeptIncludesCarryEverything(r, static_cast<CDBNode*>(top))) {
            errno = EINVAL;
            return -1; // the file would load into other nodes; the old file stays
        }
    }
    // Only a text that loads back is written: one document element, names
    // and declared prefixes a parser accepts, values the version holds. The
    // check comes before anything is written, so that a refused save leaves
    // every file as it was.
    xmlout::Format format;
    format.indent = indent;
    format.compact = compact;
    format.keepIncludes = keepIncludes;
    format.xml11 = xml11;
    if (!IsReal(top) || !xmlout::Loadable(static_cast<CDBNode*>(top), format)) {
        errno = EINVAL;
        return -1;
    }
    std::ostream& out = file.Stream();
    out << (xml11 ? "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n\n"
                  : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n");
    xmlout::Write(out, static_cast<CDBNode*>(top), 0, format);
    return file.Commit() ? 0 : -1;
}
