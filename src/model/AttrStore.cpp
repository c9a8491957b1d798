#include "model/AttrStore.h"

#include <memory>
#include <new>

#include "model/ObjectPool.h"

namespace {

// Blocks for up to this many records come from pools of their own size.
constexpr std::uint32_t kPooledCapacity = 32;

ObjectPool& RecordPool() {
    static ObjectPool pool(sizeof(AttrRecord));
    return pool;
}

std::size_t BlockBytes(std::uint32_t capacity) {
    return sizeof(AttrBlock) + std::size_t(capacity) * sizeof(AttrRecord);
}

// One pool per block size, all made at once on first use (which is thread-safe).
struct BlockPools {
    std::unique_ptr<ObjectPool> bySize[kPooledCapacity + 1];
    BlockPools() {
        for (std::uint32_t n = 0; n <= kPooledCapacity; ++n)
            bySize[n].reset(new ObjectPool(BlockBytes(n)));
    }
};

ObjectPool& BlockPool(std::uint32_t capacity) {
    static BlockPools pools;
    return *pools.bySize[capacity];
}

} // namespace

void* AttrRecord::operator new(std::size_t size) {
    if (size != sizeof(AttrRecord))
        return ::operator new(size);
    return RecordPool().Allocate();
}

void AttrRecord::operator delete(void* p) {
    RecordPool().Release(p);
}

AttrBlock* AttrBlock::Make(std::uint32_t capacity) {
    void* raw = capacity <= kPooledCapacity ? BlockPool(capacity).Allocate()
                                            : ::operator new(BlockBytes(capacity));
    AttrBlock* block = static_cast<AttrBlock*>(raw);
    block->count = 0;
    block->capacity = capacity;
    block->objects = nullptr;
    return block;
}

void AttrBlock::Free(AttrBlock* block) {
    if (block == nullptr)
        return;
    AttrRecord* r = block->Records();
    for (std::uint32_t i = 0; i < block->count; ++i)
        r[i].~AttrRecord();
    if (block->capacity <= kPooledCapacity)
        BlockPool(block->capacity).Release(block);
    else
        ::operator delete(block);
}
