// The loader of included files for one outer parse. Each include is parsed
// by a nested database object, one per nesting depth, made once and reused
// for every include at that depth. The chain of files being loaded, the
// limits on include depth and on the number of included files (and the
// check of the stack left for one more nested parse), and the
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
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/IncludeCache.h"
#include "model/Provenance.h"
#include "platform/FileTexts.h"
#include "platform/LoadedFiles.h"
#include "platform/Platform.h"
#include "sax/IncludedFileLoader.h"
#include "util/Diagnostics.h"
#include "util/TextField.h"

class CTargetDB;

namespace targetdb {

constexpr std::uint32_t kDefaultMaxIncludeDepth = 64;
constexpr std::uint32_t kDefaultMaxIncludedFiles = 100000;

class IncludeLoader final : public IncludedFileLoader {
public:
    // `topFile` is the outer parse's own file, the first of the chain; `cwd`
    // the current directory it is parsed from, as the system reports it, or
    // null when not known. The records are the outer object's, and so are
    // the texts read in place of files (null: none) and the list of files
    // read. While there are texts, no included file is kept for reuse: each
    // include reads what stands for its file.
    IncludeLoader(const char* topFile, const char* cwd, std::size_t maxDepth, std::size_t maxFiles,
                  Provenance& sites, diag::Diagnostics& reports, const FileTexts* texts,
                  LoadedFiles& files);
    ~IncludeLoader();
    IncludeLoader(const IncludeLoader&) = delete;
    IncludeLoader& operator=(const IncludeLoader&) = delete;

    Loaded Load(const char* href, const ParseSettings& includer, const diag::Place& element,
                std::uint32_t depth, TreeStorage& storage) override;

    Provenance& Sites() { return sites_; }
    diag::Diagnostics& Reports() { return reports_; }
    const FileTexts* Texts() const { return texts_; }
    LoadedFiles& Files() { return files_; }
    // The include element that led to the file being parsed now; empty for
    // the top file.
    const diag::Place& Includer() const {
        static const diag::Place kNone;
        return includers_.empty() ? kNone : *includers_.back();
    }

private:
    // What a nested parse that is running has done so far, for keeping its
    // result.
    struct Recorder {
        Recorder(std::size_t chain, std::size_t files, const diag::Diagnostics& reports)
            : chainAtStart(chain), filesAtStart(files), reportsAtStart(reports.records.size()),
              droppedAtStart(reports.droppedText) {}
        std::size_t chainAtStart;
        std::size_t filesAtStart;
        std::size_t reportsAtStart;
        std::uint32_t droppedAtStart;
        std::size_t deepest = 0;
        bool spoiled = false; // refused a recursive include or stopped at a limit
        std::vector<LoadedFile> files;
        std::unordered_set<std::string> paths;
        void Note(const LoadedFile& file) {
            if (paths.insert(file.path).second)
                files.push_back(file);
        }
    };

    // Where an include's file was found.
    struct Target {
        const std::string* directory; // the file's directory, ending in "/"
        char path[kTextFieldSize];    // the file's absolute name
        // The name the parser is given: the absolute name, which the parser
        // would make of the file's bare name from its own directory too.
        char systemId[kTextFieldSize + 1];
        platform::FileStamp stamp;
        platform::Descriptor file; // open to be read, when Locate opened it
        const std::string* text = nullptr; // read in its place, when a text stands for it
    };
    // One include being loaded.
    struct Include {
        Include(const char* href, const ParseSettings& settings, const diag::Place& at,
                std::uint32_t level, TreeStorage& into)
            : shown(href), includer(settings), element(at), depth(level), storage(into) {}
        const char* shown; // the href as the reports give it
        const ParseSettings& includer;
        const diag::Place& element;
        std::uint32_t depth;
        TreeStorage& storage; // the includer's, where the loaded nodes are made
        Target target;
        std::size_t stackRoom = 0;  // the stack left on this thread
        std::uint32_t fileIndex = 0; // the file's number in the table of file names
    };

