// Writing the tree back to an XML file: the declaration, an empty line and
// the document element, fully expanded or keeping the include elements.

#include <cerrno>

#include "database/CTargetDB.h"
#include "database/IncludeGroups.h"
#include "model/DBNodeMgr.h"
#include "model/Walk.h"
#include "model/WriteXml.h"
#include "support/AtomicFile.h"

using targetdb::AtomicFile;
using targetdb::AttrCursor;
using targetdb::IsRealNode;
namespace names = targetdb::names;
namespace walk = targetdb::walk;
namespace xmlout = targetdb::xmlout;

namespace {

CDBNode* Parent(CDBNode* n) {
    return static_cast<CDBNode*>(n->Parent());
}

// A node that a save keeping the include elements must reach: an edited
// node, an included node holding values the loaded file merged into it, or
// a node of the loaded file that hangs below included content.
bool MustBeWritten(CDBNode* n) {
    if (n->modified)
        return true;
    if (!n->included) {
        CDBNode* parent = Parent(n);
        return IsRealNode(parent) && parent->included;
    }
    for (AttrCursor a(n); !a.Done(); a.Next())
        if (a.Contributed())
            return true;
    return false;
}

// Whether a node of the loaded file's own, written as it is, loads back as
// itself. An include node must not have been merged into by an ordinary
// element of the same tag and "id": written as one element, what that
// element held would be laid over the included content and its children
// would load after the content. Any other node with an "id" must be the
// first of its siblings with its tag and "id", or a reload merges it into
// the one before.
bool WrittenAsItIs(CDBNode* n, const targetdb::Provenance& sites) {
    if (n->includeRef)
        return !IsRealNode(n->FirstChild()) && sites.SiteCount(n) <= 1;
    CDBNode* parent = Parent(n);
    if (!IsRealNode(parent))
        return true;
    targetdb::AttrRecord* id = n->IdRecord();
    return id == nullptr || parent->FindChildInterned(n->Tag(), id->value.c_str()) == n;
}

// Marks every node that must be written or has such a node below it,
// walking the nodes below `root` in document order. Each node's mark is set
// on its visit and passed to its parent when the walk leaves it. False when
// a node of the loaded file's own would not load back as itself.
bool MarkSaveRoots(CDBNode* root, const targetdb::Provenance& sites) {
    DBNode* first = root->FirstChild();
    if (!IsRealNode(first))
        return true;
    bool expressible = true;
    walk::Chain(
        static_cast<CDBNode*>(first),
        [&](CDBNode* n, std::size_t) {
            n->saveRoot = MustBeWritten(n);
            if (!n->included && !WrittenAsItIs(n, sites))
                expressible = false;
            return walk::Next::kChildren;
        },
        [](CDBNode* n, std::size_t) {
            CDBNode* parent = Parent(n);
            if (n->saveRoot && parent != NULL_NODE)
                parent->saveRoot = true;
        });
    return expressible;
}

// False when elements of the document the tree was loaded from would be left
// out: a top file whose document element is an include element with
// elements written inside it has them as children of the root after the
// content it grafted, and only one document element is written (the
// content, expanded; the include element, kept). A further document that a
// later parse added beside the first is not written, as always.
bool DocumentHoldsEverything(CDBNode* root, CDBNode* top, bool keepIncludes,
                             const targetdb::Provenance& sites) {
    CDBNode* first = static_cast<CDBNode*>(root->FirstChild());
    targetdb::Site own;
    if (!first->includeRef || !sites.GetSite(first, 0, own))
        return true;
    CDBNode* last = top;
    if (keepIncludes)
        last = targetdb::RunOf(top, sites).last;
    targetdb::Site site;
    for (DBNode* n = last->NextSibling(); IsRealNode(n); n = n->GetNextSibling())
        if (sites.GetSite(static_cast<CDBNode*>(n), 0, site) && site.file == own.file)
            return false;
    return true;
}

// True when a reload of the saved file finds `n` again from an element with
// its tag and "id" written below its parent: `n` is no include node, has an
// "id" that is not an edit (a reload would read the included file's), and is
// the first child of its parent with that tag and "id".
bool FoundAgainOnReload(CDBNode* n) {
    if (n->includeRef)
        return false;
    for (AttrCursor a(n); !a.Done(); a.Next())
        if (a.Name() == names::kId)
            return !a.Modified() &&
                   Parent(n)->FindChildInterned(n->Tag(), a.Record().value.c_str()) == n;
    return false;
}

// True when the file written from `top` keeping the include elements carries
// every marked node of included content: each lies below `top` and is written
// as an element that a reload merges into the same node. A marked node is
// written with its marked included ancestors, so each of them is checked.
bool KeptIncludesCarryEverything(CDBNode* root, CDBNode* top) {
    for (DBNode* c = root->GetFirstChild(); IsRealNode(c); c = c->GetNextSibling()) {
        CDBNode* child = static_cast<CDBNode*>(c);
        if (!child->saveRoot)
            continue;
        CDBNode* lost = walk::Subtree(child, [&](CDBNode* n, std::size_t) {
            if (!n->saveRoot)
                return walk::Next::kSkipChildren;
            if (n->included && (child != top || !FoundAgainOnReload(n)))
                return walk::Next::kStop;
            return walk::Next::kChildren;
        });
        if (lost != nullptr)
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
        while (IsRealNode(top) && static_cast<CDBNode*>(top)->includeRef)
            top = top->GetNextSibling();
    if (keepIncludes && IsRealNode(root)) {
        CDBNode* r = static_cast<CDBNode*>(root);
        // Run first, for the marks it leaves, whatever else refuses the save.
        bool expressible = MarkSaveRoots(r, provenance);
        if (notKeepable || !expressible ||
            (IsRealNode(top) && !KeptIncludesCarryEverything(r, static_cast<CDBNode*>(top)))) {
            errno = EINVAL;
            return -1; // the file would load into other nodes; the old file stays
        }
    }
    // Every element of the loaded document must be in the one written.
    if (IsRealNode(top) && !DocumentHoldsEverything(static_cast<CDBNode*>(root),
                                                    static_cast<CDBNode*>(top), keepIncludes,
                                                    provenance)) {
        errno = EINVAL;
        return -1;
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
    format.followIncludes = settings.expandIncludes;
    if (!IsRealNode(top) || !xmlout::Loadable(static_cast<CDBNode*>(top), format)) {
        errno = EINVAL;
        return -1;
    }
    std::ostream& out = file.Stream();
    out << (xml11 ? "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n\n"
                  : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n");
    xmlout::Write(out, static_cast<CDBNode*>(top), 0, format);
    return file.Commit() ? 0 : -1;
}
