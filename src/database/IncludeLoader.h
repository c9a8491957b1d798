// The loader of included files for one outer parse: each include is parsed
// by a nested database object, and the chain of files being loaded and the
// limits on include depth and on the number of included files are kept
// here, shared by the nested parses.
#ifndef TARGETDB_DATABASE_INCLUDELOADER_H
#define TARGETDB_DATABASE_INCLUDELOADER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Platform.h"
#include "sax/IncludedFileLoader.h"

constexpr std::uint32_t kDefaultMaxIncludeDepth = 64;
constexpr std::uint32_t kDefaultMaxIncludedFiles = 100000;

class IncludeLoader final : public IncludedFileLoader {
public:
    // `topFile` is the outer parse's own file, the first of the chain.
    IncludeLoader(const char* topFile, std::size_t maxDepth, std::size_t maxFiles);
    IncludeLoader(const IncludeLoader&) = delete;
    IncludeLoader& operator=(const IncludeLoader&) = delete;

    Loaded Load(const char* href, const ParseSettings& includer) override;

private:
    bool IsOpen(const platform::FileId& id) const;

    std::vector<platform::FileId> chain_; // the outer file first, then each open include
    std::size_t filesIncluded_ = 0;
    std::size_t maxDepth_;
    std::size_t maxFiles_;
};

#endif
