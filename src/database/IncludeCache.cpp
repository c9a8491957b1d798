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

std::size_t IncludeCache::KeyHash::operator()(const Key& key) const {
    // The inode and the modification time tell files apart; the rest mixes in.
    std::uint64_t h = key.stamp.id.inode * 0x9E3779B97F4A7C15ull;
    h ^= (key.stamp.id.device + static_cast<std::uint64_t>(key.file)) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(key.stamp.modifiedNanoseconds) * 0x165667B19E3779F9ull;
    h ^= (static_cast<std::uint64_t>(key.stamp.modifiedSeconds) + key.stamp.size) *
         0x27D4EB2F165667C5ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Every setting that a nested parse reads: one outer parse hands the same
// to all of them, but a kept result is only ever reused under its own.
std::uint32_t IncludeCache::Settings(const ParseSettings& settings) const {
    std::uint32_t i = 0;
    for (; i < settings_.size(); ++i) {
        const ParseSettings& kept = settings_[i];
        if (kept.verbose == settings.verbose && kept.expandIncludes == settings.expandIncludes &&
            std::strcmp(kept.schemaLocation, settings.schemaLocation) == 0 &&
            std::strcmp(kept.rootFilter, settings.rootFilter) == 0)
            break;
    }
    return i;
}

const KeptInclude* IncludeCache::Find(const Key& key, const ParseSettings& settings) const {
    auto it = kept_.find(key);
    if (it == kept_.end() || it->second.settings != Settings(settings))
        return nullptr;
    return &it->second;
}

void IncludeCache::Keep(const Key& key, const ParseSettings& settings, KeptInclude kept) {
    kept.settings = Settings(settings);
    if (kept.settings == settings_.size())
        settings_.push_back(settings);
    kept_.insert_or_assign(key, std::move(kept));
}
