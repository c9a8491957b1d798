// Runs when the shared object is loaded: points Xerces-C++ at the library's
// own directory for its message files, unless the process chose one already.

#include <dlfcn.h>

#include <string>

#include "platform/Platform.h"

namespace targetdb {

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
    if (platform::GetEnv("XERCESC_NLS_HOME") != nullptr)
        return;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&OnLibraryLoad), &info) == 0 || info.dli_fname == nullptr)
        return;
    std::string dir = info.dli_fname;
    std::string::size_type slash = dir.rfind('/');
    if (slash != std::string::npos)
        dir.erase(slash);
    platform::SetEnv("XERCESC_NLS_HOME", dir.c_str());
}

} // namespace

} // namespace targetdb
