#include "platform/ForkLocks.h"

#include <pthread.h>

#include <cstddef>
#include <new>

namespace targetdb {

namespace platform {
namespace {

struct Held {
    void* lock;
    void (*take)(void*);
    void (*give)(void*);
    void (*renew)(void*);
    LockRank rank;
};

// A handful of locks at most; kept sorted by rank. Registration takes
// `registryLock`, and so does fork(), before every registered lock.
constexpr std::size_t kMostLocks = 16;
Held held[kMostLocks];
std::size_t count = 0;
std::mutex registryLock;

void Prepare() {
    registryLock.lock();
    for (std::size_t i = 0; i < count; ++i)
        held[i].take(held[i].lock);
}

void ResumeParent() {
    for (std::size_t i = count; i-- > 0;)
        held[i].give(held[i].lock);
    registryLock.unlock();
}

// The child's only thread is not the thread that took the locks as far as
// a reader-writer lock can tell (it records its writer's thread id), so the
// child makes every lock anew, free, rather than unlocking it.
void ResumeChild() {
    for (std::size_t i = count; i-- > 0;)
        held[i].renew(held[i].lock);
    new (&registryLock) std::mutex();
}

void Register(const Held& lock) {
    static std::once_flag installed;
    std::call_once(installed, [] { pthread_atfork(Prepare, ResumeParent, ResumeChild); });
    std::lock_guard<std::mutex> hold(registryLock);
    if (count == kMostLocks)
        return; // more locks than the library has; not reached
    std::size_t at = count;
    while (at > 0 && static_cast<int>(held[at - 1].rank) > static_cast<int>(lock.rank)) {
        held[at] = held[at - 1];
        --at;
    }
    held[at] = lock;
    ++count;
}

} // namespace

void HoldAcrossFork(pthread_rwlock_t& lock, LockRank rank) {
    Register(Held{&lock, [](void* l) { pthread_rwlock_wrlock(static_cast<pthread_rwlock_t*>(l)); },
                  [](void* l) { pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(l)); },
                  [](void* l) { InitWriterFirst(*static_cast<pthread_rwlock_t*>(l)); }, rank});
}

void InitWriterFirst(pthread_rwlock_t& lock) {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

void HoldAcrossFork(std::mutex& lock, LockRank rank) {
    Register(Held{&lock, [](void* l) { static_cast<std::mutex*>(l)->lock(); },
                  [](void* l) { static_cast<std::mutex*>(l)->unlock(); },
                  [](void* l) { new (l) std::mutex(); }, rank});
}

void HoldAcrossFork(std::shared_mutex& lock, LockRank rank) {
    Register(Held{&lock, [](void* l) { static_cast<std::shared_mutex*>(l)->lock(); },
                  [](void* l) { static_cast<std::shared_mutex*>(l)->unlock(); },
                  [](void* l) { new (l) std::shared_mutex(); }, rank});
}

} // namespace platform

} // namespace targetdb
