// Compact storage of a node's attributes. While a tree is built, each node
// keeps its attributes as 16-byte records (a name number and the value) in
// one block sized for the element's attributes; attribute objects, which
// callers can hold, are made only when a node's attributes are first asked
// for, as views of the records. A record never moves while its node lives,
// so a value handed out from a record stays where it is when the objects are
// made later.
#ifndef TARGETDB_MODEL_ATTRSTORE_H
#define TARGETDB_MODEL_ATTRSTORE_H

#include <cstddef>
#include <cstdint>

#include "model/NameTable.h"
#include "model/PackedText.h"
#include "model/TreeStorage.h"

namespace targetdb {

struct AttrRecord {
    NameId name;
    PackedText value; // at offset 4, so that a heap pointer sits in an aligned word

    // A record of its own, from the pool of `storage`; it goes back to its
    // storage's pool when deleted.
    static void* operator new(std::size_t size, TreeStorage& storage);
    static void operator delete(void* p, TreeStorage& storage);
    static void operator delete(void* p);
};
static_assert(sizeof(AttrRecord) == 16, "an attribute record is meant to take 16 bytes");

// The records of one node, in list order, after an 8-byte header. Once the
// node's attribute objects are made, the node holds their list instead
// (views of the records, followed by any attribute appended after the block
// was full) and keeps the block in its bookkeeping until it is released.
struct AttrBlock {
    std::uint32_t count;
    std::uint32_t capacity;

    AttrRecord* Records() { return reinterpret_cast<AttrRecord*>(this + 1); }

    // The bytes of a block with room for `capacity` records.
    static std::size_t Bytes(std::uint32_t capacity) {
        return sizeof(AttrBlock) + std::size_t(capacity) * sizeof(AttrRecord);
    }
    // A block of `storage` with room for `capacity` records and none in use.
    static AttrBlock* Make(TreeStorage& storage, std::uint32_t capacity) {
        void* raw = capacity <= TreeStorage::kPooledCapacity ? storage.Blocks(capacity).Allocate()
                                                             : ::operator new(Bytes(capacity));
        AttrBlock* block = static_cast<AttrBlock*>(raw);
        block->count = 0;
        block->capacity = capacity;
        return block;
    }
    // Releases the block with the values of its records.
    static void Free(AttrBlock* block);
};
// Records start 8 bytes into a block, so a record's heap pointer (at 8 in
// the record) still sits in an aligned word.
static_assert(sizeof(AttrBlock) == 8 && sizeof(AttrRecord) % 8 == 0,
              "records follow the block header at an aligned offset");

} // namespace targetdb

#endif
