// Fixed-size allocation for nodes and attributes. A loaded database holds
// millions of small objects of two sizes; taking them from large blocks
// saves the general allocator's per-object header and its search.
// Sanitizer builds use the general allocator so that every object is
// checked on its own.
#ifndef TARGETDB_MODEL_OBJECTPOOL_H
#define TARGETDB_MODEL_OBJECTPOOL_H

#include <cstddef>
#include <mutex>
#include <vector>

class ObjectPool {
public:
    explicit ObjectPool(std::size_t objectSize);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    void* Allocate();
    void Release(void* p);

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    std::size_t size_;
    std::mutex mutex_;
    FreeSlot* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<char*> blocks_;
};

#endif
