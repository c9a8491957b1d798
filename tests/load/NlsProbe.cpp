// Loads the library named by argv[1] and prints XERCESC_NLS_HOME as the
// process then sees it: "set:<value>" or "unset", each with a line end.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "dlopen(%s): %s\n", argv[1], dlerror());
        return 1;
    }
    if (const char* value = std::getenv("XERCESC_NLS_HOME"))
        std::printf("set:%s\n", value);
    else
        std::printf("unset\n");
    dlclose(handle);
    return 0;
}
