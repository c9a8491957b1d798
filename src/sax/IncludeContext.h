// Bookkeeping shared by the nested parses of one outer parse: the chain of
// files being loaded (to stop include cycles) and the limits on include
// depth and on the number of included files.
#ifndef TARGETDB_SAX_INCLUDECONTEXT_H
#define TARGETDB_SAX_INCLUDECONTEXT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Platform.h"

constexpr std::uint32_t kDefaultMaxIncludeDepth = 64;
constexpr std::uint32_t kDefaultMaxIncludedFiles = 100000;

struct IncludeContext {
    std::vector<platform::FileId> chain; // the outer file first, then each open include
    std::size_t filesIncluded = 0;
    std::size_t maxDepth = kDefaultMaxIncludeDepth;
    std::size_t maxFiles = kDefaultMaxIncludedFiles;

    bool IsOpen(const platform::FileId& id) const {
        for (const platform::FileId& f : chain)
            if (f == id)
                return true;
        return false;
    }
};

#endif
