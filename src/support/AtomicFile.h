// Replacing a file without ever destroying the old one: the new content goes
// to a temporary file beside the target, which is synced and renamed over the
// target only when everything was written. On any failure the temporary file
// is removed and the target is left as it was. A target that is a device,
// FIFO or socket is written in place instead: renaming over it would replace
// the device with a plain file.
//
// The target's name is looked up one component at a time from held folder
// descriptors, and the temporary file is made and renamed in the descriptor
// of the folder that was checked, so nothing can be swapped in between.
// Symbolic links on the way are followed, but not one that lies in a sticky,
// world-writable folder (such as /tmp) and belongs to neither the folder's
// owner nor the process (its effective user): the kernel refuses such links
// to opens for the same reason, a link planted by another user, and a rename
// onto the link's target would sidestep it.
//
// Part of the support library (with XmlText.h), linked into the shared
// library, whose saves use it, and into the command-line tool, whose output
// files are replaced the same way.
#ifndef TARGETDB_SUPPORT_ATOMICFILE_H
#define TARGETDB_SUPPORT_ATOMICFILE_H

#include <sys/stat.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace targetdb {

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

    // Prepares to replace `target` (following symbolic links the rule above
    // allows). False, with errno set as Error(), when the target exists but
    // may not be written, a link on the way is refused (EACCES, with
    // RefusedLink()), or no temporary file can be made.
    bool Open(const char* target);
    // Makes an empty temporary file in the folder `directory`, reached as
    // Open reaches a target's folder, for a writer by name that needs a
    // file to be read back (TempPath(), OpenTempToRead()). Commit does not
    // apply; the file is removed with the object.
    bool OpenScratch(const char* directory, const char* base);
    std::ostream& Stream() { return stream_; }
    // The file that Commit replaces: the target with the links on the way
    // replaced by what they hold.
    const std::string& Target() const { return target_; }
    // The temporary file, for a writer that fills it by name instead of
    // through Stream(). Such a writer may replace the file; Commit renames
    // whatever then stands under this name. Empty when the target is written
    // in place (a device or FIFO).
    const std::string& TempPath() const { return temp_; }
    // The temporary file opened for reading in the folder it was made in;
    // -1 with errno when it cannot be.
    int OpenTempToRead() const;
    // Whether the target is a device, FIFO or socket, written in place.
    bool InPlace() const { return inPlace_; }
    // Flushes, syncs and renames the temporary file over the target.
    bool Commit();
    // The errno of the step that failed, 0 when none did.
    int Error() const { return error_; }
    // The symbolic link that Open refused to follow, as it was reached
    // (the given name with the links before it replaced); empty when none.
    const std::string& RefusedLink() const { return refusedLink_; }

private:
    // Finds the folder that holds the target `path` names (or, with
    // `folder`, the folder it names), leaving dir_, target_ and, for a
    // target, name_ set, and the target's status in `st` when it exists.
    bool Walk(const char* path, bool folder, bool& exists, struct stat& st);
    // Makes the temporary file for `base` in dir_, of `mode` less the umask.
    bool MakeTemp(const std::string& base, mode_t mode);
    bool Fail(int error);
    void Discard();
    FdStreamBuf buf_;
    std::ostream stream_;
    std::string target_;
    std::string temp_;
    std::string refusedLink_;
    std::string folder_;   // the folder dir_ is, as reached
    std::string name_;     // the target's name in dir_
    std::string tempName_; // the temporary file's name in dir_
    int dir_ = -1;         // the target's folder, open as a path
    int fd_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
    bool scratch_ = false;
};

} // namespace targetdb

#endif
