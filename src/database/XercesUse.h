// Xerces-C++ for the whole process, counted by its users: the first user
// initialises it, the last one terminates it, both under one lock, so that
// database objects made and deleted on several threads at once never run
// the parser library's static set-up or tear-down beside each other.
#ifndef TARGETDB_DATABASE_XERCESUSE_H
#define TARGETDB_DATABASE_XERCESUSE_H

namespace xercesuse {

// Counts one more user, initialising Xerces-C++ when it is the first.
// False when the initialisation failed: its message has been printed, and
// the caller is not counted (it gives nothing back).
bool Acquire();
// Gives back one use taken by a successful Acquire; the last one terminates
// Xerces-C++.
void Release();

} // namespace xercesuse

#endif
