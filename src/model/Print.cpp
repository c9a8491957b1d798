// The console dump: one line per node ("Tag: ..." with its marks) and per
// attribute, each level two blanks deeper. Walked with an explicit stack.

#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

namespace {

void PrintBlanks(FILE* stream, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        std::fprintf(stream, " ");
}

std::int32_t Deeper(std::int32_t indent) {
    return indent > INT32_MAX - 2 ? INT32_MAX : indent + 2;
}

void PrintAttribute(FILE* stream, std::int32_t indent, const NameTable& names,
                    const AttrRecord& record, bool modified) {
    PrintBlanks(stream, indent);
    std::fprintf(stream, "  %s = %s", names.Text(record.name), record.value.c_str());
    if (modified)
        std::fprintf(stream, " <modified>");
    std::fprintf(stream, "\n");
}

} // namespace

void CDBAttribute::Print(FILE* stream, std::int32_t indent) {
    PrintAttribute(stream, indent, TreeStorage::Of(this).names, *record, modified);
}

void CDBNode::Print(FILE* stream, std::int32_t indent) {
    struct Frame {
        DBNode* next; // the next child to print
        std::int32_t indent;
    };
    std::vector<Frame> stack;
    auto printOne = [&](CDBNode* n, std::int32_t in) {
        PrintBlanks(stream, in);
        const char* tag = n->TagText();
        if (*tag != '\0') {
            std::fprintf(stream, "Tag: %s", tag);
            if (n->modified)
                std::fprintf(stream, " <modified>");
            if (n->saveRoot)
                std::fprintf(stream, " <save-root>");
            std::fprintf(stream, "\n");
        }
        for (AttrCursor a(n); !a.Done(); a.Next())
            PrintAttribute(stream, Deeper(in), n->Names(), a.Record(), a.Modified());
        if (this != NULL_NODE && n->firstChild != NULL_NODE && n->firstChild != nullptr)
            stack.push_back(Frame{n->firstChild, Deeper(in)});
    };
    printOne(this, indent);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == NULL_NODE || top.next == nullptr) {
            stack.pop_back();
            continue;
        }
        CDBNode* n = static_cast<CDBNode*>(top.next);
        top.next = n->nextSibling;
        printOne(n, top.indent); // may grow the stack: `top` is not used after this
    }
}
