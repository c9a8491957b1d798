#include "database/XercesUse.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <pthread.h>

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/ForkLocks.h"
#include "util/Console.h"
#include "util/Utf8.h"

namespace targetdb {

namespace xercesuse {
namespace {

// Constant-initialised, so usable from any static constructor of a host, and
// trivially destroyed, so still usable by an object deleted at exit.
std::mutex lock;
std::size_t users = 0;

// The lock of Activity: writers (fork) before new readers, so a fork is not
// kept waiting by loads that follow one another on other threads.
pthread_rwlock_t* ActivityLock() {
    static pthread_rwlock_t* made = [] {
        static pthread_rwlock_t lock;
        platform::InitWriterFirst(lock);
        platform::HoldAcrossFork(lock, platform::LockRank::XercesActivity);
        return &lock;
    }();
    return made;
}

thread_local unsigned activityDepth = 0;

// Both locks are held across fork() from the library's load on. They are
// registered then, while no other lock of the library can be held: a
// registration under another lock would take the locks in another order
// than fork() does.
[[maybe_unused]] const bool heldAcrossFork = [] {
    ActivityLock();
    platform::HoldAcrossFork(lock, platform::LockRank::Xerces);
    return true;
}();

} // namespace

Activity::Activity() {
    if (activityDepth++ == 0)
        pthread_rwlock_rdlock(ActivityLock());
}

Activity::~Activity() {
    if (--activityDepth == 0)
        pthread_rwlock_unlock(ActivityLock());
}

bool Acquire() {
    std::lock_guard<std::mutex> hold(lock);
    if (users == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr,
                                                  nullptr, nullptr);
        } catch (const xercesc::XMLException& e) {
            std::string message;
            utf8::FromUtf16(e.getMessage(), message);
            Quorvel::ConsoleInitializationError(message.c_str());
            return false;
        }
    }
    ++users;
    return true;
}

void Release() {
    std::lock_guard<std::mutex> hold(lock);
    if (users == 0)
        return;
    if (--users == 0)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace xercesuse

} // namespace targetdb
