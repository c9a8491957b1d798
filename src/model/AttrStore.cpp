/*
 * Takes attribute records from the pools of a tree's storage and returns records and blocks to
 * them, finding the storage from the object's own address where none is passed.
 */
#include "model/AttrStore.h"

#include <memory>
#include <new>

#include "model/TreeStorage.h"

namespace targetdb {

void* AttrRecord::operator new(std::size_t, TreeStorage& storage) {
    return storage.records.Allocate();
}

void AttrRecord::operator delete(void* p, TreeStorage& storage) {
    storage.records.Release(p);
}

void AttrRecord::operator delete(void* p) {
    if (p != nullptr)
        TreeStorage::Of(p).records.Release(p);
}

void AttrBlock::Free(AttrBlock* block) {
    if (block == nullptr)
        return;
    AttrRecord* r = block->Records();
    // Only the first `count` records are in use; their values must be destroyed before the memory
    // goes back.
    for (std::uint32_t i = 0; i < block->count; ++i)
        r[i].~AttrRecord();
    TreeStorage::Of(block).Blocks(block->capacity).Release(block);
}

} // namespace targetdb
