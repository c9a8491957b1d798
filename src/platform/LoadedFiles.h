// The files a database object's loads read, each with its stamp as it was
// when read: the top files, included files (also those whose kept result
// was reused), schemas, DTDs and entities. Kept until the tree goes (Reset,
// Close), so that a writer can tell whether a file changed since the load
// before writing over it.
#ifndef TARGETDB_PLATFORM_LOADEDFILES_H
#define TARGETDB_PLATFORM_LOADEDFILES_H

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileTexts.h"
#include "platform/Platform.h"

namespace targetdb {

class LoadedFiles {
public:
    struct File {
        std::string path; // as the load named it
        FileStamp stamp;  // the disk file's; all zero when there was none
        bool onDisk = false;
        bool fromText = false; // read from a text held in memory
    };

    // Records that a load read `path`, once: the first read is kept.
    // `stamp` is the file's as it was read, or null to take it now. A file
    // read from a text in memory records the disk file's stamp, when there
    // is one under that name.
    void Note(const std::string& path, const FileStamp* stamp, bool fromText);
    const std::vector<File>& Files() const { return files_; }
    // The record of `file` (any name of it: the name the load gave, one
    // that resolves to it, or another name of the same disk file); null
    // when no load read it.
    const File* Find(const std::string& file) const;
    // Whether `file` is not now as it was when read: changed, gone, come
    // into being, or never read by a load. `why` (when not null) then names
    // the file and says how.
    bool StampChanged(const std::string& file, std::string* why) const;
    void Clear();

private:
    std::vector<File> files_;
    std::unordered_map<std::string, std::size_t> byPath_;
};

} // namespace targetdb

#endif