    // The steps of Load.
    static Loaded Failed(const Include& include);
    // Names and finds the file `href` names, from the includer's directory.
    bool ResolveInclude(const char* href, Target& target);
    // The trace line, and the includer's settings for the nested parse.
    void PrepareNested(CTargetDB& nested, const Include& include);
    // Whether the include depth, the number of included files and the stack
    // left allow one more nested parse; reports and refuses the include if
    // not.
    bool WithinLimits(const Include& include);
    // Every running nested parse being kept loads this file too.
    void NoteLoad(const Include& include);
    // Gives `loaded` a copy of the kept result of the file, when there is one
    // that would go here as it went when kept.
    bool ReuseKept(const Include& include, Loaded& loaded);
    // Parses the file, and keeps the result when it may be reused.
    void ParseAndKeep(CTargetDB& nested, Include& include, bool keep, Loaded& loaded);
    void ParseNested(CTargetDB& nested, Include& include, Loaded& loaded);
    void TakeTree(CTargetDB& nested, Loaded& loaded);
    void Keep(const Include& include, Recorder& recorder, std::vector<console::Piece> output,
              const Loaded& loaded);

    // Names the file `href` names as ResolveFileName would from the
    // directory `from`, the includer's: a bare name is looked for there
    // first, a name with a relative directory is taken from there, and the
    // file's directory is the one the system reports once it is entered.
    // False when the directory cannot be entered or a name does not fit.
    bool Resolve(const char* href, const std::string& from, Target& target);
    // Whether the named file exists (a regular file or a directory), with
    // its stamp. A regular file that is to be parsed is opened here, so that
    // the parse reads the file that was stamped and the name is not looked
    // up twice; one that a kept result may stand for is only looked at.
    bool Locate(Target& target);
    // The directory `dir` (relative to `from`) as the system reports it,
    // ending in "/"; null when it cannot be entered or read. Each is read
    // once per outer parse.
    const std::string* Canonical(const std::string& from, std::string_view dir);

    bool IsOpen(const platform::FileId& id) const;
    // The nested object at `level`, which makes its nodes in `storage`.
    CTargetDB& NestedAt(std::size_t level, TreeStorage& storage);
    // Whether loading the kept file here, under a node at level `depth` of
    // the tree, with `stackRoom` bytes of stack left, would go as it went
    // when kept.
    bool Reusable(const KeptInclude& kept, std::uint32_t depth, std::uint32_t maxDepth,
                  std::size_t stackRoom) const;
    // Every running nested parse has refused or stopped an include.
    void Spoil();
    // The directory the names in the file being parsed at this depth are
    // taken from, ending in "/"; null when it cannot be read.
    const std::string* CurrentDirectory();

    // Prints and keeps a failed include's `line`, at the include element.
    void Report(diag::Kind kind, const std::string& line, const char* file,
                const diag::Place& element);
    // Keeps the reports of a reused file again, as its parse made them.
    void ReplayReports(const KeptExtras& kept, const diag::Place& element);

    std::vector<platform::FileId> chain_;       // the outer file first, then each open include
    std::vector<const diag::Place*> includers_; // the include element of each open include
    Provenance& sites_;
    diag::Diagnostics& reports_;
    const FileTexts* texts_;
    LoadedFiles& files_;
    bool reuse_; // kept results are made and reused
    std::size_t filesIncluded_ = 0;
    std::size_t maxDepth_;
    std::size_t maxFiles_;
    std::vector<std::unique_ptr<CTargetDB>> nested_; // by nesting depth
    std::size_t level_ = 0;                          // nested parses running
    // The directory of each file being parsed, by nesting depth; the outer
    // file's first: the current directory its parse runs in (read when
    // first needed, when it was not known). A nested parse does not change
    // the current directory: the names in an included file are resolved
    // from its directory's name.
    std::string topDirectory_;
    std::vector<const std::string*> directories_;
    // Directories as the system reports them, by the name they were reached
    // by (absolute, or the includer's directory followed by a relative
    // name); an empty text for one that cannot be entered.
    std::unordered_map<std::string, std::string> canonical_;
    std::string canonicalKey_; // room for the key being looked up
    IncludeCache cache_;
    // Whether the parser's transcoder gives printable ASCII as itself, asked
    // at the first nested parse (see PrintableAsciiIsItself).
    bool asciiProbed_ = false;
    bool asciiIsItself_ = false;
    // What the kept results take; past includecache::KeptBytesLimit() no
    // more are kept.
    std::size_t keptBytes_ = 0;
    std::vector<Recorder*> recorders_; // the running nested parses being kept, outermost first
    console::KeptLog log_;             // the output log, kept for the whole outer parse
};

} // namespace targetdb

#endif
