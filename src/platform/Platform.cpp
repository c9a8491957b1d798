#include "platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

const char* GetEnv(const char* name) {
    return std::getenv(name);
}

bool SetEnv(const char* name, const char* value) {
    return setenv(name, value, 1) == 0;
}

bool GetCwd(char* buf, std::size_t size) {
    return getcwd(buf, size) != nullptr;
}

bool ChDir(const char* dir) {
    return chdir(dir) == 0;
}

// Only files and directories count: opening a FIFO, a socket or a device
// could block the parse forever or feed it without end.
bool FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool GetFileId(const char* path, FileId& id) {
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

} // namespace platform
