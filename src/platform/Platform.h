// Stand-ins for the operating-system calls the library uses: the process
// environment, the current directory and file status.
#ifndef TARGETDB_PLATFORM_PLATFORM_H
#define TARGETDB_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace targetdb {

namespace platform {

// The value of an environment variable, or null when it is not set.
const char* GetEnv(const char* name);
// Sets an environment variable, replacing any value; false on failure.
bool SetEnv(const char* name, const char* value);

// Writes the current directory into buf (size bytes); false when it does not fit.
bool GetCwd(char* buf, std::size_t size);
// Changes the current directory; false on failure.
bool ChDir(const char* dir);
// The current directory held open, so that it can be returned to whatever
// its name is by then (it may have been renamed, or be longer than any
// buffer); -1 when it cannot be opened.
int HoldCurrentDirectory();
// Makes the directory held open by `fd` the current one; false on failure.
bool ReturnToDirectory(int fd);
// Writes into buf (size bytes) the absolute name of the directory `dir`
// names (relative to the current directory) as the system reports it once
// entered: symbolic links resolved, no "." or ".." left. It is not entered:
// the current directory stays as it is. False when `dir` is no directory
// that could be entered, or its name does not fit.
bool DirectoryAsEntered(const char* dir, char* buf, std::size_t size);
// True when a regular file or a directory exists at path.
bool FileExists(const char* path);

// Identity of a file on disk, the same for every name that reaches it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};
// Fills id for the file at path; false when it cannot be read.
bool GetFileId(const char* path, FileId& id);

// A file's identity with its size, last modification and last change: when
// all are the same, the file is taken to hold what it held before. The change
// time is there because the modification time can be set back (touch -d,
// utimensat), which a rewrite of the same size would otherwise hide; setting
// the times changes the change time, and nothing but the kernel sets that.
struct FileStamp {
    FileId id;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp& o) const {
        return id == o.id && size == o.size && modifiedSeconds == o.modifiedSeconds &&
               modifiedNanoseconds == o.modifiedNanoseconds &&
               changedSeconds == o.changedSeconds && changedNanoseconds == o.changedNanoseconds;
    }
};
// Fills stamp for the file at path; false when it cannot be read.
bool GetFileStamp(const char* path, FileStamp& stamp);
// FileExists, filling stamp when the file exists.
bool FileExists(const char* path, FileStamp* stamp);

// What OpenToRead found at a path.
enum class Opened {
    Missing,   // no file there, or one of the path's directories is none
    Regular,   // a regular file, open: `fd` holds the descriptor
    Directory, // a directory (not left open)
    Other,     // a FIFO, socket or device (not left open)
    Refused,   // something that could not be opened (no right to, ...)
};
// Opens the file at path for reading, without waiting (a FIFO with no
// writer does not block), and fills stamp for whatever it opened. Only a
// regular file is left open.
Opened OpenToRead(const char* path, int& fd, FileStamp& stamp);
// Reads up to `size` bytes, as read(2) does but going on after a signal:
// the count read, 0 at the end, -1 on an error.
long ReadSome(int fd, void* buf, std::size_t size);
void CloseFile(int fd);

// An open descriptor (or -1), closed when its holder goes unless taken.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            CloseFile(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int& Slot() { return fd_; } // to be filled with a descriptor to hold
    int Take() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// How many bytes of the calling thread's stack are left below the caller's
// frame, from the bounds the system reports for the thread (read once per
// thread); SIZE_MAX when they cannot be had or the caller runs on a stack
// outside them (one a coroutine library set up, say).
std::size_t StackRoomLeft();

} // namespace platform

} // namespace targetdb

#endif
