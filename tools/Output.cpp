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
#include <sstream>

#include "Commands.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

// The errno of the first failed write on standard output; 0 while none failed.
int g_stdoutError = 0;
bool g_stdoutFailed = false;
bool g_stdoutTerminal = false;
bool g_stderrTerminal = false;

// The length of the valid UTF-8 sequence at the start of `text` (2 to 4
// bytes, its lead byte not ASCII), 0 when there is none; `code` gets its
// character.
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The names of descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/3) are
// written as they are open, also when the descriptor is a regular file. Any
// other name goes to AtomicFile, which writes a device, FIFO or socket in
// place and follows links only as its rule allows.
bool IsDescriptorName(const std::string& name) {
    return name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0 ||
           (name.rfind("/proc/", 0) == 0 && name.find("/fd/") != std::string::npos);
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

// `xml` with DEL and the C1 controls (U+0080-U+009F in UTF-8) written as
// character references.
std::string ReferenceXmlControls(const std::string& xml) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(xml.size());
    for (std::size_t i = 0; i < xml.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(xml[i]);
        unsigned code;
        if (c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < xml.size() &&
                   static_cast<unsigned char>(xml[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(xml[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(xml[++i]);
        } else {
            out += xml[i];
            continue;
        }
        out += "&#x";
        out += kHex[code >> 4];
        out += kHex[code & 0x0F];
        out += ';';
    }
    return out;
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t code = 0;
        std::size_t length = Utf8Sequence(text.substr(i), code);
        if (length == 0) {
            AppendEscaped(out, c);
            ++i;
            continue;
        }
        if (code <= 0x9F) {
            for (std::size_t k = 0; k < length; ++k)
                AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad();
}

bool StandardOutputIsTerminal() {
    return g_stdoutTerminal;
}

bool StandardErrorIsTerminal() {
    return g_stderrTerminal;
}

std::string Shown(const std::ostream& out, std::string_view text) {
    if ((&out == &std::cout && g_stdoutTerminal) ||
        ((&out == &std::cerr || &out == &std::clog) && g_stderrTerminal))
        return EscapeControls(text);
    return std::string(text);
}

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
    g_stdoutTerminal = isatty(1) == 1;
    g_stderrTerminal = isatty(2) == 1;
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
    if (IsDescriptorName(name)) {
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
        refusedLink_ = atomic_.RefusedLink();
        return false;
    }
    direct_ = atomic_.InPlace();
    return true;
}

std::ostream& OutputFile::Stream() {
    if (IsStandardOutput())
        return std::cout;
    if (directStream_)
        return *directStream_;
    return atomic_.Stream();
}

const std::string& OutputFile::Path() {
    static const std::string kNone;
    if (!Direct())
        return atomic_.TempPath();
    if (!scratch_) {
        std::string directory = tempDirectory_;
        if (directory.empty()) {
            std::error_code ec;
            directory = fs::temp_directory_path(ec).string();
            if (ec)
                directory = "/tmp";
        }
        auto scratch = std::make_unique<targetdb::AtomicFile>();
        if (!scratch->OpenScratch(directory.c_str(), "targetdb-output")) {
            error_ = scratch->Error();
            refusedLink_ = scratch->RefusedLink();
            return kNone;
        }
        scratch_ = std::move(scratch);
    }
    return scratch_->TempPath();
}

bool OutputFile::Commit() {
    if (!Direct()) {
        if (atomic_.Commit())
            return true;
        error_ = atomic_.Error();
        return false;
    }
    std::ostream& out = Stream();
    if (scratch_) {
        // Read back from the folder it was made in, whatever its name leads
        // to by now.
        int in = scratch_->OpenTempToRead();
        if (in < 0) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        // The name goes before the copy: a closed pipe that ends the
        // process during the copy leaves no file behind.
        scratch_.reset();
        // Saved XML holds the controls it may hold as character references,
        // except DEL and the C1 controls, which XML 1.0 allows as they are:
        // on a terminal they become references too, which mean the same.
        const bool terminal = IsStandardOutput() && StandardOutputIsTerminal();
        std::string carry; // a lead byte 0xC2 at the end of a read
        char buffer[1 << 16];
        for (;;) {
            ssize_t n = read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    error_ = errno;
                break;
            }
            if (!terminal) {
                out.write(buffer, n);
                continue;
            }
            std::string text = carry + std::string(buffer, static_cast<std::size_t>(n));
            carry.clear();
            if (static_cast<unsigned char>(text.back()) == 0xC2) {
                carry = "\xc2";
                text.pop_back();
            }
            out << ReferenceXmlControls(text);
        }
        out << carry;
        close(in);
        if (error_ != 0)
            return false;
    }
    if (IsStandardOutput()) {
        out.flush();
        return true; // a failure is reported once, at the end of the run
    }
    if (!directStream_) {
        // A device or FIFO reached through AtomicFile.
        if (atomic_.Commit())
            return true;
        error_ = atomic_.Error();
        return false;
    }
    out.flush();
    if (directBuf_.Failed() || !out.good()) {
        error_ = directBuf_.Error() != 0 ? directBuf_.Error() : EIO;
        return false;
    }
    return true;
}

std::string OutputFile::Cause() const {
    if (!refusedLink_.empty())
        return "refusing to follow symbolic link '" + refusedLink_ +
               "': it is owned by another user in a sticky world-writable folder";
    return std::strerror(error_ != 0 ? error_ : EIO);
}

std::string OutputFile::Directory() const {
    if (Direct())
        return "";
    return fs::path(atomic_.Target()).parent_path().string();
}

} // namespace tool
