// Limits on include and instance elements for one parse.
//
// The object returned by CreateParserCPP also implements this interface: its
// three operations follow the twenty of TargetDB (Close, SetIncluded and
// GetStatus), then the limit operations. Reach them with
//   static_cast<TargetDBLimits*>(CreateParserCPP())
#ifndef TARGETDB_TARGETDBLIMITS_H
#define TARGETDB_TARGETDBLIMITS_H

#include <cstdint>

#include "targetdb/TargetDB.h"

class TargetDBLimits : public TargetDB {
public:
    // Releases the tree, the parser and the handler; the next ParseFile or
    // Reset makes new ones with default settings.
    virtual void Close() = 0;
    // Marks the nodes of the next parse as coming from an included file.
    virtual void SetIncluded(bool included) = 0;
    // The status of the last parse, as ParseFile returned it.
    virtual std::int32_t GetStatus() = 0;
    // How deep include elements may nest (default 64) and how many files one
    // outer parse may include in all (default 100000). An include beyond a
    // limit is not loaded: a line naming the file and the limit is printed,
    // the parse goes on and returns -1. Zero keeps the current value.
    virtual void SetIncludeLimits(std::uint32_t maxDepth, std::uint32_t maxFiles) = 0;
    virtual std::uint32_t GetMaxIncludeDepth() = 0;
    virtual std::uint32_t GetMaxIncludedFiles() = 0;
};

#endif
