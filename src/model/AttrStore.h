// Compact storage of a node's attributes. While a tree is built, each node
// keeps its attributes as 12-byte records (the values) in one block sized
// for the element's attributes, whose names are a list shared with other
// blocks; attribute objects, which callers can hold, are made only when a
// node's attributes are first asked for, as views of the records. A record never moves while its node lives,
// so a value handed out from a record stays where it is when the objects are
// made later.
#ifndef TARGETDB_MODEL_ATTRSTORE_H
#define TARGETDB_MODEL_ATTRSTORE_H

#include <cstddef>
#include <cstdint>

#include "model/NameLists.h"
#include "model/NameTable.h"
#include "model/PackedText.h"
#include "model/TreeStorage.h"
#include "util/Sanitizers.h"

namespace targetdb {

// A record holds an attribute's value; its name is kept apart, in the
// block's list of names or in the attribute object that owns the record.
struct AttrRecord {
#if TARGETDB_ADDRESS_SANITIZER
    // Leak checkers look for pointers in aligned words only: with the value
    // at 4 in a 16-byte record, its heap pointer sits in one.
    std::uint32_t unused = 0;
#endif
    PackedText value;

    // A record of its own, from the pool of `storage`; it goes back to its
    // storage's pool when deleted.
    static void* operator new(std::size_t size, TreeStorage& storage);
    static void operator delete(void* p, TreeStorage& storage);
    static void operator delete(void* p);
};
#if TARGETDB_ADDRESS_SANITIZER
static_assert(sizeof(AttrRecord) == 16, "an attribute record takes 16 bytes here");
#else
static_assert(sizeof(AttrRecord) == 12, "an attribute record is meant to take 12 bytes");
#endif

// The records of one node, in list order, after an 8-byte header: the
// number of the list of their names in the storage's NameLists, the count
// and the room. Once the node's attribute objects are made, the node holds
// their list instead (views of the records, each with its name, followed by
// any attribute appended after the block was full) and keeps the block in
// its bookkeeping until it is released. An element with more than kMaxRoom
// attributes keeps them as attribute objects: a name added to a block's
// room gives the block a new list, so the lists made while a block fills
// one name at a time stay few and short.
struct AttrBlock {
    static constexpr std::uint32_t kMaxRoom = TreeStorage::kPooledCapacity;

    std::uint32_t names;
    std::uint16_t count;
    std::uint16_t capacity;

    AttrRecord* Records() { return reinterpret_cast<AttrRecord*>(this + 1); }

    // The bytes of a block with room for `capacity` records.
    static std::size_t Bytes(std::uint32_t capacity) {
        return sizeof(AttrBlock) + std::size_t(capacity) * sizeof(AttrRecord);
    }
    // A block of `storage` with room for `capacity` records (1 to kMaxRoom)
    // and none in use.
    static AttrBlock* Make(TreeStorage& storage, std::uint32_t capacity) {
        AttrBlock* block = static_cast<AttrBlock*>(storage.Blocks(capacity).Allocate());
        block->names = NameLists::kEmpty;
        block->count = 0;
        block->capacity = static_cast<std::uint16_t>(capacity);
        return block;
    }
    // Releases the block with the values of its records.
    static void Free(AttrBlock* block);
};
static_assert(sizeof(AttrBlock) == 8 && alignof(AttrRecord) <= 8,
              "records follow the block header at an aligned offset");

} // namespace targetdb

#endif
