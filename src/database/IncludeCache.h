// What the nested parse of an included file produced, kept for the later
// includes of the same file within one outer parse: its tree, its status,
// every piece of output it printed, and what is needed to tell whether
// loading the file again would go the same way.
#ifndef TARGETDB_DATABASE_INCLUDECACHE_H
#define TARGETDB_DATABASE_INCLUDECACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TreeImage.h"
#include "platform/Platform.h"
#include "sax/ParseSettings.h"
#include "util/Console.h"
#include "util/Diagnostics.h"

namespace targetdb {

namespace includecache {

// Whether included files are kept and reused (on by default).
bool Enabled();
// How many bytes of kept results one outer parse holds at most before it
// keeps no more.
std::size_t KeptBytesLimit();

} // namespace includecache

// A file the kept parse loaded, as it was when loaded.
struct LoadedFile {
    std::string path;
    platform::FileStamp stamp;
};

// What a kept parse printed and reported, and the other files it loaded.
// Most included files have none of it, so it is only made for those that do.
struct KeptExtras {
    std::vector<console::Piece> output;
    // What the parse reported, with the include element it was loaded for,
    // and its elements whose character data was dropped.
    std::vector<diag::Record> reports;
    diag::Place element;
    std::uint32_t droppedText = 0;
    diag::Place firstDroppedText;
    // Every other file the parse loaded, each once.
    std::vector<LoadedFile> files;

    bool Empty() const {
        return output.empty() && reports.empty() && droppedText == 0 && files.empty();
    }
};

struct KeptInclude {
    platform::FileStamp stamp; // the file's, when it was parsed
    TreeImage tree;
    std::int32_t status = 0;
    // The settings the file was parsed with (see IncludeCache::Settings).
    std::uint32_t settings = 0;
    // How many loads of files the parse made, the kept file's own included:
    // what a reuse adds to the count of included files.
    std::size_t loads = 0;
    // How much deeper than the kept file's own include the deepest include
    // below it was made; 0 when the file includes nothing.
    std::size_t deepest = 0;
    // How many levels of the tree below the node the file's top element goes
    // under the parse reached, through the files it included: a reuse where
    // that would pass the depth limit must parse the file instead, to end
    // where a parse ends.
    std::uint32_t levels = 0;
    std::unique_ptr<KeptExtras> extras; // null when there is nothing of it
};

class IncludeCache {
public:
    // Files are named by their number in the outer parse's table of file
    // names; one result is kept per file.
    //
    // Whether a result of file `file` is kept, whatever the file is now.
    bool Has(std::uint32_t file) const { return file < kept_.size() && kept_[file].has_value(); }
    // The kept result for `file` as it is now (`stamp`) parsed with
    // `settings`, or null.
    const KeptInclude* Find(std::uint32_t file, const platform::FileStamp& stamp,
                            const ParseSettings& settings) const;
    // Keeps `kept`, parsed with `settings`, in place of any result of `file`.
    void Keep(std::uint32_t file, const ParseSettings& settings, KeptInclude kept);
    // Where the kept trees' images are held.
    ImageArena& Images() { return images_; }

private:
    // The number of `settings` among those kept results were parsed with;
    // settings_.size() when none is the same.
    std::uint32_t Settings(const ParseSettings& settings) const;

    ImageArena images_; // before kept_, which it must outlive
    // By file number: the numbers are those of one table, from 0 up.
    std::vector<std::optional<KeptInclude>> kept_;
    // Every distinct setting a kept result was parsed with: one outer parse
    // hands the same to all its nested parses.
    std::vector<ParseSettings> settings_;
};

} // namespace targetdb

#endif
