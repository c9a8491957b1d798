#include "platform/Platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace targetdb {

namespace platform {

const char* GetEnv(const char* name) {
    return std::getenv(name);
}

bool SetEnv(const char* name, const char* value) {
    // The 1 makes setenv replace an existing value.
    return setenv(name, value, 1) == 0;
}

bool GetCwd(char* buf, std::size_t size) {
    return getcwd(buf, size) != nullptr;
}

bool ChDir(const char* dir) {
    return chdir(dir) == 0;
}

int HoldCurrentDirectory() {
    // O_PATH needs no right to read the directory, only to reach it.
    return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool ReturnToDirectory(int fd) {
    return fd >= 0 && fchdir(fd) == 0;
}

// realpath(3) gives the name getcwd(3) would report after a chdir into the
// directory, without the change that every thread would see. The check of
// the search right stands for the one chdir(2) makes.
bool DirectoryAsEntered(const char* dir, char* buf, std::size_t size) {
    char* resolved = realpath(dir, nullptr);
    if (resolved == nullptr)
        return false;
    struct stat st;
    std::size_t length = std::strlen(resolved);
    bool ok = length < size && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode) &&
              faccessat(AT_FDCWD, resolved, X_OK, AT_EACCESS) == 0;
    if (ok)
        std::memcpy(buf, resolved, length + 1);
    std::free(resolved);
    return ok;
}

// Only files and directories count: opening a FIFO, a socket or a device
// could block the parse forever or feed it without end.
bool FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// stat follows symbolic links, so a link and its target give the same id.
bool GetFileId(const char* path, FileId& id) {
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

namespace {

void Fill(const struct stat& st, FileStamp& stamp) {
    stamp.id.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.id.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
}

} // namespace

bool GetFileStamp(const char* path, FileStamp& stamp) {
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    Fill(st, stamp);
    return true;
}

bool FileExists(const char* path, FileStamp* stamp) {
    struct stat st;
    if (stat(path, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    if (stamp != nullptr)
        Fill(st, *stamp);
    return true;
}

Opened OpenToRead(const char* path, int& fd, FileStamp& stamp) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    // Asking the descriptor rather than the path ties type and stamp to the file opened, even if
    // the name is replaced meanwhile.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        fd = -1;
        return Opened::Refused;
    }
    // Filled before the type is checked, so Directory and Other also carry a stamp, though fd is
    // then -1.
    Fill(st, stamp);
    if (S_ISREG(st.st_mode))
        return Opened::Regular;
    close(fd);
    fd = -1;
    return S_ISDIR(st.st_mode) ? Opened::Directory : Opened::Other;
}

long ReadSome(int fd, void* buf, std::size_t size) {
    for (;;) {
        ssize_t n = read(fd, buf, size);
        // Only an interrupted read is repeated; a short count, 0 at the end and -1 on error go to
        // the caller.
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

void CloseFile(int fd) {
    close(fd);
}

namespace {

// The calling thread's stack, lowest address first; both 0 until read.
struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};
// Static thread storage: it needs no allocation in a library opened with
// dlopen, and a new thread starts with it empty.
thread_local StackBounds tlsStack __attribute__((tls_model("initial-exec")));

// The main thread's bounds are read from /proc by the C library, so they
// are asked for once per thread, not once per call.
bool ReadStackBounds(StackBounds& bounds) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* low = nullptr;
    std::size_t size = 0;
    bool ok = pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr && size != 0;
    pthread_attr_destroy(&attr);
    if (!ok)
        return false;
    bounds.low = reinterpret_cast<std::uintptr_t>(low);
    bounds.high = bounds.low + size;
    return true;
}

} // namespace

std::size_t StackRoomLeft() {
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    StackBounds& bounds = tlsStack;
    if (here <= bounds.low || here > bounds.high) {
        if (!ReadStackBounds(bounds) || here <= bounds.low || here > bounds.high) {
            bounds = StackBounds();
            return SIZE_MAX;
        }
    }
    return here - bounds.low;
}

} // namespace platform

} // namespace targetdb
