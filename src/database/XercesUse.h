// Xerces-C++ for the whole process, counted by its users: the first user
// initialises it, the last one terminates it, both under one lock, so that
// database objects made and deleted on several threads at once never run
// the parser library's static set-up or tear-down beside each other.
#ifndef TARGETDB_DATABASE_XERCESUSE_H
#define TARGETDB_DATABASE_XERCESUSE_H

namespace targetdb {

namespace xercesuse {

// Counts one more user, initialising Xerces-C++ when it is the first.
// False when the initialisation failed: its message has been printed, and
// the caller is not counted (it gives nothing back).
bool Acquire();
// Gives back one use taken by a successful Acquire; the last one terminates
// Xerces-C++.
void Release();

// Held, shared, while this thread works with Xerces-C++: it makes, runs or
// deletes a parser. Xerces-C++ and the transcoding library under it take
// locks of their own inside such calls, which a child forked meanwhile
// would find held for ever; fork() takes this one exclusively first, so it
// waits for those calls to end, and a child starts with none of them under
// way. Nested holds on one thread take the lock once. fork() is preferred
// to new holders, so that loads on other threads cannot keep it waiting.
class Activity {
public:
    Activity();
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
};

} // namespace xercesuse

} // namespace targetdb

#endif
