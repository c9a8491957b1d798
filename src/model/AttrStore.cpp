/*
 * Returns records and blocks to the model's pools, destroying a block's records first; oversized
 * blocks go back to the global heap.
 */
#include "model/AttrStore.h"

#include <memory>
#include <new>

#include "model/ModelPools.h"

void* AttrRecord::operator new(std::size_t size) {
    if (size != sizeof(AttrRecord))
        return ::operator new(size);
    return g_pools.records.Allocate();
}

void AttrRecord::operator delete(void* p) {
    g_pools.records.Release(p);
}

void AttrBlock::Free(AttrBlock* block) {
    if (block == nullptr)
        return;
    AttrRecord* r = block->Records();
    for (std::uint32_t i = 0; i < block->count; ++i)
        r[i].~AttrRecord();
    // This test has to match the one in Make, or a block would go back to an allocator it did not
    // come from.
    if (block->capacity <= ModelPools::kPooledCapacity)
        g_pools.blocks[block->capacity]->Release(block);
    else
        ::operator delete(block);
}
