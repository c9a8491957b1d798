#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Commands.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

// The errno of the first failed write on standard output; 0 while none failed.
int g_stdoutError = 0;
bool g_stdoutFailed = false;

// A device, FIFO or socket is written in place, never replaced; so are the
// names of descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/3), also when
// the descriptor is a regular file.
bool IsDirectName(const std::string& name) {
    if (name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
        (name.rfind("/proc/", 0) == 0 && name.find("/fd/") != std::string::npos))
        return true;
    struct stat st;
    return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The descriptor a name stands for (/dev/stdout, /dev/fd/3,
// /proc/self/fd/3), so that it is written as it is open (appending, say)
// rather than opened again; -1 for any other name.
int DescriptorOf(const std::string& name) {
    if (name == "/dev/stdin")
        return 0;
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        std::size_t n = std::strlen(prefix);
        if (name.compare(0, n, prefix) == 0 && name.size() > n && name.size() - n < 10 &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            return std::stoi(name.substr(n));
    }
    return -1;
}

} // namespace

void PrepareStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // Read-only, so that a write to a closed standard stream fails as it
        // would have, instead of disappearing.
        int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool StandardOutputGood() {
    if (g_stdoutFailed)
        return false;
    if (!std::ferror(stdout) && std::cout.good())
        return true;
    g_stdoutFailed = true;
    g_stdoutError = errno;
    return false;
}

int FinishStandardOutput(int status) {
    if (StandardOutputGood()) {
        errno = 0;
        std::cout.flush();
        int error = errno;
        bool flushed = std::fflush(stdout) == 0;
        if (error == 0)
            error = errno;
        if (flushed && StandardOutputGood())
            return status;
        g_stdoutFailed = true;
        g_stdoutError = error;
    }
    // A reader that went away before the end wants nothing more: no message.
    if (g_stdoutError == EPIPE)
        return kFailed;
    std::string cause = g_stdoutError != 0 ? std::strerror(g_stdoutError) : "write error";
    std::cerr << "targetdb: standard output: cannot write the result (" << cause << ")"
              << std::endl;
    return kFailed;
}

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    if (!temp_.empty())
        unlink(temp_.c_str());
    if (fd_ >= 0 && !IsStandardOutput())
        close(fd_);
}

bool OutputFile::Open(const std::string& name, const std::string& tempDirectory) {
    name_ = name;
    tempDirectory_ = tempDirectory;
    error_ = 0;
    int descriptor = DescriptorOf(name);
    if (descriptor == 1)
        name_ = "-";
    if (IsStandardOutput())
        return true;
    if (name.empty()) {
        error_ = ENOENT;
        return false;
    }
    if (IsDirectName(name)) {
        direct_ = true;
        fd_ = descriptor >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 3)
                              : open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        directBuf_.Attach(fd_);
        directStream_ = std::make_unique<std::ostream>(&directBuf_);
        return true;
    }
    if (!atomic_.Open(name.c_str())) {
        error_ = atomic_.Error();
        return false;
    }
    return true;
}

std::ostream& OutputFile::Stream() {
    if (IsStandardOutput())
        return std::cout;
    if (direct_)
        return *directStream_;
    return atomic_.Stream();
}

const std::string& OutputFile::Path() {
    if (!Direct())
        return atomic_.TempPath();
    if (temp_.empty()) {
        std::string directory = tempDirectory_;
        if (directory.empty()) {
            std::error_code ec;
            directory = fs::temp_directory_path(ec).string();
            if (ec)
                directory = "/tmp";
        }
        std::string pattern = directory + "/.targetdb-output.XXXXXX";
        int fd = mkostemp(&pattern[0], O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return temp_;
        }
        close(fd);
        temp_ = pattern;
    }
    return temp_;
}

bool OutputFile::Commit() {
    if (!Direct()) {
        if (atomic_.Commit())
            return true;
        error_ = atomic_.Error();
        return false;
    }
    std::ostream& out = Stream();
    if (!temp_.empty()) {
        std::ifstream in(temp_, std::ios::binary);
        if (!in) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        // The name goes before the copy: a closed pipe that ends the
        // process during the copy leaves no file behind.
        unlink(temp_.c_str());
        temp_.clear();
        if (in.peek() != std::ifstream::traits_type::eof())
            out << in.rdbuf();
    }
    out.flush();
    if (IsStandardOutput())
        return true; // a failure is reported once, at the end of the run
    if (directBuf_.Failed() || !out.good()) {
        error_ = directBuf_.Error() != 0 ? directBuf_.Error() : EIO;
        return false;
    }
    return true;
}

std::string OutputFile::Cause() const {
    return std::strerror(error_ != 0 ? error_ : EIO);
}

std::string OutputFile::Directory() const {
    if (Direct())
        return "";
    return fs::path(atomic_.Target()).parent_path().string();
}

} // namespace tool
