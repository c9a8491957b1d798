#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string DirName(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at; the name itself when it is
// not a link or does not exist.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            return path;
        std::string next(link.data(), static_cast<std::size_t>(n));
        path = (next.empty() || next[0] == '/') ? next : DirName(path) + "/" + next;
    }
    return path;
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

bool AtomicFile::Open(const char* target) {
    if (target == nullptr || *target == '\0') {
        error_ = EINVAL;
        return false;
    }
    target_ = FollowLinks(target);
    struct stat st;
    bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device, FIFO or socket cannot be replaced by renaming a file over
        // it (that would put a plain file where the device was): it is
        // written in place, as any program writing to it would.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        inPlace_ = true;
        buf_.Attach(fd_);
        return true;
    }
    if (exists) {
        // The process must be allowed to write the file it replaces.
        int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) {
            error_ = errno;
            return false;
        }
        ::close(probe);
    }
    temp_ = DirName(target_) + "/." + BaseName(target_) + ".XXXXXX";
    fd_ = mkostemp(&temp_[0], O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        temp_.clear();
        return false;
    }
    if (exists) {
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Keeping the owner needs rights the process may not have; the
            // content and the permission bits are what matter.
        }
        fchmod(fd_, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    buf_.Attach(fd_);
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) {
        if (error_ == 0)
            error_ = EBADF;
        return false;
    }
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
    if (error == 0 && !inPlace_ && std::rename(temp_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0) {
        error_ = error;
        Discard();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}
