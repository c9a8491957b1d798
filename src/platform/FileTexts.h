// Texts held in memory that a load reads in place of files. Each text stands
// under a file's name; every read of a load (the top file, included files,
// schemas, DTDs and entities) and every test of whether a name exists asks
// here first. A text stands for a file when the name the load reaches is
// the same absolute name, after the resolution a load does (its directory
// as the system reports it once entered), or, when both exist on disk,
// names the same file (device and inode). A name may stand for a file that
// is not on disk at all: a load then sees it as existing.
//
// A set of texts is not changed once a load may read it: a database object
// holds it as a shared, constant value.
#ifndef TARGETDB_PLATFORM_FILETEXTS_H
#define TARGETDB_PLATFORM_FILETEXTS_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"

namespace targetdb {

using FileStamp = platform::FileStamp;

// `name` as a load names a file: absolute (a relative name is taken from the
// current directory), its directory as the system reports it once entered
// when it can be entered; otherwise the absolute name as it is.
std::string LoadedName(const char* name);

class FileTexts {
public:
    // What stands for one file.
    struct Hit {
        const std::string* text;
        // The file's identity: the disk file's when the name exists on disk
        // when put, otherwise one no disk file has (device ~0).
        platform::FileId id;
    };

    // Sets the text read in place of the file `name` (relative: from the
    // current directory), replacing any text it had.
    void Put(std::string name, std::string text);
    void Clear();
    bool Empty() const { return entries_.empty(); }

    // The text standing for the file `path` (absolute, or relative to the
    // current directory), or a hit with a null text.
    Hit Find(const char* path) const;
    // Whether `path` names a file with a text here.
    bool Has(const char* path) const { return Find(path).text != nullptr; }

private:
    struct Entry {
        std::string name; // as LoadedName gives it
        std::string text;
        bool onDisk = false;
        platform::FileId id;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> byName_;
};

} // namespace targetdb

#endif
