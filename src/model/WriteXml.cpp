// XML rendering of nodes and attributes. A node writes its attributes in
// list order and then its children in sibling order; the subtree is walked
// with an explicit stack so that depth costs heap, not call stack.

#include <cstring>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/NameTable.h"

namespace {

void WriteBlanks(std::ostream& out, std::int64_t count) {
    static const char kBlanks[] =
        "                                                                ";
    constexpr std::int64_t kChunk = sizeof kBlanks - 1;
    while (count > 0) {
        std::int64_t n = count < kChunk ? count : kChunk;
        out.write(kBlanks, static_cast<std::streamsize>(n));
        count -= n;
    }
}

// The five markup characters become entities; "&" first in effect, so an
// entity already in the value is escaped again. Tab, line feed and carriage
// return become character references, because a parser reading them raw in
// an attribute value turns each into a space.
void WriteEscaped(std::ostream& out, const char* text) {
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
        const char* entity;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\t':
            entity = "&#9;";
            break;
        case '\n':
            entity = "&#10;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        default:
            continue;
        }
        out.write(run, p - run);
        out << entity;
        run = p + 1;
    }
    out << run;
}

std::int32_t AddIndent(std::int32_t depth, std::uint32_t indent) {
    std::int64_t d = static_cast<std::int64_t>(depth) + indent;
    return d > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(d);
}

// CDBAttribute::WriteXml for a record, which the node writer reads without
// making attribute objects.
void WriteAttribute(std::ostream& out, std::int32_t depth, bool compact, bool nodeIncluded,
                    bool keepIncludes, const NameTable& names, const AttrRecord& record,
                    bool modified, bool contributed) {
    if (keepIncludes && nodeIncluded && !modified && !contributed && record.name != names::Id())
        return;
    if (compact) {
        out << ' ';
    } else {
        out << '\n';
        WriteBlanks(out, depth);
    }
    out << names.Text(record.name) << (compact ? "=\"" : " = \"");
    WriteEscaped(out, record.value.c_str());
    out << '"';
}

} // namespace

void CDBAttribute::WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t /*indent*/,
                            bool compact, bool nodeIncluded, bool keepIncludes) {
    WriteAttribute(out, depth, compact, nodeIncluded, keepIncludes, TreeStorage::Of(this).names,
                   *record, modified, contributed);
}

void CDBNode::WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                       bool keepIncludes) {
    struct Frame {
        CDBNode* node;
        DBNode* next; // the next child to visit
        std::int32_t depth;
        bool written;
    };
    std::vector<Frame> stack;

    // Writes the start of `n` and, when it has children, pushes it so that
    // they follow; an element without children is finished at once.
    auto enter = [&](CDBNode* n, std::int32_t d) {
        bool written = !keepIncludes || !n->included || n->saveRoot;
        std::int32_t childDepth = AddIndent(d, indent);
        if (written) {
            WriteBlanks(out, d);
            const NameTable& names = n->Names();
            out << '<' << names.Text(n->tag);
            for (AttrCursor a(n); !a.Done(); a.Next())
                WriteAttribute(out, childDepth, compact, n->included, keepIncludes, names,
                               a.Record(), a.Modified(), a.Contributed());
        }
        if (n->firstChild == NULL_NODE || n->firstChild == nullptr) {
            if (written)
                out << "/>\n";
            return;
        }
        if (written)
            out << ">\n";
        stack.push_back(Frame{n, n->firstChild, d, written});
    };

    enter(this, depth);
    while (!stack.empty()) {
        Frame& top = stack.back();
        DBNode* c = top.next;
        if (c == NULL_NODE || c == nullptr) {
            if (top.written) {
                WriteBlanks(out, top.depth);
                out << "</" << top.node->TagText() << ">\n";
            }
            stack.pop_back();
            continue;
        }
        CDBNode* child = static_cast<CDBNode*>(c);
        top.next = child->nextSibling;
        if (!keepIncludes && child->includeRef)
            continue;
        std::int32_t childDepth = AddIndent(top.depth, indent);
        enter(child, childDepth); // may grow the stack: `top` is not used after this
    }
}
