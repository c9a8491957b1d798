// Replacing a file without ever destroying the old one: the new content goes
// to a temporary file beside the target, which is synced and renamed over the
// target only when everything was written. On any failure the temporary file
// is removed and the target is left as it was. A target that is a device,
// FIFO or socket is written in place instead: renaming over it would replace
// the device with a plain file.
#ifndef TARGETDB_PLATFORM_ATOMICFILE_H
#define TARGETDB_PLATFORM_ATOMICFILE_H

#include <ostream>
#include <streambuf>
#include <string>

// An output buffer over a file descriptor that remembers a failed write.
class FdStreamBuf : public std::streambuf {
public:
    FdStreamBuf() { setp(buffer_, buffer_ + sizeof buffer_); }
    void Attach(int fd) { fd_ = fd; }
    bool Failed() const { return error_ != 0; }
    // The errno of the write that failed, 0 when none did.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    bool Drain();
    bool WriteAll(const char* data, std::size_t size);
    int fd_ = -1;
    int error_ = 0;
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
    // The file that Commit replaces: the target with its links followed.
    const std::string& Target() const { return target_; }
    // The temporary file, for a writer that fills it by name instead of
    // through Stream(). Such a writer may replace the file; Commit renames
    // whatever then stands under this name. Empty when the target is written
    // in place (a device or FIFO).
    const std::string& TempPath() const { return temp_; }
    // Flushes, syncs and renames the temporary file over the target.
    bool Commit();
    // The errno of the step that failed, 0 when none did.
    int Error() const { return error_; }

private:
    void Discard();
    FdStreamBuf buf_;
    std::ostream stream_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
};

#endif
