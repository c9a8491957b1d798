/*
 * Hands out equal-sized slots, first from a list of released ones and then by moving through the
 * newest block. Blocks go back only in the destructor, which ends every slot still in use.
 */
#include "model/ObjectPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TARGETDB_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARGETDB_POOL_PASSTHROUGH 1
#endif
#endif

namespace {
constexpr std::size_t kBlockBytes = 256 * 1024;
}

// Rounds up to half the maximum alignment: where that is 16, 41 bytes become 48. A free slot must
// hold the list's pointer.
ObjectPool::ObjectPool(std::size_t objectSize)
    : size_((objectSize + alignof(std::max_align_t) / 2 - 1) &
            ~(alignof(std::max_align_t) / 2 - 1)) {}

ObjectPool::~ObjectPool() {
    for (char* b : blocks_)
        ::operator delete(b);
}

void* ObjectPool::Allocate() {
#ifdef TARGETDB_POOL_PASSTHROUGH
    return ::operator new(size_);
#else
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_ != nullptr) {
        FreeSlot* s = free_;
        free_ = s->next;
        return s;
    }
    if (next_ == end_) {
        // Whole slots only, so next_ lands exactly on end_: 48-byte slots give 5461 per block.
        std::size_t count = kBlockBytes / size_;
        char* block = static_cast<char*>(::operator new(count* size_));
        blocks_.push_back(block);
        next_ = block;
        end_ = block + count * size_;
    }
    void* p = next_;
    next_ += size_;
    return p;
#endif
}

void ObjectPool::Release(void* p) {
    if (p == nullptr)
        return;
#ifdef TARGETDB_POOL_PASSTHROUGH
    ::operator delete(p);
#else
    std::lock_guard<std::mutex> lock(mutex_);
    FreeSlot* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
#endif
}
