// Test support: what a test measures its code against, a thread with a small
// stack and the resident size of the process.
#ifndef TARGETDB_TESTS_SUPPORT_RESOURCES_H
#define TARGETDB_TESTS_SUPPORT_RESOURCES_H

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>

namespace testsupport {

// Runs `f` on a thread whose stack is far smaller than the default 8 MB: a
// walk that recursed once per sibling or per level would need several times
// this much for large trees, while the parser itself needs little.
constexpr std::size_t kSmallStackSize = 2 * 1024 * 1024;

inline void RunOnSmallStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStackSize), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// The resident size of this process in KiB, from /proc/self/statm.
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace testsupport

#endif
