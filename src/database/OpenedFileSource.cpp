#include "database/OpenedFileSource.h"

#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>

#include "platform/Platform.h"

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

} // namespace

OpenedFileSource::OpenedFileSource(const XMLCh* path, int fd)
    : xercesc::LocalFileInputSource(path), fd_(fd) {}

OpenedFileSource::~OpenedFileSource() {
    if (fd_ >= 0)
        platform::CloseFile(fd_);
}

xercesc::BinInputStream* OpenedFileSource::makeStream() const {
    if (fd_ < 0)
        return xercesc::LocalFileInputSource::makeStream();
    int fd = fd_;
    fd_ = -1;
    return new (getMemoryManager()) DescriptorStream(fd, getMemoryManager());
}
