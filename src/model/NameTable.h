// Process-wide table of tag and attribute names. Names repeat thousands of
// times in a database, so each distinct name is stored once and nodes and
// attribute records hold its 32-bit number. Entries live until the library
// is unloaded, so a number or text handed out stays valid for as long as any
// tree can use it.
#ifndef TARGETDB_MODEL_NAMETABLE_H
#define TARGETDB_MODEL_NAMETABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

using NameId = std::uint32_t;

namespace names {

// No name: what Find returns for a name that was never interned.
constexpr NameId kNone = 0xFFFFFFFFu;
// "id", the identifying attribute, is the table's first name.
constexpr NameId kId = 0;

// The number of `name`, created on first use.
NameId Intern(std::string_view name);
// The number of `name` when it was interned before, else kNone.
NameId Find(std::string_view name);

namespace detail {
constexpr unsigned kChunkBits = 16;
constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;
constexpr std::size_t kChunks = std::size_t(1) << (32 - kChunkBits);
// Chunk k holds the texts of names k * kChunkSize onwards; a chunk, once
// made, never moves, so reading a text takes no lock.
extern const char** g_chunks[kChunks];
} // namespace detail

// The shared, NUL-terminated text of a name number.
inline const char* Text(NameId id) {
    return detail::g_chunks[id >> detail::kChunkBits][id & (detail::kChunkSize - 1)];
}

// The number of "id", the identifying attribute.
constexpr NameId Id() {
    return kId;
}

} // namespace names

#endif
