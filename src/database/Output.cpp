// Where the object's printed lines go, and the dump of a subtree into the
// caller's buffer or function.

#include "database/CTargetDB.h"
#include "model/CDBNode.h"
#include "model/Dump.h"

// Sets where printed lines go and forwards subtree dumps. SetOutput keeps its choice in output,
// which an outer parse applies for its whole run; the dumps are not given it and write to the
// caller's own buffer or function. A refused setting returns -1 and leaves the earlier one in
// force.
std::int32_t CTargetDB::SetOutput(std::int32_t destination, TargetDBLineFunction function,
                                  void* context) {
    switch (destination) {
    case TARGETDB_OUTPUT_CONSOLE:
    case TARGETDB_OUTPUT_NONE:
        // Resetting the whole record drops the function and context of an earlier call.
        output = targetdb::console::Destination();
        output.where = destination;
        return 0;
    case TARGETDB_OUTPUT_FUNCTION:
        if (function == nullptr)
            return -1;
        output.where = destination;
        output.function = function;
        output.context = context;
        return 0;
    default:
        return -1;
    }
}

std::size_t CTargetDB::DumpNode(DBNode* node, std::int32_t indent, char* buffer,
                                std::size_t size) {
    return targetdb::DumpToBuffer(static_cast<CDBNode*>(node), indent, buffer, size);
}

std::int32_t CTargetDB::DumpNodeTo(DBNode* node, std::int32_t indent,
                                   TargetDBTextFunction function, void* context) {
    return targetdb::DumpToFunction(static_cast<CDBNode*>(node), indent, function, context);
}
