// The loader of included files for one outer parse. Each include is parsed
// by a nested database object, one per nesting depth, made once and reused
// for every include at that depth. The chain of files being loaded, the
// limits on include depth and on the number of included files, and the
// outer tree's records of sites and reports are kept here, shared by the
// nested parses. So is what each nested parse produced:
// a later include of the same file, with nothing that could make it go
// otherwise, gets a copy of the kept tree, the kept status and the kept
// output instead of a parse (see IncludeCache.h).
#ifndef TARGETDB_DATABASE_INCLUDELOADER_H
#define TARGETDB_DATABASE_INCLUDELOADER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/IncludeCache.h"
#include "model/Provenance.h"
#include "platform/Platform.h"
#include "sax/IncludedFileLoader.h"
#include "util/Diagnostics.h"

constexpr std::uint32_t kDefaultMaxIncludeDepth = 64;
constexpr std::uint32_t kDefaultMaxIncludedFiles = 100000;

class CTargetDB;

class IncludeLoader final : public IncludedFileLoader {
public:
    // `topFile` is the outer parse's own file, the first of the chain; `cwd`
    // the current directory it is parsed from, as the system reports it, or
    // null when not known. The records are the outer object's.
    IncludeLoader(const char* topFile, const char* cwd, std::size_t maxDepth, std::size_t maxFiles,
                  Provenance& sites, diag::Diagnostics& reports);
    ~IncludeLoader();
    IncludeLoader(const IncludeLoader&) = delete;
    IncludeLoader& operator=(const IncludeLoader&) = delete;

    Loaded Load(const char* href, const ParseSettings& includer,
                const diag::Place& element) override;

    Provenance& Sites() { return sites_; }
    diag::Diagnostics& Reports() { return reports_; }
    // The include element that led to the file being parsed now; empty for
    // the top file.
    diag::Place Includer() const { return includers_.empty() ? diag::Place() : includers_.back(); }

private:
    // What a nested parse that is running has done so far, for keeping its
    // result.
    struct Recorder {
        Recorder(std::size_t chain, std::size_t files) : chainAtStart(chain), filesAtStart(files) {}
        std::size_t chainAtStart;
        std::size_t filesAtStart;
        std::size_t deepest = 0;
        bool spoiled = false; // refused a recursive include or stopped at a limit
        std::vector<LoadedFile> files;
        std::unordered_set<std::string> paths;
        void Note(const LoadedFile& file) {
            if (paths.insert(file.path).second)
                files.push_back(file);
        }
    };

    bool IsOpen(const platform::FileId& id) const;
    CTargetDB& NestedAt(std::size_t level);
    // Whether loading the kept file here would go as it went when kept.
    bool Reusable(const KeptInclude& kept) const;
    // Every running nested parse has refused or stopped an include.
    void Spoil();
    // The current directory, ending in "/"; null when it cannot be read.
    const char* CurrentDirectory();

    // Prints and keeps a failed include's `line`, at the include element.
    void Report(diag::Kind kind, const std::string& line, const char* file,
                const diag::Place& element);
    // Keeps the reports of a reused file again, as its parse made them.
    void ReplayReports(const KeptInclude& kept, const diag::Place& element);

    std::vector<platform::FileId> chain_; // the outer file first, then each open include
    std::vector<diag::Place> includers_;  // the include element of each open include
    Provenance& sites_;
    diag::Diagnostics& reports_;
    std::size_t filesIncluded_ = 0;
    std::size_t maxDepth_;
    std::size_t maxFiles_;
    std::vector<std::unique_ptr<CTargetDB>> nested_; // by nesting depth
    std::size_t level_ = 0;                          // nested parses running
    // The current directory of each file being parsed, by nesting depth, the
    // outer file's first (empty until read, when it was not known). Kept from
    // one include to the next; a deque, so that a deeper level never moves
    // the texts of those above it.
    std::deque<std::string> directories_;
    IncludeCache cache_;
    // What the kept results take; past includecache::KeptBytesLimit() no
    // more are kept.
    std::size_t keptBytes_ = 0;
    std::vector<Recorder*> recorders_; // the running nested parses being kept, outermost first
    console::KeptLog log_;             // the output log, kept for the whole outer parse
};

#endif
