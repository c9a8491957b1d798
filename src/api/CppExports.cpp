// The object-interface family: one shared, reference-counted database object.

#include "api/SharedDatabase.h"

using targetdb::SharedDatabase;

namespace {
SharedDatabase cppDatabase;
} // namespace

extern "C" TARGETDB_EXPORT TargetDB* CreateParserCPP(void) {
    return cppDatabase.Acquire();
}

extern "C" TARGETDB_EXPORT void DestroyParserCPP(void) {
    cppDatabase.Release();
}
