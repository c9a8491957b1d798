// The library's process-wide locks held across fork(): a child made while
// another thread holds one of them would otherwise find it held for ever,
// since the thread that would release it does not exist in the child. Each
// lock registered here is taken, in order of rank, just before fork(), and
// just after it released in the parent and made anew in the child, so a
// child starts with every such lock free and with what it guards in the
// state the last holder left it in.
#ifndef TARGETDB_PLATFORM_FORKLOCKS_H
#define TARGETDB_PLATFORM_FORKLOCKS_H

#include <pthread.h>

#include <mutex>
#include <shared_mutex>

namespace targetdb {

namespace platform {

// The order the library takes its locks in: a lock of a lower rank may be
// held while one of a higher rank is taken, never the other way round, and
// fork() takes them in that order too.
enum class LockRank : int {
    FunctionTable = 0, // the table of CreateParserC and its count
    SharedObject = 1,   // the shared object of an export family and its count
    XercesActivity = 2, // threads at work in Xerces-C++ (see xercesuse::Activity)
    Xerces = 3,         // the count of Xerces-C++ users
    LiveObjects = 4,    // the set of independent objects of the C table
    TreeGroups = 5,     // the groups of tree memory kept for later trees
};

// Registers `lock` to be held across fork(). Call once per lock, at a time
// no other lock of the library is held on this thread (a static
// initialiser, or a first use outside every other lock): fork() takes the
// registry's own lock before all of them.
void HoldAcrossFork(std::mutex& lock, LockRank rank);
void HoldAcrossFork(std::shared_mutex& lock, LockRank rank);
// A reader-writer lock made by InitWriterFirst, taken for writing; it is
// made anew the same way in the child.
void HoldAcrossFork(pthread_rwlock_t& lock, LockRank rank);

// Makes `lock` a reader-writer lock that lets a waiting writer in before
// new readers, so that readers following one another cannot keep a writer
// (fork()) waiting.
void InitWriterFirst(pthread_rwlock_t& lock);

} // namespace platform

} // namespace targetdb

#endif
