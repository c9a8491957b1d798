#include "model/ObjectPool.h"

#include <sys/mman.h>

#include <new>

namespace {

#ifdef TARGETDB_POOL_PASSTHROUGH
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif

// Blocks start small, so that a small database costs little, and double up
// to 2 MiB; blocks of that size are mapped on a 2 MiB boundary and offered
// to the kernel as huge pages, which saves most of the page faults of a
// large tree.
constexpr std::size_t kFirstBlock = 64 * 1024;
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14 and later
#endif
constexpr std::size_t kHugeBlock = 2 * 1024 * 1024;

void* MapHugeBlock() {
    void* raw =
        mmap(nullptr, 2 * kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(kHugeBlock - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    std::uintptr_t end = start + 2 * kHugeBlock;
    if (end > aligned + kHugeBlock)
        munmap(reinterpret_cast<void*>(aligned + kHugeBlock), end - (aligned + kHugeBlock));
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, kHugeBlock, MADV_HUGEPAGE);
    // Faulted in at once, ahead of use, rather than page by page as objects
    // are made in it; kernels without this leave it to the first touches.
    madvise(block, kHugeBlock, kPopulateWrite);
    return block;
}

} // namespace

ObjectPool::ObjectPool(std::size_t objectSize) : size_((objectSize + 7) & ~std::size_t(7)) {}

ObjectPool::~ObjectPool() {
    for (const Block& b : blocks_) {
        if (b.size == kHugeBlock)
            munmap(b.data, b.size);
        else
            ::operator delete(b.data);
    }
}

void* ObjectPool::AllocateElsewhere() {
    if constexpr (kPassThrough)
        return ::operator new(size_);
    SpinGuard guard(lock_);
    if (free_ != nullptr) {
        FreeSlot* s = free_;
        free_ = s->next;
        return s;
    }
    if (next_ + size_ > end_) {
        std::size_t bytes = blocks_.empty() ? kFirstBlock : blocks_.back().size * 2;
        if (bytes > kHugeBlock)
            bytes = kHugeBlock;
        char* block =
            static_cast<char*>(bytes == kHugeBlock ? MapHugeBlock() : ::operator new(bytes));
        blocks_.push_back(Block{block, bytes});
        next_ = block;
        end_ = block + bytes;
    }
    void* p = next_;
    next_ += size_;
    return p;
}

void ObjectPool::Release(void* p) {
    if (p == nullptr)
        return;
    if constexpr (kPassThrough) {
        ::operator delete(p);
        return;
    }
    SpinGuard guard(lock_);
    FreeSlot* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
}
