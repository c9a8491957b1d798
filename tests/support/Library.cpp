#include "Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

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

// The permission bits (rwx) that apply to the unprivileged user for a file.
unsigned BitsForUnprivileged(const struct stat& st) {
    if (st.st_uid == kUnprivilegedId)
        return (st.st_mode >> 6) & 7;
    if (st.st_gid == kUnprivilegedId)
        return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
}

// Whether the unprivileged user may pass through every directory on the way
// to `path` and has the permission bits `wanted` on `path` itself.
bool UnprivilegedMay(const std::string& path, unsigned wanted) {
    std::error_code ec;
    fs::path target = fs::canonical(path, ec);
    if (ec)
        return false;
    fs::path walked;
    for (const fs::path& part : target.parent_path()) {
        walked /= part;
        struct stat st {};
        if (stat(walked.c_str(), &st) != 0 || (BitsForUnprivileged(st) & 1) == 0)
            return false;
    }
    struct stat st {};
    return stat(target.c_str(), &st) == 0 && (BitsForUnprivileged(st) & wanted) == wanted;
}

// A copy of the library in a shared temporary directory, removed at exit by
// the process that made it (not by its forked children).
struct LibraryCopy {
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
    static Library lib = [] {
        Library l;
        const std::string& path = PathToLoad();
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
    static LibraryCopy copy;
    if (copy.path.empty())
        *why = copy.why;
    return copy.path;
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    std::cout.flush();
    char name[] = "/tmp/targetdb-stdout-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    saved_ = dup(1);
    dup2(file_, 1);
}

StdoutCapture::~StdoutCapture() {
    if (!done_)
        Finish();
}

std::string StdoutCapture::Finish() {
    if (done_)
        return {};
    done_ = true;
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved_, 1);
    close(saved_);
    std::string out;
    lseek(file_, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(file_);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string MakeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "targetdb-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

std::string MakeSharedTempDir(std::string* why) {
    std::vector<std::string> bases;
    std::error_code ec;
    fs::path system = fs::temp_directory_path(ec);
    if (!ec)
        bases.push_back(system.string());
    for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"})
        if (std::find(bases.begin(), bases.end(), base) == bases.end())
            bases.push_back(base);
    std::string tried;
    for (const std::string& base : bases) {
        struct statvfs vfs {};
        if (!UnprivilegedMay(base, 1)) {
            tried += "; " + base + ": user " + std::to_string(kUnprivilegedId) + " cannot enter it";
            continue;
        }
        if (statvfs(base.c_str(), &vfs) != 0 || (vfs.f_flag & ST_NOEXEC) != 0) {
            tried += "; " + base + ": mounted noexec";
            continue;
        }
        std::string dir = base + "/targetdb-shared-XXXXXX";
        if (!mkdtemp(dir.data()) || chmod(dir.c_str(), 0755) != 0) {
            tried += "; " + base + ": cannot create a directory there";
            continue;
        }
        return dir;
    }
    *why = "no temporary directory that user " + std::to_string(kUnprivilegedId) +
           " can enter and load code from" + tried;
    return "";
}

std::string CurrentDir() {
    return std::filesystem::current_path().string();
}

} // namespace testsupport
