// Include and instance elements as parts of the tree's structure: adding one
// that loads its file as a parse would, and finding which nodes one element
// stands for.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBAddresses. Reach them with
//   static_cast<TargetDBStructure*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names.
//
// An include element that was followed stands in the tree as its include
// node followed by the nodes grafted from its file: the file's top element,
// and before it the include nodes and content of a file whose top element is
// itself an include element. The edits of TargetDB and TargetDBExtension
// treat that run of siblings as one, so that the tree stays what a load of
// the saved file gives:
// - RemoveNode of the include node, or of any node of the run, removes the
//   whole run. A node removed below included content, or an attribute
//   removed from included content, cannot be written by a save that keeps
//   the include elements: such a save returns -1 (errno EINVAL) and writes
//   nothing until the tree is released; an expanded save still writes it.
// - SetAttribute on an include node lays the value over the content it
//   grafted, as loading the element would, unless the content holds a value
//   of that name that an edit or the loaded file put there. Setting another
//   "href" loads the named file in place of the old content, whose nodes are
//   released. Where the tree cannot stay what a load gives (an attribute new
//   to the include element while the content holds edited or merged values,
//   which a load would place after it; an "id" that an element of the loaded
//   file merged into the content by), saves keeping the include elements are
//   refused as above.
// - RemoveAttribute of "href" from an include node releases the content it
//   grafted, and the node becomes an ordinary element, as a load of the
//   element without "href" reads it. Removing another attribute that it laid
//   over the content refuses later saves keeping the include elements: the
//   content's own value is not known.
// - AddNode under an include node returns the null node: an element written
//   inside an include element does not load below it.
// Saves also refuse (-1, errno EINVAL, nothing written) a tree whose file
// would load otherwise: keeping the include elements, an include node that
// an ordinary element of its tag and "id" was merged into, and a node of the
// loaded file that a reload would merge into an earlier sibling; either way,
// an ordinary include or instance element with an "href" while include
// elements are followed, and elements of a top file's include element that
// one document element cannot hold.
#ifndef TARGETDB_TARGETDBSTRUCTURE_H
#define TARGETDB_TARGETDBSTRUCTURE_H

#include "targetdb/TargetDBAddresses.h"

class TargetDBStructure : public TargetDBAddresses {
public:
    // Adds, as the last child of `parent`, an include node with the tag `tag`
    // ("include" or "instance") and the attributes "id" (unless `id` is null)
    // and "href" (`href`), in this order, all marked modified; then loads the
    // file `href` names, from the folder of the file last parsed (the current
    // directory when none was), with this object's settings, and grafts its
    // content after the include node with the node's attributes laid over
    // it, as a parse of the element would. What the load reports is printed and
    // recorded as a parse's reports are (GetDiagnostic), added to those of the
    // last parse. Returns the include node, also when the file could not be
    // loaded (nothing is grafted then, and GetStatus() reads -1; it reads 0
    // after a load without errors). The include node's one site is the file
    // last parsed, at line 0. The null node, with nothing changed, when
    // an argument is null, `tag` is neither name, `parent` is the null node,
    // an include node or no node of this object's tree, or the object does
    // not follow include elements (SetExpandIncludes(false)).
    virtual DBNode* AddInclude(DBNode* parent, const char* tag, const char* href,
                               const char* id) = 0;
    // The include node that heads the run `node` belongs to, the one that
    // RemoveNode of `node` removes with it: `node` itself for an include node
    // among ordinary siblings, else the include node before it (the outermost
    // one, when files whose top elements are include elements are nested, so
    // that an include node inside a run gives the run's head); the null node
    // for a node of no run.
    virtual DBNode* GetIncludeNode(DBNode* node) = 0;
    // The last node of the run that `includeNode` heads, which RemoveNode of
    // it removes: `includeNode` itself when nothing was grafted; the null
    // node when `includeNode` is no include node of this object's tree.
    virtual DBNode* GetLastGrafted(DBNode* includeNode) = 0;
};

#endif
