// An included file that the include loader has opened already, handed to
// the parser: the same system id, and the same bytes, as a
// LocalFileInputSource of the file's name would give, read from the open
// descriptor rather than by opening the name a second time.
#ifndef TARGETDB_DATABASE_OPENEDFILESOURCE_H
#define TARGETDB_DATABASE_OPENEDFILESOURCE_H

#include <xercesc/framework/LocalFileInputSource.hpp>

class OpenedFileSource : public xercesc::LocalFileInputSource {
public:
    // Takes `fd`, open for reading the file `path` names; -1 for none (the
    // parser then opens the name itself).
    OpenedFileSource(const XMLCh* path, int fd);
    ~OpenedFileSource() override;
    OpenedFileSource(const OpenedFileSource&) = delete;
    OpenedFileSource& operator=(const OpenedFileSource&) = delete;

    // The first stream reads the descriptor; any later one is opened by name.
    xercesc::BinInputStream* makeStream() const override;

private:
    mutable int fd_;
};

#endif
