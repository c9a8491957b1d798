// Test support: files and temporary directories, and what the unprivileged
// user that tests switch to may reach.
#ifndef TARGETDB_TESTS_SUPPORT_FILES_H
#define TARGETDB_TESTS_SUPPORT_FILES_H

#include <string>
#include <vector>

namespace testsupport {

// User and group id of the unprivileged user that tests switch to when they
// run as root and need a process without root rights.
constexpr unsigned kUnprivilegedId = 65534;

// Reads a whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes a whole file, creating directories as needed.
void WriteFile(const std::string& path, const std::string& text);
// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// A fresh empty directory under the system's temporary directory; the
// caller removes it (TempDir does).
std::string MakeTempDir();
// A fresh empty directory made by MakeTempDir (symbolic links resolved),
// removed with everything in it when destroyed by the process that made it
// (a forked child leaves it alone).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
    int owner_; // the process id of the maker
};
// A fresh empty directory of mode 755 that the unprivileged user can enter
// and read, where files may be mapped as code: under the first of $TMPDIR,
// /tmp, /var/tmp and /dev/shm that the user can reach and that is not
// mounted noexec. "" with `why` set when there is none.
std::string MakeSharedTempDir(std::string* why);
// The current directory.
std::string CurrentDir();

// Whether the unprivileged user may pass through every directory on the way
// to `path` and has the permission bits `wanted` (4 read, 2 write, 1 execute
// or enter) on `path` itself, judged by the mode bits.
bool UnprivilegedMay(const std::string& path, unsigned wanted);

} // namespace testsupport

#endif
