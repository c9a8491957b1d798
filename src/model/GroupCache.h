// Groups of tree units given back by trees that went, kept for the next
// trees of the process. A tree takes its memory in groups of 64 KiB to
// 2 MiB (model/TreeStorage.h); a program that loads file after file,
// closing or resetting the database in between, would otherwise hand each
// group back to the system and have the kernel map and clear it again for
// the next tree, page by page, which costs a file of a few megabytes a
// quarter of its load. Up to kCachedBytes of groups are kept; a group given
// back beyond that is released.
//
// Used from every thread: one lock, held for a push or a pop, taken once
// per group (so a few times per megabyte of tree), and held across fork().
#ifndef TARGETDB_MODEL_GROUPCACHE_H
#define TARGETDB_MODEL_GROUPCACHE_H

#include <cstddef>

namespace targetdb {

namespace groupcache {

constexpr std::size_t kCachedBytes = 16 * 1024 * 1024;

// A kept group of `size` bytes, its contents whatever its last tree left
// there, or null when none is kept.
char* Take(std::size_t size);
// Keeps `group`, of `size` bytes, for a later Take of that size; false,
// keeping nothing, when that would pass kCachedBytes.
bool Give(char* group, std::size_t size);

} // namespace groupcache

} // namespace targetdb

#endif
