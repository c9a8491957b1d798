// The switches of the library's reuse of included files, for the tests that
// compare loads with reuse on, off and with room for one kept result only.
// The library reads them (includecache::Enabled and KeptBytesLimit in
// src/database/IncludeCache.h) but never sets them; their setters are
// defined with the library's objects, so only a test linked against those
// (targetdb_core), not one that loads the shared library, can use them.
#ifndef TARGETDB_TESTS_SUPPORT_INCLUDECACHESWITCHES_H
#define TARGETDB_TESTS_SUPPORT_INCLUDECACHESWITCHES_H

#include <cstddef>

namespace targetdb {

namespace includecache {

// Whether included files are kept and reused (on by default).
void SetEnabled(bool on);
// How many bytes of kept results one outer parse holds at most before it
// keeps no more; 0 restores the default.
void SetKeptBytesLimit(std::size_t bytes);

} // namespace includecache

} // namespace targetdb

#endif
