// The tag and attribute names of one tree. Names repeat thousands of times
// in a database, so each distinct name is stored once and nodes and
// attribute records hold its 32-bit number. A table belongs to one tree's
// storage (model/TreeStorage.h) and goes with it, so a process that loads
// database after database with names of their own keeps only the names of
// the trees it still holds. A table is used by one thread at a time, the
// one that uses its tree, and takes no lock.
#ifndef TARGETDB_MODEL_NAMETABLE_H
#define TARGETDB_MODEL_NAMETABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace targetdb {

using NameId = std::uint32_t;

namespace names {

// No name: what Find returns for a name that was never interned.
constexpr NameId kNone = 0xFFFFFFFFu;
// The names every table starts with, at these numbers in every table, so
// that code that knows them needs no table to name them.
constexpr NameId kId = 0; // "id", the identifying attribute
constexpr NameId kUnknownNode = 1;
constexpr NameId kUnknownAttribute = 2;
constexpr NameId kInclude = 3;
constexpr NameId kInstance = 4;
constexpr NameId kNullNode = 5;
constexpr NameId kNullAttribute = 6;

} // namespace names

class NameTable {
public:
    NameTable();
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The number of `name`, created on first use.
    NameId Intern(std::string_view name);
    // The number of `name` when it was interned before, else names::kNone.
    NameId Find(std::string_view name) const;
    // The NUL-terminated text of a name number of this table; it stays
    // where it is as long as the table.
    const char* Text(NameId id) const { return texts_[id]; }
    // How many names the table holds.
    std::size_t Size() const { return texts_.size(); }

private:
    // Copies a name into the table's blocks.
    const char* Store(std::string_view name);

    std::unordered_map<std::string_view, NameId> map_;
    std::vector<const char*> texts_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t nextBlock_ = 256; // blocks grow with the table
};

} // namespace targetdb

#endif
