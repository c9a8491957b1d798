// The database object that the callers of one export family share: made by
// the first create call, deleted by the destroy call that brings the count
// of its users back to zero. A destroy without a matching create changes
// nothing.
//
// Creates and destroys may come from several threads: the count and the
// object are changed under a lock. The object itself is used by one thread
// at a time.
//
// Nothing here runs when the library is unloaded: an object that callers
// never gave back is left to the end of the process, because the tree's
// sentinels, which its release needs, may be gone by then.
#ifndef TARGETDB_API_SHAREDDATABASE_H
#define TARGETDB_API_SHAREDDATABASE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "database/CTargetDB.h"
#include "platform/ForkLocks.h"

namespace targetdb {

class SharedDatabase {
public:
    SharedDatabase() { platform::HoldAcrossFork(lock_, platform::LockRank::SharedObject); }

    // The object, or null while no caller holds it.
    CTargetDB* Get() const { return object_.load(std::memory_order_acquire); }

    // Counts one more user and returns the object, made when it is the first.
    CTargetDB* Acquire() {
        std::lock_guard<std::mutex> hold(lock_);
        CTargetDB* object = object_.load(std::memory_order_relaxed);
        if (object == nullptr) {
            object = new CTargetDB(CTargetDB::Shared{});
            object_.store(object, std::memory_order_release);
        }
        ++users_;
        return object;
    }

    // Counts one user less; true when that was the last one and the object
    // has been deleted.
    bool Release() {
        std::lock_guard<std::mutex> hold(lock_);
        if (users_ == 0 || --users_ != 0)
            return false;
        delete object_.load(std::memory_order_relaxed);
        object_.store(nullptr, std::memory_order_release);
        return true;
    }

private:
    std::mutex lock_;
    std::atomic<CTargetDB*> object_{nullptr};
    std::uint32_t users_ = 0;
};

} // namespace targetdb

#endif
