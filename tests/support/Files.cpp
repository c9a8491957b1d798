/*
 * Reads, writes and lists files for tests, makes temporary directories, and judges from mode bits
 * what the unprivileged user may reach. A TempDir ties a directory from MakeTempDir to the process
 * that made it. MakeSharedTempDir goes through candidate base directories and uses the first that
 * passes UnprivilegedMay and the mount check, noting a reason for each one it passes over.
 */
#include "Files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The permission bits (rwx) that apply to the unprivileged user for a file.
unsigned BitsForUnprivileged(const struct stat& st) {
    // A single class of bits decides, as in the kernel's own check: the owner's bits apply even
    // where others have more. For a file owned by user 65534, mode 0604 gives 6 but mode 0077
    // gives 0.
    if (st.st_uid == kUnprivilegedId)
        return (st.st_mode >> 6) & 7;
    if (st.st_gid == kUnprivilegedId)
        return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
}

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "targetdb-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

TempDir::TempDir() : path_(fs::canonical(MakeTempDir()).string()), owner_(getpid()) {}

TempDir::~TempDir() {
    // A forked child holds a copy of this object, and the parent still needs the directory when
    // that copy is destroyed.
    if (getpid() != owner_)
        return;
    // With an error code, a failed removal is ignored instead of thrown, since an exception
    // leaving a destructor ends the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const {
    return path_ + "/" + relative;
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
        // mkdtemp creates the directory with mode 0700, which shuts the other user out; chmod sets
        // 0755 whatever the umask is.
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
    return fs::current_path().string();
}

bool UnprivilegedMay(const std::string& path, unsigned wanted) {
    std::error_code ec;
    // Resolving symbolic links first makes the walk below cover the real directories. A path that
    // does not exist gives false.
    fs::path target = fs::canonical(path, ec);
    if (ec)
        return false;
    fs::path walked;
    // For /a/b/lib.so this needs the execute bit on /, /a and /a/b; `wanted` is tested on lib.so
    // alone.
    for (const fs::path& part : target.parent_path()) {
        walked /= part;
        struct stat st {};
        if (stat(walked.c_str(), &st) != 0 || (BitsForUnprivileged(st) & 1) == 0)
            return false;
    }
    struct stat st {};
    return stat(target.c_str(), &st) == 0 && (BitsForUnprivileged(st) & wanted) == wanted;
}

} // namespace testsupport
