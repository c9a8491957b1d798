// Include and instance elements: the file named by "href" is loaded by a
// nested database object and its top element is grafted under the current
// node, right after an include node that records the element itself.

#include <cstdio>
#include <string>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "platform/Platform.h"
#include "sax/IncludeContext.h"
#include "sax/SAXHandler.h"
#include "util/ConsoleTrace.h"
#include "util/Utf8.h"

namespace {

const XMLCh kHref[] = {u'h', u'r', u'e', u'f', 0};

// Keeps the chain of open files in step with the nested parse.
class OpenFile {
public:
    OpenFile(IncludeContext& context, const platform::FileId& id) : context_(context) {
        context_.chain.push_back(id);
        ++context_.filesIncluded;
    }
    ~OpenFile() { context_.chain.pop_back(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    IncludeContext& context_;
};

} // namespace

CDBNode* SAXHandler::processInclude(NameId name, CDBNode*& includeNode,
                                    xercesc::AttributeList& attributes) {
    CDBNode* current = static_cast<CDBNode*>(currentNode);
    CTargetDB nested;

    const XMLCh* xhref = attributes.getValue(kHref);
    utf8::Buffer href;
    href.Assign(xhref);
    const char* hrefArg = xhref ? href.c_str() : nullptr;
    const char* hrefShown = xhref ? href.c_str() : "(no href)";

    CDBNode* node = g_nodeMgr.CreateNode();
    current->AppendChild(node);
    node->SetInternedTag(name);
    node->SetParent(current);
    node->included = isIncluded;
    node->includeRef = true;
    includeNode = current == NULL_NODE ? nullptr : node;
    if (includeNode == nullptr)
        delete node; // nothing to hang it under

    // The name is resolved first so that an include of a file that is being
    // loaded already is refused with its one message and nothing else.
    const char* resolved = nested.ResolveFileName(hrefArg);
    platform::FileId fileId;
    // ParseFile hands every parse its include bookkeeping before the parser runs.
    IncludeContext& context = *includeContext;
    if (resolved != nullptr && platform::GetFileId(resolved, fileId) && context.IsOpen(fileId)) {
        Quorvel::ConsoleTrace(stdout, "Error: Recursive include of file: %s from %s\n", hrefShown,
                              fileName);
        status = -1;
        return nullptr;
    }

    if (verbose)
        Quorvel::ConsoleTrace(stdout, "  Starting new parser to include: %s\n", hrefShown);

    nested.SetVerbose(verbose);
    nested.SetSchemaLocation(schemaLocation);
    nested.SetIncluded(true);
    nested.SetRootFilter(rootFilter);

    if (resolved == nullptr) {
        Quorvel::ConsoleTrace(stdout, "Error: Unable to load included file: %s from %s\n",
                              hrefShown, fileName);
        status = -1;
        return nullptr;
    }

    const char* limitReport = nullptr;
    std::size_t limit = 0;
    if (context.chain.size() > context.maxDepth) {
        limitReport = "Error: Exceeded the include depth limit of %zu with file: %s from %s\n";
        limit = context.maxDepth;
    } else if (context.filesIncluded >= context.maxFiles) {
        limitReport = "Error: Exceeded the limit of %zu included files with file: %s from %s\n";
        limit = context.maxFiles;
    }
    if (limitReport != nullptr) {
        Quorvel::ConsoleTrace(stdout, limitReport, limit, hrefShown, fileName);
        status = -1;
        return nullptr;
    }

    std::int32_t result;
    {
        OpenFile open(context, fileId);
        nested.SetIncludeContext(&context);
        result = nested.ParseFile(hrefArg, true);
    }
    if (result != 0)
        status = -1;

    // Move every top-level node of the nested tree under the current node;
    // the first one receives the include element's attributes.
    CDBNode* nestedRoot = static_cast<CDBNode*>(nested.GetRoot());
    DBNode* first = nestedRoot->GetFirstChild();
    if (first == NULL_NODE || current == NULL_NODE)
        return nullptr;
    nestedRoot->SetFirstChild(nested.GetNullNode());
    current->AppendChild(first);
    for (DBNode* n = first; n != NULL_NODE; n = n->GetNextSibling())
        static_cast<CDBNode*>(n)->SetParent(current);
    return static_cast<CDBNode*>(first);
}
