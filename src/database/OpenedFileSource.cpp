#include "database/OpenedFileSource.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLString.hpp>

#include "platform/Platform.h"

namespace targetdb {

namespace {

// Reads a descriptor as the parser's own file stream reads a file: as many
// bytes as asked for until the end, an error thrown as the file stream
// throws it. The end, once seen, is not read again.
class DescriptorStream : public xercesc::BinInputStream {
public:
    DescriptorStream(int fd, xercesc::MemoryManager* manager) : fd_(fd), manager_(manager) {}
    ~DescriptorStream() override { platform::CloseFile(fd_); }
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    XMLFilePos curPos() const override { return position_; }

    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
        XMLSize_t got = 0;
        // A read may return fewer bytes than asked for, so the loop goes on: for 100 bytes, reads
        // of 60 and 40 fill the buffer in one call. A read of 0 sets the flag that ends this loop
        // and keeps later calls from reading again.
        while (got < maxToRead && !atEnd_) {
            long n = platform::ReadSome(fd_, toFill + got, maxToRead - got);
            if (n < 0)
                ThrowXMLwithMemMgr(xercesc::XMLPlatformUtilsException,
                                   xercesc::XMLExcepts::File_CouldNotReadFromFile, manager_);
            if (n == 0)
                atEnd_ = true;
            got += static_cast<XMLSize_t>(n);
        }
        position_ += got;
        return got;
    }

    const XMLCh* getContentType() const override { return nullptr; }

private:
    int fd_;
    xercesc::MemoryManager* manager_;
    XMLFilePos position_ = 0;
    bool atEnd_ = false;
};

// Whether a local file source would change `path` when it takes it as its
// system id: it does for a relative one, and takes out every "/./".
bool LocalSourceChanges(const XMLCh* path) {
    // An empty path also counts as changed, since its first character is the terminator.
    if (path[0] != u'/')
        return true;
    for (const XMLCh* p = path; p[0] != 0; ++p)
        if (p[0] == u'/' && p[1] == u'.' && p[2] == u'/')
            return true;
    return false;
}

} // namespace

OpenedFileSource::OpenedFileSource(const XMLCh* path, int fd) : fd_(fd) {
    if (!LocalSourceChanges(path)) {
        setSystemId(path);
    } else {
        // A temporary local source works out the name, so the system id is exactly the one the
        // parser would have formed.
        xercesc::LocalFileInputSource named(path);
        setSystemId(named.getSystemId());
    }
}

OpenedFileSource::~OpenedFileSource() {
    if (fd_ >= 0)
        platform::CloseFile(fd_);
}

xercesc::BinInputStream* OpenedFileSource::makeStream() const {
    if (fd_ >= 0) {
        int fd = fd_;
        // Ownership passes to the stream here; with -1 left behind, the destructor doesn't close
        // the descriptor a second time and the next call opens by name.
        fd_ = -1;
        return new (getMemoryManager()) DescriptorStream(fd, getMemoryManager());
    }
    auto* stream =
        new (getMemoryManager()) xercesc::BinFileInputStream(getSystemId(), getMemoryManager());
    if (!stream->getIsOpen()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

bool PrintableAsciiIsItself() {
    char probe[0x7F - 0x20 + 1];
    for (int c = 0x20; c < 0x7F; ++c)
        probe[c - 0x20] = static_cast<char>(c);
    probe[sizeof probe - 1] = '\0';
    XMLCh* wide = xercesc::XMLString::transcode(probe);
    bool same = wide != nullptr;
    // Stops at the first mismatch, so a shorter result is never read past its terminator; the
    // check after the loop rejects a longer one.
    for (int c = 0x20; same && c < 0x7F; ++c)
        same = wide[c - 0x20] == static_cast<XMLCh>(c);
    same = same && wide[sizeof probe - 1] == 0;
    xercesc::XMLString::release(&wide);
    return same;
}

bool WidenPrintableAscii(const char* text, XMLCh* out, std::size_t room) {
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // One place is held back for the terminator: with room for 4, "abc" fits and "abcd" is
        // refused. On refusal `out` may be partly written and unterminated, so the caller must not
        // use it.
        if (c < 0x20 || c > 0x7E || i + 1 >= room)
            return false;
        out[i] = static_cast<XMLCh>(c);
    }
    out[i] = 0;
    return true;
}

} // namespace targetdb
