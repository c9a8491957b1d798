// Which sanitizer instruments this build, for the few places whose memory
// layout or use must differ under one. GCC says so through
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, Clang through __has_feature.
// Each macro is 1 or 0.
#ifndef TARGETDB_UTIL_SANITIZERS_H
#define TARGETDB_UTIL_SANITIZERS_H

#if defined(__has_feature)
#define TARGETDB_HAS_FEATURE(x) __has_feature(x)
#else
#define TARGETDB_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || TARGETDB_HAS_FEATURE(address_sanitizer)
#define TARGETDB_ADDRESS_SANITIZER 1
#else
#define TARGETDB_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || TARGETDB_HAS_FEATURE(thread_sanitizer)
#define TARGETDB_THREAD_SANITIZER 1
#else
#define TARGETDB_THREAD_SANITIZER 0
#endif

#if TARGETDB_HAS_FEATURE(memory_sanitizer)
#define TARGETDB_MEMORY_SANITIZER 1
#else
#define TARGETDB_MEMORY_SANITIZER 0
#endif

#endif
