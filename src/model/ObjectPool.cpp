#include "model/ObjectPool.h"

#include <new>

#include "model/TreeStorage.h"

namespace targetdb {

namespace {

// Runs start small, so that a small tree takes little of its unit, and
// double up to this; every run is a multiple of a cache line.
[[maybe_unused]] constexpr std::size_t kLargestRun = 16 * 1024;
constexpr std::size_t kLine = 64;

std::size_t RoundToLine(std::size_t bytes) {
    return (bytes + kLine - 1) & ~(kLine - 1);
}

} // namespace

ObjectPool::ObjectPool(TreeStorage& owner, std::size_t objectSize)
    : owner_(&owner), size_((objectSize + 7) & ~std::size_t(7)),
      run_(RoundToLine(size_ * 8 > 1024 ? size_ * 8 : 1024)) {}

void* ObjectPool::AllocateElsewhere() {
#ifdef TARGETDB_POOL_PASSTHROUGH
    char* raw = static_cast<char*>(::operator new(size_ + TreeStorage::kOwnerPrefix));
    *reinterpret_cast<TreeStorage**>(raw) = owner_;
    return raw + TreeStorage::kOwnerPrefix;
#else
    if (free_ != nullptr) {
        FreeSlot* s = free_;
        free_ = s->next;
        return s;
    }
    if (next_ + size_ > end_) {
        std::size_t got;
        next_ = owner_->TakeRun(size_, run_, got);
        end_ = next_ + got;
        if (run_ < kLargestRun)
            run_ = run_ * 2 > kLargestRun ? kLargestRun : run_ * 2;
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
    ::operator delete(static_cast<char*>(p) - TreeStorage::kOwnerPrefix);
#else
    FreeSlot* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
#endif
}

} // namespace targetdb
