// Where the object's printed lines go, and the dump of the tree into the
// caller's memory.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBSettings. Reach them with
//   static_cast<TargetDBOutput*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names. The destinations and the function types are in
// targetdb/TargetDBLines.h.
//
// The printed lines are those a parse prints: the progress lines of the
// verbose setting, the parser's warnings and errors, failed includes, and,
// with the verbose setting, the exception that ended a parse. They go where
// the object that runs the parse says, also when they come from the parse of
// an included file. What a parse reports is kept in its diagnostic records
// (TargetDBProvenance) wherever the lines go. The destination belongs to the
// object: independent objects used on different threads each print where
// their own setting says. Reset and Close restore the console.
#ifndef TARGETDB_TARGETDBOUTPUT_H
#define TARGETDB_TARGETDBOUTPUT_H

#include <cstddef>
#include <cstdint>

#include "targetdb/TargetDBLines.h"
#include "targetdb/TargetDBSettings.h"

class TargetDBOutput : public TargetDBSettings {
public:
    // Where the next parses print: TARGETDB_OUTPUT_CONSOLE (the default, the
    // process's standard output), TARGETDB_OUTPUT_NONE (nowhere), or
    // TARGETDB_OUTPUT_FUNCTION (`function` gets each text with `context`).
    // `function` and `context` are kept only for TARGETDB_OUTPUT_FUNCTION.
    // Returns 0; -1, with the setting unchanged, for an unknown destination
    // or TARGETDB_OUTPUT_FUNCTION without a function.
    virtual std::int32_t SetOutput(std::int32_t destination, TargetDBLineFunction function,
                                   void* context) = 0;
    // The destination set last (TARGETDB_OUTPUT_...).
    virtual std::int32_t GetOutput() = 0;

    // The dump of `node` that DBNode::Print(stream, indent) writes, into
    // `buffer`: at most `size` - 1 bytes of it and a terminating NUL (nothing
    // when `size` is 0; `buffer` may then be null). Returns the dump's whole
    // length in bytes, without the NUL, so that a result of `size` or more
    // says the dump was cut: call again with a buffer one byte longer than
    // the result. A null `node` dumps as nothing (0). `node` may be a node
    // of any object's tree, or the null node.
    virtual std::size_t DumpNode(DBNode* node, std::int32_t indent, char* buffer,
                                 std::size_t size) = 0;
    // The same dump, handed to `function` with `context` in stretches that
    // each end at a line end (the last may not, when the dump does not).
    // Returns 0; -1, calling nothing, when `node` or `function` is null.
    virtual std::int32_t DumpNodeTo(DBNode* node, std::int32_t indent,
                                    TargetDBTextFunction function, void* context) = 0;
};

#endif
