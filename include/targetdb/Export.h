/* Visibility of the library's exported functions.
 *
 * The shared object is built with hidden visibility; only declarations marked
 * TARGETDB_EXPORT are visible to callers. */
#ifndef TARGETDB_EXPORT_H
#define TARGETDB_EXPORT_H

#if defined(TARGETDB_BUILDING_LIBRARY) && defined(__GNUC__)
#define TARGETDB_EXPORT __attribute__((visibility("default")))
#else
#define TARGETDB_EXPORT
#endif

#endif
