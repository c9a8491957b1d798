// Include and instance elements: an include node that records the element
// itself goes under the current node, the file named by "href" is loaded
// into a tree of its own, and that tree's top element is grafted right
// after the include node.

#include "model/DBNodeMgr.h"
#include "sax/IncludedFileLoader.h"
#include "sax/SAXHandler.h"
#include "util/Utf8.h"

using targetdb::IncludedFileLoader;
using targetdb::NameId;
using targetdb::Site;
namespace utf8 = targetdb::utf8;

namespace {

const XMLCh kHref[] = {u'h', u'r', u'e', u'f', 0};

} // namespace

CDBNode* SAXHandler::processInclude(NameId name, CDBNode*& includeNode,
                                    xercesc::AttributeList& attributes, const Site& site) {
    CDBNode* current = static_cast<CDBNode*>(currentNode);

    const XMLCh* xhref = attributes.getValue(kHref);
    utf8::Buffer href;
    href.Assign(xhref);

    // The include node is no element placed by the merge rule: it is always
    // appended, before it takes its tag, so that its parent's keys of its
    // children hold it as they always have.
    CDBNode* node = DBNodeMgr::CreateNode(*storage_);
    current->AppendChild(node);
    node->SetInternedTag(name);
    node->SetParent(current);
    node->included = isIncluded;
    node->includeRef = true;
    includeNode = current == NULL_NODE ? nullptr : node;
    if (includeNode == nullptr)
        delete node; // nothing to hang it under
    else
        provenance->AddSite(includeNode, site);

    // ParseFile hands every parse its include loader before the parser runs.
    includeElement_.file.assign(settings.fileName);
    includeElement_.line = site.line;
    includeElement_.column = site.column;
    IncludedFileLoader::Loaded loaded =
        includeLoader->Load(xhref ? href.c_str() : nullptr, settings, includeElement_, depth_,
                            *storage_);
    if (loaded.status != 0)
        status = -1;
    if (loaded.deepest > deepest_)
        deepest_ = loaded.deepest;
    includeStopped_ = loaded.depthLimitReached;

    // Move every top-level node of the loaded tree under the current node.
    // The include element's attributes go to the content it stands for: the
    // first moved node that is no include node (a file whose top element is
    // an include element brings that element's include node first). When
    // only include nodes came back, they go nowhere.
    if (loaded.top == nullptr || current == NULL_NODE)
        return nullptr;
    CDBNode* first = loaded.top.release();
    current->AppendChild(first);
    CDBNode* content = nullptr;
    for (DBNode* n = first; n != NULL_NODE; n = n->GetNextSibling()) {
        CDBNode* moved = static_cast<CDBNode*>(n);
        moved->SetParent(current);
        if (content == nullptr && !moved->includeRef)
            content = moved;
    }
    return content;
}
