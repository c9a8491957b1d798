// Fixed-size allocation for nodes and attributes. A loaded database holds
// millions of small objects of two sizes; taking them from large blocks
// saves the general allocator's per-object header and its search.
// Sanitizer builds use the general allocator so that every object is
// checked on its own.
#ifndef TARGETDB_MODEL_OBJECTPOOL_H
#define TARGETDB_MODEL_OBJECTPOOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARGETDB_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARGETDB_POOL_PASSTHROUGH 1
#endif
#endif

class ObjectPool {
public:
    explicit ObjectPool(std::size_t objectSize);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // The common case, made where it is called: a slot from the current block.
    void* Allocate() {
#ifndef TARGETDB_POOL_PASSTHROUGH
        {
            SpinGuard guard(lock_);
            if (free_ == nullptr && next_ + size_ <= end_) {
                void* p = next_;
                next_ += size_;
                return p;
            }
        }
#endif
        return AllocateElsewhere();
    }
    void Release(void* p);

private:
    // A freed slot, a new block, or the general allocator.
    void* AllocateElsewhere();

    struct FreeSlot {
        FreeSlot* next;
    };
    struct Block {
        char* data;
        std::size_t size;
    };
    // Objects of one tree are made and released by one thread at a time, so
    // the lock is nearly always free; a spin lock keeps that case cheap.
    class SpinGuard {
    public:
        explicit SpinGuard(std::atomic_flag& flag) : flag_(flag) {
            while (flag_.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~SpinGuard() { flag_.clear(std::memory_order_release); }
        SpinGuard(const SpinGuard&) = delete;
        SpinGuard& operator=(const SpinGuard&) = delete;

    private:
        std::atomic_flag& flag_;
    };
    std::size_t size_;
    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
    FreeSlot* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<Block> blocks_;
};

#endif
