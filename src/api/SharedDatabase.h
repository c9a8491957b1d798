// The database object that the callers of one export family share: made by
// the first create call, deleted by the destroy call that brings the count
// of its users back to zero. A destroy without a matching create changes
// nothing.
//
// Nothing here runs when the library is unloaded: an object that callers
// never gave back is left to the end of the process, because the tree's
// sentinels, which its release needs, may be gone by then.
#ifndef TARGETDB_API_SHAREDDATABASE_H
#define TARGETDB_API_SHAREDDATABASE_H

#include <cstdint>

#include "database/CTargetDB.h"

class SharedDatabase {
public:
    // The object, or null while no caller holds it.
    CTargetDB* Get() const { return object_; }

    // Counts one more user and returns the object, made when it is the first.
    CTargetDB* Acquire() {
        if (object_ == nullptr)
            object_ = new CTargetDB();
        ++users_;
        return object_;
    }

    // Counts one user less; true when that was the last one and the object
    // has been deleted.
    bool Release() {
        if (users_ == 0 || --users_ != 0)
            return false;
        delete object_;
        object_ = nullptr;
        return true;
    }

private:
    CTargetDB* object_ = nullptr;
    std::uint32_t users_ = 0;
};

#endif
