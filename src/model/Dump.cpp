// The dump of a subtree into the caller's buffer or function.

#include "model/Dump.h"

#include <algorithm>
#include <cstring>

namespace targetdb {

namespace {

// Fills the caller's buffer as far as it goes and counts the whole dump.
class BufferSink final : public DumpSink {
public:
    // One byte is held back for the NUL: size 10 leaves room for 9, and sizes 0 and 1 leave none.
    BufferSink(char* buffer, std::size_t size) : buffer_(buffer), room_(size > 0 ? size - 1 : 0) {}
    void Write(const char* text, std::size_t length) override {
        if (written_ < room_) {
            // With room 9 and 6 bytes written, a 5-byte stretch is cut to 3.
            std::size_t n = std::min(length, room_ - written_);
            std::memcpy(buffer_ + written_, text, n);
            written_ += n;
        }
        // Counts dropped bytes too, so the caller learns the full length.
        total_ += length;
    }
    std::size_t Written() const { return written_; }
    std::size_t Total() const { return total_; }

private:
    char* buffer_;
    std::size_t room_;
    std::size_t written_ = 0;
    std::size_t total_ = 0;
};

class FunctionSink final : public DumpSink {
public:
    FunctionSink(TargetDBTextFunction function, void* context)
        : function_(function), context_(context) {}
    // Passes each stretch on uncopied, so the function runs once per Write.
    void Write(const char* text, std::size_t length) override { function_(context_, text, length); }

private:
    TargetDBTextFunction function_;
    void* context_;
};

} // namespace

std::size_t DumpToBuffer(CDBNode* node, std::int32_t indent, char* buffer, std::size_t size) {
    // A null buffer counts as size 0, which also keeps the NUL below from being written through
    // it.
    if (buffer == nullptr)
        size = 0;
    BufferSink sink(buffer, size);
    if (node != nullptr)
        Dump(node, indent, sink);
    if (size > 0)
        buffer[sink.Written()] = '\0';
    // Excludes the NUL: a 14-byte dump into size 10 stores 9 bytes and returns 14, so a full copy
    // needs 15.
    return sink.Total();
}

std::int32_t DumpToFunction(CDBNode* node, std::int32_t indent, TargetDBTextFunction function,
                            void* context) {
    if (node == nullptr || function == nullptr)
        return -1;
    FunctionSink sink(function, context);
    Dump(node, indent, sink);
    return 0;
}

} // namespace targetdb
