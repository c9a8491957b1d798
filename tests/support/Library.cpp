/*
 * Opens the shared library once per process and hands out its four entry points, and finds a path
 * to it that a process without root rights can read. The path, the loaded flag, the opened library
 * and the copy are function-local statics, so each is set up at first use and a forked child
 * inherits whatever its parent had by then.
 */
#include "Library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Files.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string& PathToLoad() {
    static std::string path = TARGETDB_LIBRARY_PATH;
    return path;
}

bool& LoadedFlag() {
    static bool loaded = false;
    return loaded;
}

// A copy of the library in a shared temporary directory, removed at exit by
// the process that made it (not by its forked children).
struct LibraryCopy {
    // `path` is set only after the copy and its mode have succeeded, so an empty `path` means
    // failure and `why` holds the reason.
    LibraryCopy() {
        dir = MakeSharedTempDir(&why);
        if (dir.empty())
            return;
        std::string copy = dir + "/" + fs::path(TARGETDB_LIBRARY_PATH).filename().string();
        std::error_code ec;
        fs::copy_file(TARGETDB_LIBRARY_PATH, copy, ec);
        if (ec || chmod(copy.c_str(), 0644) != 0) {
            why = "cannot copy " + std::string(TARGETDB_LIBRARY_PATH) + " to " + dir + ": " +
                  ec.message();
            return;
        }
        path = copy;
    }
    ~LibraryCopy() {
        std::error_code ec;
        // A forked child that leaves through exit() also runs this destructor; the process id
        // check keeps the directory for the parent.
        if (!dir.empty() && getpid() == owner)
            fs::remove_all(dir, ec);
    }
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    pid_t owner = getpid();
    std::string dir, path, why;
};

} // namespace

void Library::LoadFrom(const std::string& path) {
    PathToLoad() = path;
}

bool Library::Loaded() {
    return LoadedFlag();
}

Library& Library::Get() {
    // The initializer runs once, so the path is read once and a LoadFrom() after the first Get()
    // changes nothing.
    static Library lib = [] {
        Library l;
        const std::string& path = PathToLoad();
        // RTLD_NOW makes an unresolved function fail here, with a message, rather than at some
        // later call.
        l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            std::fprintf(stderr, "dlopen(%s): %s\n", path.c_str(), dlerror());
            std::abort();
        }
        auto sym = [&](const char* name) {
            void* p = dlsym(l.handle, name);
            if (!p) {
                std::fprintf(stderr, "dlsym(%s): %s\n", name, dlerror());
                std::abort();
            }
            return p;
        };
        l.CreateParserCPP = reinterpret_cast<TargetDB* (*)()>(sym("CreateParserCPP"));
        l.DestroyParserCPP = reinterpret_cast<void (*)()>(sym("DestroyParserCPP"));
        l.CreateParserC = reinterpret_cast<TargetDBCApi* (*)()>(sym("CreateParserC"));
        l.DestroyParserC = reinterpret_cast<void (*)()>(sym("DestroyParserC"));
        LoadedFlag() = true;
        return l;
    }();
    return lib;
}

std::string LibraryForOtherUsers(std::string* why) {
    if (UnprivilegedMay(TARGETDB_LIBRARY_PATH, 4))
        return TARGETDB_LIBRARY_PATH;
    // Built only when the original cannot be read. A failed attempt is kept too: later calls give
    // the same `why` without trying again.
    static LibraryCopy copy;
    if (copy.path.empty())
        *why = copy.why;
    return copy.path;
}

} // namespace testsupport
