// The console dump of a subtree (DBNode::Print) written to any sink: a
// stdio stream, the caller's buffer, or the caller's function.
#ifndef TARGETDB_MODEL_DUMP_H
#define TARGETDB_MODEL_DUMP_H

#include <cstddef>
#include <cstdint>

#include "targetdb/TargetDBLines.h"

class CDBNode;

namespace targetdb {

// Receives the dump in stretches, each ending at a line end except perhaps
// the last.
class DumpSink {
public:
    virtual void Write(const char* text, std::size_t length) = 0;

protected:
    ~DumpSink() = default;
};

// Writes the dump of `node` and its subtree, its first line after `indent`
// blanks, as Print does.
void Dump(CDBNode* node, std::int32_t indent, DumpSink& sink);

// The dump into `buffer`: at most `size` - 1 bytes of it and a NUL (nothing
// when `size` is 0 or `buffer` is null). Returns the whole dump's length; a
// null `node` dumps as nothing.
std::size_t DumpToBuffer(CDBNode* node, std::int32_t indent, char* buffer, std::size_t size);
// The dump handed to `function` with `context`; -1, calling nothing, when
// `node` or `function` is null, else 0.
std::int32_t DumpToFunction(CDBNode* node, std::int32_t indent, TargetDBTextFunction function,
                            void* context);

} // namespace targetdb

#endif
