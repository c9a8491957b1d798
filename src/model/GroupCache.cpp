#include "model/GroupCache.h"

#include <mutex>

#include "platform/ForkLocks.h"

namespace targetdb {

namespace groupcache {

namespace {

// Kept groups are linked through their own first bytes, one list per size;
// the sizes are few (powers of two from 64 KiB to 2 MiB).
struct Kept {
    Kept* next;
    std::size_t size;
};

constexpr std::size_t kLists = 8;

std::mutex lock;
Kept* lists[kLists] = {};
std::size_t cachedBytes = 0;

[[maybe_unused]] const bool heldAcrossFork = [] {
    platform::HoldAcrossFork(lock, platform::LockRank::TreeGroups);
    return true;
}();

std::size_t ListOf(std::size_t size) {
    // Sizes the storage does not make share the last list, where Take
    // checks the size.
    std::size_t list = 0;
    for (std::size_t s = 64 * 1024; s < size && list + 1 < kLists; s *= 2)
        ++list;
    return list;
}

} // namespace

char* Take(std::size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    for (Kept** at = &lists[ListOf(size)]; *at != nullptr; at = &(*at)->next) {
        Kept* k = *at;
        if (k->size == size) {
            *at = k->next;
            cachedBytes -= size;
            return reinterpret_cast<char*>(k);
        }
    }
    return nullptr;
}

bool Give(char* group, std::size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    if (size < sizeof(Kept) || size > kCachedBytes - cachedBytes)
        return false;
    auto* k = reinterpret_cast<Kept*>(group);
    std::size_t list = ListOf(size);
    k->next = lists[list];
    k->size = size;
    lists[list] = k;
    cachedBytes += size;
    return true;
}

} // namespace groupcache

} // namespace targetdb
