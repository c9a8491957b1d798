// What the nested parse of an included file produced, kept for the later
// includes of the same file within one outer parse: its tree, its status,
// every piece of output it printed, and what is needed to tell whether
// loading the file again would go the same way.
#ifndef TARGETDB_DATABASE_INCLUDECACHE_H
#define TARGETDB_DATABASE_INCLUDECACHE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/TreeImage.h"
#include "platform/Platform.h"
#include "sax/ParseSettings.h"
#include "util/Console.h"
#include "util/Diagnostics.h"

namespace includecache {

// Whether included files are kept and reused; on unless a test turns it off
// to compare.
void SetEnabled(bool on);
bool Enabled();
// How many bytes of kept results one outer parse holds at most before it
// keeps no more; a test lowers it to compare (0 restores the default).
void SetKeptBytesLimit(std::size_t bytes);
std::size_t KeptBytesLimit();

} // namespace includecache

// A file the kept parse loaded, as it was when loaded.
struct LoadedFile {
    std::string path;
    platform::FileStamp stamp;
};

struct KeptInclude {
    // The settings the file was parsed with.
    ParseSettings settings;
    TreeImage tree;
    std::int32_t status = 0;
    std::vector<console::Piece> output;
    // What the parse reported, with the include element it was loaded for,
    // and its elements whose character data was dropped.
    std::vector<diag::Record> reports;
    diag::Place element;
    std::uint32_t droppedText = 0;
    diag::Place firstDroppedText;
    // Every other file the parse loaded, each once.
    std::vector<LoadedFile> files;
    // How many loads of files the parse made, the kept file's own included:
    // what a reuse adds to the count of included files.
    std::size_t loads = 0;
    // How much deeper than the kept file's own include the deepest include
    // below it was made; 0 when the file includes nothing.
    std::size_t deepest = 0;
};

class IncludeCache {
public:
    // The key of a file as it is now.
    static std::string Key(const char* resolved, const platform::FileStamp& stamp);
    // The kept result for `key` parsed with `settings`, or null.
    const KeptInclude* Find(const std::string& key, const ParseSettings& settings) const;
    void Keep(std::string key, KeptInclude kept);

private:
    std::unordered_map<std::string, KeptInclude> kept_;
};

#endif
