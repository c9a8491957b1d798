#include "database/IncludeCache.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace includecache {
namespace {
std::atomic<bool> enabled{true};
// Past this, a database of many large files, each included once, would hold
// a second copy of itself until the parse ends.
constexpr std::size_t kDefaultKeptBytesLimit = std::size_t(64) << 20;
std::atomic<std::size_t> keptBytesLimit{kDefaultKeptBytesLimit};
} // namespace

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

// The file's name and stamp.
std::string IncludeCache::Key(const char* resolved, const platform::FileStamp& stamp) {
    std::string key(resolved);
    key.push_back('\0');
    const std::uint64_t numbers[] = {stamp.id.device, stamp.id.inode, stamp.size,
                                     static_cast<std::uint64_t>(stamp.modifiedSeconds),
                                     static_cast<std::uint64_t>(stamp.modifiedNanoseconds)};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    return key;
}

// Every setting that a nested parse reads: one outer parse hands the same
// to all of them, but a kept result is only ever reused under its own.
const KeptInclude* IncludeCache::Find(const std::string& key, const ParseSettings& settings) const {
    auto it = kept_.find(key);
    if (it == kept_.end())
        return nullptr;
    const ParseSettings& kept = it->second.settings;
    bool same = kept.verbose == settings.verbose &&
                kept.expandIncludes == settings.expandIncludes &&
                std::strcmp(kept.schemaLocation, settings.schemaLocation) == 0 &&
                std::strcmp(kept.rootFilter, settings.rootFilter) == 0;
    return same ? &it->second : nullptr;
}

void IncludeCache::Keep(std::string key, KeptInclude kept) {
    kept_[std::move(key)] = std::move(kept);
}
