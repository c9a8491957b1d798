// An included file that the include loader has opened already, handed to
// the parser: the same system id, and the same bytes, as a
// LocalFileInputSource of the file's name would give, read from the open
// descriptor rather than by opening the name a second time. And the name
// itself, in the parser's characters.
#ifndef TARGETDB_DATABASE_OPENEDFILESOURCE_H
#define TARGETDB_DATABASE_OPENEDFILESOURCE_H

#include <xercesc/sax/InputSource.hpp>

#include <cstddef>

namespace targetdb {

class OpenedFileSource : public xercesc::InputSource {
public:
    // Takes `fd`, open for reading the file `path` names.
    OpenedFileSource(const XMLCh* path, int fd);
    ~OpenedFileSource() override;
    OpenedFileSource(const OpenedFileSource&) = delete;
    OpenedFileSource& operator=(const OpenedFileSource&) = delete;

    // The first stream reads the descriptor; any later one is opened by name.
    xercesc::BinInputStream* makeStream() const override;

private:
    mutable int fd_;
};

// Whether the parser's transcoder gives every printable ASCII character
// (space to tilde) as itself, as in every ASCII-based code page.
bool PrintableAsciiIsItself();
// Writes `text` into `out` (`room` characters) widened character by
// character; false when it holds anything but printable ASCII or does not
// fit. Where PrintableAsciiIsItself, that is what XMLString::transcode gives.
bool WidenPrintableAscii(const char* text, XMLCh* out, std::size_t room);

} // namespace targetdb

#endif
