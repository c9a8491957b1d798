// The groups of tree memory kept for later trees: a group is handed out
// again only for its own size, once, and no more than the bound is kept,
// so that a process that loaded large trees and let them go keeps at most
// that much.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/GroupCache.h"

namespace groupcache = targetdb::groupcache;

namespace {

constexpr std::size_t kKiB = 1024;

char* NewGroup(std::size_t size) {
    return static_cast<char*>(std::aligned_alloc(64 * kKiB, size));
}

} // namespace

TEST(GroupCache, AGroupComesBackOnceAndOnlyForItsSize) {
    char* small = NewGroup(64 * kKiB);
    char* large = NewGroup(256 * kKiB);
    ASSERT_TRUE(groupcache::Give(small, 64 * kKiB));
    ASSERT_TRUE(groupcache::Give(large, 256 * kKiB));
    EXPECT_EQ(groupcache::Take(128 * kKiB), nullptr);
    EXPECT_EQ(groupcache::Take(256 * kKiB), large);
    EXPECT_EQ(groupcache::Take(256 * kKiB), nullptr);
    EXPECT_EQ(groupcache::Take(64 * kKiB), small);
    EXPECT_EQ(groupcache::Take(64 * kKiB), nullptr);
    std::free(small);
    std::free(large);
}

TEST(GroupCache, KeepsNoMoreThanItsBound) {
    const std::size_t size = 1024 * kKiB;
    std::vector<char*> kept;
    std::vector<char*> refused;
    for (std::size_t i = 0; i < groupcache::kCachedBytes / size + 3; ++i) {
        char* g = NewGroup(size);
        (groupcache::Give(g, size) ? kept : refused).push_back(g);
    }
    EXPECT_EQ(kept.size(), groupcache::kCachedBytes / size);
    EXPECT_EQ(refused.size(), 3u);
    // Every kept group comes back, and then the cache has room again.
    std::vector<char*> taken;
    while (char* g = groupcache::Take(size))
        taken.push_back(g);
    EXPECT_EQ(taken.size(), kept.size());
    EXPECT_TRUE(groupcache::Give(refused.back(), size));
    EXPECT_EQ(groupcache::Take(size), refused.back());
    for (char* g : taken)
        std::free(g);
    for (char* g : refused)
        std::free(g);
}
