// The console dump: one line per node ("Tag: ..." with its marks) and per
// attribute, each level two blanks deeper. The lines are made in memory and
// handed to a sink a stretch at a time; Print's sink is a stdio stream.

#include <cstdio>
#include <string>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/Dump.h"
#include "model/Walk.h"

using targetdb::AttrCursor;
using targetdb::AttrRecord;
using targetdb::DumpSink;
using targetdb::NameTable;
using targetdb::TreeStorage;
namespace walk = targetdb::walk;

namespace {

// Collects whole lines and hands them on when enough have gathered.
class Lines {
public:
    explicit Lines(DumpSink& sink) : sink_(sink) {}
    ~Lines() { Flush(); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    std::string& Text() { return text_; }
    void EndLine() {
        text_ += '\n';
        if (text_.size() >= kStretch)
            Flush();
    }
    void Flush() {
        if (!text_.empty())
            sink_.Write(text_.c_str(), text_.size());
        text_.clear();
    }

private:
    static constexpr std::size_t kStretch = 1 << 16;
    DumpSink& sink_;
    std::string text_;
};

class StreamSink final : public DumpSink {
public:
    explicit StreamSink(FILE* stream) : stream_(stream) {}
    void Write(const char* text, std::size_t length) override {
        std::fwrite(text, 1, length, stream_);
    }

private:
    FILE* stream_;
};

void Blanks(std::string& out, std::int64_t count) {
    if (count > 0)
        out.append(static_cast<std::size_t>(count), ' ');
}

// `indent` and two blanks for each of `levels`, at most INT32_MAX.
std::int32_t Deeper(std::int32_t indent, std::size_t levels) {
    std::int64_t room = std::int64_t(INT32_MAX) - indent;
    if (levels > static_cast<std::uint64_t>(room) / 2)
        return INT32_MAX;
    return static_cast<std::int32_t>(indent + 2 * static_cast<std::int64_t>(levels));
}

void AttributeLine(Lines& lines, std::int32_t indent, const NameTable& names,
                   targetdb::NameId name, const AttrRecord& record, bool modified) {
    std::string& out = lines.Text();
    Blanks(out, indent);
    out += "  ";
    out += names.Text(name);
    out += " = ";
    // As "%s" prints it: up to its first NUL.
    out += record.value.c_str();
    if (modified)
        out += " <modified>";
    lines.EndLine();
}

} // namespace

namespace targetdb {

void Dump(CDBNode* node, std::int32_t indent, DumpSink& sink) {
    Lines lines(sink);
    walk::Subtree(node, [&](CDBNode* n, std::size_t depth) {
        std::int32_t in = Deeper(indent, depth);
        Blanks(lines.Text(), in);
        const char* tag = n->TagText();
        if (*tag != '\0') {
            std::string& out = lines.Text();
            out += "Tag: ";
            out += tag;
            if (n->modified)
                out += " <modified>";
            if (n->saveRoot)
                out += " <save-root>";
            lines.EndLine();
        }
        for (AttrCursor a(n); !a.Done(); a.Next())
            AttributeLine(lines, Deeper(in, 1), n->Names(), a.Name(), a.Record(), a.Modified());
        return walk::Next::kChildren;
    });
}

} // namespace targetdb

void CDBAttribute::Print(FILE* stream, std::int32_t indent) {
    StreamSink sink(stream);
    Lines lines(sink);
    AttributeLine(lines, indent, TreeStorage::Of(this).names, name_, *record, modified);
}

void CDBNode::Print(FILE* stream, std::int32_t indent) {
    StreamSink sink(stream);
    targetdb::Dump(this, indent, sink);
}
