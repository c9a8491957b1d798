// The object-interface family: one shared, reference-counted database object.

#include <cstdint>

#include "database/CTargetDB.h"

namespace {
CTargetDB* cppObject = nullptr;
std::uint32_t cppRefCount = 0;
} // namespace

extern "C" TARGETDB_EXPORT TargetDB* CreateParserCPP(void) {
    if (cppObject == nullptr)
        cppObject = new CTargetDB();
    ++cppRefCount;
    return cppObject;
}

extern "C" TARGETDB_EXPORT void DestroyParserCPP(void) {
    // A destroy without a matching create changes nothing.
    if (cppRefCount == 0)
        return;
    if (--cppRefCount == 0) {
        delete cppObject;
        cppObject = nullptr;
    }
}
