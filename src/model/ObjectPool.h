// Fixed-size allocation for the objects of one tree. A loaded database holds
// millions of small objects of a few sizes; taking them from runs of its
// tree's storage (model/TreeStorage.h) saves the general allocator's
// per-object header and its search, and lets an object find its tree from
// its address. A pool belongs to one tree and is used by one thread at a
// time, so it takes no lock. Sanitizer builds use the general allocator, so
// that every object is checked on its own, with the owner in front of it.
#ifndef TARGETDB_MODEL_OBJECTPOOL_H
#define TARGETDB_MODEL_OBJECTPOOL_H

#include <cstddef>
#include <cstdint>

#include "util/Sanitizers.h"

namespace targetdb {

#if TARGETDB_ADDRESS_SANITIZER
#define TARGETDB_POOL_PASSTHROUGH 1
#endif

class TreeStorage;

class ObjectPool {
public:
    ObjectPool(TreeStorage& owner, std::size_t objectSize);

    // The common case, made where it is called: a slot from the current run.
    void* Allocate() {
#ifndef TARGETDB_POOL_PASSTHROUGH
        if (free_ == nullptr && next_ + size_ <= end_) {
            void* p = next_;
            next_ += size_;
            return p;
        }
#endif
        return AllocateElsewhere();
    }
    // Takes back a slot of this pool for the next Allocate.
    void Release(void* p);

private:
    // A freed slot, a new run, or the general allocator.
    void* AllocateElsewhere();

    struct FreeSlot {
        FreeSlot* next;
    };
    TreeStorage* owner_;
    std::size_t size_;
    // Unused where every object comes from the general allocator (the
    // sanitizer builds).
    [[maybe_unused]] FreeSlot* free_ = nullptr;
    [[maybe_unused]] char* next_ = nullptr;
    [[maybe_unused]] char* end_ = nullptr;
    std::size_t run_; // the bytes the next run is asked for
};

} // namespace targetdb

#endif
