#include "database/IncludeCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace targetdb {

namespace includecache {
namespace {
std::atomic<bool> enabled{true};
// Past this, a database of many large files, each included once, would hold
// a second copy of itself until the parse ends.
constexpr std::size_t kDefaultKeptBytesLimit = std::size_t(64) << 20;
std::atomic<std::size_t> keptBytesLimit{kDefaultKeptBytesLimit};
} // namespace

// The setters are declared for the tests only, in
// tests/support/IncludeCacheSwitches.h: the library never calls them.
void SetKeptBytesLimit(std::size_t bytes) {
    keptBytesLimit.store(bytes != 0 ? bytes : kDefaultKeptBytesLimit, std::memory_order_relaxed);
}

std::size_t KeptBytesLimit() {
    return keptBytesLimit.load(std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}

bool Enabled() {
    return enabled.load(std::memory_order_relaxed);
}

} // namespace includecache

// Every setting that a nested parse reads: one outer parse hands the same
// to all of them, but a kept result is only ever reused under its own.
std::uint32_t IncludeCache::Settings(const ParseSettings& settings) const {
    std::uint32_t i = 0;
    for (; i < settings_.size(); ++i) {
        const ParseSettings& kept = settings_[i];
        if (kept.verbose == settings.verbose && kept.expandIncludes == settings.expandIncludes &&
            kept.allowExternalEntities == settings.allowExternalEntities &&
            kept.maxDepth == settings.maxDepth &&
            std::strcmp(kept.schemaLocation, settings.schemaLocation) == 0 &&
            std::strcmp(kept.rootFilter, settings.rootFilter) == 0)
            break;
    }
    return i;
}

const KeptInclude* IncludeCache::Find(std::uint32_t file, const platform::FileStamp& stamp,
                                      const ParseSettings& settings) const {
    if (!Has(file))
        return nullptr;
    const KeptInclude& kept = *kept_[file];
    if (!(kept.stamp == stamp) || kept.settings != Settings(settings))
        return nullptr;
    return &kept;
}

void IncludeCache::Keep(std::uint32_t file, const ParseSettings& settings, KeptInclude kept) {
    kept.settings = Settings(settings);
    if (kept.settings == settings_.size())
        settings_.push_back(settings);
    if (file >= kept_.size())
        kept_.resize(std::max<std::size_t>(file + 1, 2 * kept_.size()));
    kept_[file] = std::move(kept);
}

} // namespace targetdb
