#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace targetdb {

namespace {

// As many links as the kernel follows in one name before it gives ELOOP.
constexpr int kMaxLinkHops = 40;
// The temporary name is "." + base + "." + this many random characters.
constexpr std::size_t kRandomChars = 6;
// The most of the final name a temporary name keeps before its random part.
constexpr std::size_t kTempBaseChars = 64;
// How many taken names are tried before giving up.
constexpr int kTempAttempts = 100;

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Puts the components of `text` before those in `parts`, leaving out empty
// ones and ".", which name the folder they are in.
void PushFront(std::deque<std::string>& parts, const std::string& text) {
    std::vector<std::string> found;
    std::string::size_type at = 0;
    while (at <= text.size()) {
        std::string::size_type slash = text.find('/', at);
        if (slash == std::string::npos)
            slash = text.size();
        std::string part = text.substr(at, slash - at);
        if (!part.empty() && part != ".")
            found.push_back(std::move(part));
        at = slash + 1;
    }
    parts.insert(parts.begin(), found.begin(), found.end());
}

int OpenStart(bool absolute) {
    return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The kernel's rule for following a link (protected_symlinks): a link in a
// sticky, world-writable folder is followed only when it belongs to the
// follower or to the folder's owner. `folder` holds the link.
bool MayFollow(int folder, const struct stat& link) {
    if (link.st_uid == geteuid())
        return true;
    struct stat st;
    if (fstat(folder, &st) != 0)
        return false;
    if ((st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == st.st_uid;
}

// What the link open as `fd` (O_PATH | O_NOFOLLOW) holds: read through the
// descriptor, so it is the link that was checked.
bool ReadLink(int fd, const struct stat& st, std::string& text) {
    // Some file systems report no size for a link.
    std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
    for (;;) {
        std::vector<char> buffer(size);
        ssize_t n = readlinkat(fd, "", buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        size *= 2;
    }
}

// Random characters for a temporary name: from the kernel's generator, or,
// when it cannot give any, from the clock, the process and a counter.
std::string RandomPart() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                            (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                            (static_cast<std::uint64_t>(getpid()) << 40) ^ ++counter;
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string part;
    for (unsigned char b : bytes)
        part += kAlphabet[b % (sizeof kAlphabet - 1)];
    return part;
}

// At most `room` bytes of `base`, not ending inside a UTF-8 character.
std::string Shortened(const std::string& base, std::size_t room) {
    if (base.size() <= room)
        return base;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return base.substr(0, cut);
}

} // namespace

bool FdStreamBuf::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FdStreamBuf::Drain() {
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    if (error_ != 0 || fd_ < 0) {
        if (error_ == 0)
            error_ = EBADF;
        return false;
    }
    return WriteAll(buffer_, size);
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch) {
    if (!Drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int FdStreamBuf::sync() {
    return Drain() ? 0 : -1;
}

std::streamsize FdStreamBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize room = epptr() - pptr();
    if (n <= room) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n)))
        return 0;
    return n;
}

AtomicFile::AtomicFile() : stream_(&buf_) {}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(int error) {
    error_ = error;
    Discard();
    errno = error;
    return false;
}

bool AtomicFile::Walk(const char* path, bool folder, bool& exists, struct stat& st) {
    exists = false;
    const std::string text(path);
    std::deque<std::string> parts;
    PushFront(parts, text);
    // A name that ends in "/" names a folder, never a file to replace.
    bool slash = text.back() == '/';
    int dir = OpenStart(text[0] == '/');
    if (dir < 0)
        return Fail(errno);
    dir_ = dir; // closed by Fail from here on
    std::string reachedFolder = text[0] == '/' ? "/" : "";
    if (parts.empty() && !folder)
        return Fail(EISDIR);
    int hops = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        const std::string reached = Join(reachedFolder, part);
        int fd = openat(dir_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (last && !folder && !slash && error == ENOENT) {
                // A new file.
                folder_ = reachedFolder;
                name_ = part;
                target_ = reached;
                return true;
            }
            return Fail(error);
        }
        struct stat at;
        if (fstat(fd, &at) != 0) {
            int error = errno;
            ::close(fd);
            return Fail(error);
        }
        if (S_ISLNK(at.st_mode)) {
            // The link that was opened is the one checked and read: its
            // descriptor, not its name, is used for both.
            int error = 0;
            std::string link;
            if (!MayFollow(dir_, at)) {
                refusedLink_ = reached;
                error = EACCES;
            } else if (++hops > kMaxLinkHops) {
                error = ELOOP;
            } else if (!ReadLink(fd, at, link)) {
                error = errno;
            } else if (link.empty()) {
                error = ENOENT;
            }
            ::close(fd);
            if (error != 0)
                return Fail(error);
            if (last && link.back() == '/')
                slash = true;
            if (link[0] == '/') {
                ::close(dir_);
                dir_ = OpenStart(true);
                if (dir_ < 0)
                    return Fail(errno);
                reachedFolder = "/";
            }
            PushFront(parts, link);
            if (parts.empty() && !folder)
                return Fail(EISDIR); // a link to "/" or "."
            continue;
        }
        if (!last || folder) {
            if (!S_ISDIR(at.st_mode)) {
                ::close(fd);
                return Fail(ENOTDIR);
            }
            ::close(dir_);
            dir_ = fd;
            reachedFolder = reached;
            continue;
        }
        ::close(fd);
        if (S_ISDIR(at.st_mode))
            return Fail(EISDIR);
        if (slash)
            return Fail(ENOTDIR);
        folder_ = reachedFolder;
        name_ = part;
        target_ = reached;
        exists = true;
        st = at;
        return true;
    }
    folder_ = reachedFolder.empty() ? "." : reachedFolder;
    target_ = folder_;
    return true;
}

bool AtomicFile::MakeTemp(const std::string& base, mode_t mode) {
    // The name must fit the folder's file system: a long base is shortened,
    // the random part is kept whole. The base is also kept short on its own,
    // so that the temporary file's full name stays within what the library
    // loads (259 characters) wherever the final name does: the tool loads
    // the temporary file back before it takes the final name.
    long max = fpathconf(dir_, _PC_NAME_MAX);
    std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
    std::size_t overhead = 2 + kRandomChars;
    std::size_t room = limit > overhead ? limit - overhead : 0;
    std::string kept = Shortened(base, std::min(room, kTempBaseChars));
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = "." + kept + "." + RandomPart();
        int fd = openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
        if (fd >= 0) {
            fd_ = fd;
            tempName_ = name;
            temp_ = Join(folder_, name);
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool AtomicFile::Open(const char* target) {
    Discard();
    error_ = 0;
    refusedLink_.clear();
    target_.clear();
    inPlace_ = false;
    scratch_ = false;
    if (target == nullptr || *target == '\0')
        return Fail(EINVAL);
    bool exists = false;
    struct stat st;
    if (!Walk(target, false, exists, st))
        return false;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or socket cannot be replaced by renaming a file over
        // it (that would put a plain file where the device was): it is
        // written in place, as any program writing to it would.
        fd_ = openat(dir_, name_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return Fail(errno);
        inPlace_ = true;
        buf_.Attach(fd_);
        return true;
    }
    if (exists) {
        // The process must be allowed to write the file it replaces.
        int probe = openat(dir_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return Fail(errno);
        ::close(probe);
    }
    // A new file gets the mode the umask leaves of 0666, applied by the
    // kernel as the file is made; a replaced one keeps its own.
    if (!MakeTemp(name_, exists ? 0600 : 0666))
        return false;
    if (exists) {
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Keeping the owner needs rights the process may not have; the
            // content and the permission bits are what matter.
        }
        fchmod(fd_, st.st_mode & 07777);
    }
    buf_.Attach(fd_);
    return true;
}

bool AtomicFile::OpenScratch(const char* directory, const char* base) {
    Discard();
    error_ = 0;
    refusedLink_.clear();
    target_.clear();
    inPlace_ = false;
    scratch_ = true;
    if (directory == nullptr || *directory == '\0' || base == nullptr)
        return Fail(EINVAL);
    bool exists = false;
    struct stat st;
    if (!Walk(directory, true, exists, st) || !MakeTemp(base, 0600))
        return false;
    // Written by name: the descriptor is not needed.
    ::close(fd_);
    fd_ = -1;
    return true;
}

int AtomicFile::OpenTempToRead() const {
    if (dir_ < 0 || tempName_.empty()) {
        errno = EBADF;
        return -1;
    }
    return openat(dir_, tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || scratch_)
        return Fail(error_ != 0 ? error_ : EBADF);
    stream_.flush();
    int error = buf_.Error();
    if (error == 0 && !stream_.good())
        error = EIO;
    // A device or FIFO may not support fsync; what it took is all there is.
    if (error == 0 && !inPlace_ && ::fsync(fd_) != 0)
        error = errno;
    int closed = ::close(fd_);
    if (error == 0 && closed != 0)
        error = errno;
    fd_ = -1;
    // Renamed within the folder that was checked: the name cannot lead
    // anywhere else by now.
    if (error == 0 && !inPlace_ &&
        renameat(dir_, tempName_.c_str(), dir_, name_.c_str()) != 0)
        error = errno;
    if (error != 0)
        return Fail(error);
    tempName_.clear();
    temp_.clear();
    Discard();
    return true;
}

void AtomicFile::Discard() {
    int saved = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        unlinkat(dir_, tempName_.c_str(), 0);
        tempName_.clear();
    }
    temp_.clear();
    if (dir_ >= 0) {
        ::close(dir_);
        dir_ = -1;
    }
    errno = saved;
}

} // namespace targetdb
