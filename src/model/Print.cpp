// The console dump: one line per node ("Tag: ..." with its marks) and per
// attribute, each level two blanks deeper.

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Walk.h"

using targetdb::AttrCursor;
using targetdb::AttrRecord;
using targetdb::NameTable;
using targetdb::TreeStorage;
namespace walk = targetdb::walk;

namespace {

void PrintBlanks(FILE* stream, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        std::fprintf(stream, " ");
}

// `indent` and two blanks for each of `levels`, at most INT32_MAX.
std::int32_t Deeper(std::int32_t indent, std::size_t levels) {
    std::int64_t room = std::int64_t(INT32_MAX) - indent;
    if (levels > static_cast<std::uint64_t>(room) / 2)
        return INT32_MAX;
    return static_cast<std::int32_t>(indent + 2 * static_cast<std::int64_t>(levels));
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
    walk::Subtree(this, [&](CDBNode* n, std::size_t depth) {
        std::int32_t in = Deeper(indent, depth);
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
            PrintAttribute(stream, Deeper(in, 1), n->Names(), a.Record(), a.Modified());
        return walk::Next::kChildren;
    });
}
