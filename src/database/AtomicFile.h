// Replacing a file without ever destroying the old one: the new content goes
// to a temporary file beside the target, which is synced and renamed over the
// target only when everything was written. On any failure the temporary file
// is removed and the target is left as it was.
#ifndef TARGETDB_DATABASE_ATOMICFILE_H
#define TARGETDB_DATABASE_ATOMICFILE_H

#include <ostream>
#include <streambuf>
#include <string>

// An output buffer over a file descriptor that remembers a failed write.
class FdStreamBuf : public std::streambuf {
public:
    FdStreamBuf() { setp(buffer_, buffer_ + sizeof buffer_); }
    void Attach(int fd) { fd_ = fd; }
    bool Failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    bool Drain();
    bool WriteAll(const char* data, std::size_t size);
    int fd_ = -1;
    bool failed_ = false;
    char buffer_[1 << 16];
};

class AtomicFile {
public:
    AtomicFile();
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Prepares to replace `target` (following symbolic links). False when the
    // target exists but may not be written, or no temporary file can be made.
    bool Open(const char* target);
    std::ostream& Stream() { return stream_; }
    // Flushes, syncs and renames the temporary file over the target.
    bool Commit();

private:
    void Discard();
    FdStreamBuf buf_;
    std::ostream stream_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

#endif
