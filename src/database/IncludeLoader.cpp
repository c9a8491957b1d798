#include "database/IncludeLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "database/CTargetDB.h"
#include "database/ComposeName.h"
#include "database/OpenedFileSource.h"
#include "model/DBNodeMgr.h"
#include "util/Console.h"
#include "util/Sanitizers.h"
#include "util/Messages.h"
#include "util/TextField.h"

namespace targetdb {

namespace {

// Keeps a list in step with a nested parse: pushes on construction, pops on
// destruction.
template <class T> class Pushed {
public:
    Pushed(std::vector<T>& list, T item) : list_(list) { list_.push_back(item); }
    // Removes whatever is last, so guards on the same list must end in the reverse order of their
    // making.
    ~Pushed() { list_.pop_back(); }
    Pushed(const Pushed&) = delete;
    Pushed& operator=(const Pushed&) = delete;

private:
    std::vector<T>& list_;
};

class Deeper {
public:
    explicit Deeper(std::size_t& level) : level_(level) { ++level_; }
    ~Deeper() { --level_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;

private:
    std::size_t& level_;
};

// The room a nested parse needs on the calling thread's stack: a parse is
// started only with this much left, so that it, and the refusal of the
// include after it when it includes one more file, fit. Measured with a
// chain of included files loaded on a thread whose stack was filled with a
// pattern first, the innermost file ending in a fatal error (or failing a
// schema): each level of the chain takes the bytes from this check in one
// Load to the same check in the next (the nested parse, Xerces-C++'s
// scanner, the handler's include path), and the innermost parse the bytes
// below its check (its scan, the report, unwinding):
//   optimised (g++ 12 -O2, clang 14 -O3): 4.5 KiB a level, 10.0 KiB below
//   unoptimised (-O0): 5.4 KiB a level, 10.2 KiB below
//   AddressSanitizer (-O0; its redzones widen frames): 8.6 KiB a level,
//   15.0 KiB below
// The room asked for is about three times the innermost parse's.
#if TARGETDB_ADDRESS_SANITIZER
constexpr std::size_t kIncludeLevelStack = std::size_t(48) << 10;
#else
constexpr std::size_t kIncludeLevelStack = std::size_t(32) << 10;
#endif

} // namespace

IncludeLoader::IncludeLoader(const char* topFile, const char* cwd, std::size_t maxDepth,
                             std::size_t maxFiles, Provenance& sites, diag::Diagnostics& reports,
                             const FileTexts* texts, LoadedFiles& files)
    : sites_(sites), reports_(reports),
      texts_(texts != nullptr && !texts->Empty() ? texts : nullptr), files_(files),
      reuse_(includecache::Enabled() && texts_ == nullptr), maxDepth_(maxDepth),
      maxFiles_(maxFiles) {
    FileTexts::Hit hit = texts_ != nullptr ? texts_->Find(topFile) : FileTexts::Hit{nullptr, {}};
    platform::FileId id;
    if (hit.text != nullptr)
        chain_.push_back(hit.id);
    else if (platform::GetFileId(topFile, id))
        chain_.push_back(id);
    if (cwd != nullptr)
        topDirectory_ = cwd;
    directories_.push_back(&topDirectory_);
}

const std::string* IncludeLoader::CurrentDirectory() {
    const std::string* dir = directories_[level_];
    if (dir->empty()) {
        // Only the outer file's can be unknown yet: the current directory.
        char buf[kTextFieldSize];
        if (!platform::GetCwd(buf, sizeof buf))
            return nullptr;
        // For the outer file, dir points at topDirectory_, so filling it here also fills what is
        // returned.
        topDirectory_ = buf;
        if (topDirectory_.back() != '/')
            topDirectory_.push_back('/');
    }
    return dir;
}

// Maps a directory to its absolute form, asking the system once per distinct key. From "/db/a/",
// the relative "../b/" gives the key "/db/a/../b/"; an absolute directory is its own key. `dir`
// must not be empty, since its first character is read. The result points into canonical_, and
// directories_ holds on to it, so entries must not move or go away during a parse.
const std::string* IncludeLoader::Canonical(const std::string& from, std::string_view dir) {
    canonicalKey_.clear();
    if (dir.front() != '/')
        canonicalKey_ = from;
    canonicalKey_.append(dir);
    auto it = canonical_.find(canonicalKey_);
    if (it == canonical_.end()) {
        char buf[kTextFieldSize];
        std::string entered;
        if (platform::DirectoryAsEntered(canonicalKey_.c_str(), buf, sizeof buf) &&
            EndWithSlash(buf))
            entered = buf;
        // A failed lookup is stored as an empty string, so that later includes fail at once
        // without asking the system again.
        it = canonical_.emplace(canonicalKey_, std::move(entered)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

bool IncludeLoader::Resolve(const char* href, const std::string& from, Target& target) {
    ComposedName name;
    if (!ComposeName(href, from.c_str(), name, texts_))
        return false;
    const std::string* dir = &from;
    if (name.directoryLength > 0) {
        dir = Canonical(from, name.Directory());
        if (dir == nullptr)
            return false;
    }
    const char* file = name.File();
    std::size_t fileLength = std::strlen(file);
    if (dir->size() + fileLength > kMaxTextLength)
        return false;
    std::memcpy(target.path, dir->data(), dir->size());
    std::memcpy(target.path + dir->size(), file, fileLength + 1);
    target.directory = dir;
    // The parser, given the bare name from the file's directory, puts a "/"
    // between the directory it reads and that name: one more after the root
    // directory's.
    char* id = target.systemId;
    if (dir->size() == 1)
        *id++ = '/';
    std::memcpy(id, target.path, dir->size() + fileLength + 1);
    return true;
}

bool IncludeLoader::Locate(Target& target) {
    if (texts_ != nullptr) {
        FileTexts::Hit hit = texts_->Find(target.path);
        if (hit.text != nullptr) {
            target.text = hit.text;
            target.stamp = platform::FileStamp();
            target.stamp.id = hit.id;
            target.stamp.size = hit.text->size();
            return true;
        }
    }
    std::uint32_t file;
    bool mayBeKept = reuse_ && sites_.FindFile(target.path, file) && cache_.Has(file);
    if (!mayBeKept) {
        switch (platform::OpenToRead(target.path, target.file.Slot(), target.stamp)) {
        case platform::Opened::Regular:
        case platform::Opened::Directory:
            return true;
        case platform::Opened::Missing:
        case platform::Opened::Other:
            return false;
        case platform::Opened::Refused:
            break; // it may still exist: the parse is to report what it finds
        }
    }
    return platform::FileExists(target.path, &target.stamp);
}

IncludeLoader::~IncludeLoader() = default;

// Compares file ids rather than paths, so a file reached under a second name is still recognised.
bool IncludeLoader::IsOpen(const platform::FileId& id) const {
    for (const platform::FileId& f : chain_)
        if (f == id)
            return true;
    return false;
}

CTargetDB& IncludeLoader::NestedAt(std::size_t level, TreeStorage& storage) {
    while (nested_.size() <= level)
        nested_.push_back(std::make_unique<CTargetDB>(CTargetDB::Nested{&storage}));
    // One outer parse builds one tree: every include shares its storage.
    if (nested_[level]->Storage() != &storage)
        nested_[level] = std::make_unique<CTargetDB>(CTargetDB::Nested{&storage});
    CTargetDB& nested = *nested_[level];
    nested.SetIncluded(true);
    nested.SetIncludeLoader(this);
    return nested;
}

// A refusal for recursion or a limit depends on where the include stands, so no result being
// recorded around it may be kept for use elsewhere.
void IncludeLoader::Spoil() {
    for (Recorder* r : recorders_)
        r->spoiled = true;
}

bool IncludeLoader::Reusable(const KeptInclude& kept, std::uint32_t depth, std::uint32_t maxDepth,
                             std::size_t stackRoom) const {
    // The includes below the file would come this much deeper, and the
    // files it loads would be counted from here; its elements would reach
    // this deep in the tree; and its parse, with the nested parses of the
    // files it includes, would need this much stack.
    if (chain_.size() + kept.deepest > maxDepth_ || filesIncluded_ + kept.loads > maxFiles_)
        return false;
    if (kept.levels > maxDepth || depth > maxDepth - kept.levels)
        return false;
    if (stackRoom / kIncludeLevelStack <= kept.deepest)
        return false;
    if (kept.extras == nullptr)
        return true;
    for (const LoadedFile& f : kept.extras->files) {
        platform::FileStamp now;
        if (IsOpen(f.stamp.id) || !platform::GetFileStamp(f.path.c_str(), now) || !(now == f.stamp))
            return false;
    }
    return true;
}

void IncludeLoader::Report(diag::Kind kind, const std::string& line, const char* file,
                           const diag::Place& element) {
    Quorvel::ConsoleIncludeError(reports_, kind, line, file, element);
}

// The file's own reports name the include element it was kept for; those of
// the files it includes name elements of their own.
void IncludeLoader::ReplayReports(const KeptExtras& kept, const diag::Place& element) {
    // Works on a copy of each record, as the kept one must still name its original element at the
    // next reuse.
    for (diag::Record record : kept.reports) {
        const diag::Place& at = record.include;
        if (at.file == kept.element.file && at.line == kept.element.line &&
            at.column == kept.element.column)
            record.include = element;
        reports_.records.push_back(std::move(record));
    }
    // This must come before the count is raised, because a count of zero is what shows that no
    // earlier place was noted.
    if (kept.droppedText > 0 && reports_.droppedText == 0)
        reports_.firstDroppedText = kept.firstDroppedText;
    reports_.droppedText += kept.droppedText;
}

// The steps of an include: resolve the name, refuse a recursive include,
// check the limits, reuse a kept result, or else parse the file and keep
// what the parse produced.
IncludedFileLoader::Loaded IncludeLoader::Load(const char* href, const ParseSettings& includer,
                                               const diag::Place& element, std::uint32_t depth,
                                               TreeStorage& storage) {
    Include include{href ? href : messages::kNoHref, includer, element, depth, storage};
    CTargetDB& nested = NestedAt(level_, storage);

    // The name is resolved first, and only once, so that an include of a file
    // that is being loaded already is refused with its one message and
    // nothing else.
    bool found = ResolveInclude(href, include.target);
    if (found && IsOpen(include.target.stamp.id)) {
        Report(diag::Kind::RecursiveInclude,
               messages::Format(messages::kRecursiveInclude, include.shown, includer.fileName),
               include.target.path, element);
        Spoil();
        return Failed(include);
    }
    PrepareNested(nested, include);
    if (!found) {
        Report(diag::Kind::IncludeNotFound,
               messages::Format(messages::kUnableToLoadInclude, include.shown, includer.fileName),
               include.shown, element);
        return Failed(include);
    }
    include.stackRoom = platform::StackRoomLeft();
    if (!WithinLimits(include))
        return Failed(include);

    NoteLoad(include);
    files_.Note(include.target.path,
                include.target.text != nullptr ? nullptr : &include.target.stamp,
                include.target.text != nullptr);
    // The file's number in the table of file names, which its parse would
    // add it to, is its name in the kept results.
    include.fileIndex = sites_.AddFile(include.target.path);
    Loaded loaded;
    loaded.deepest = depth;
    bool keep = reuse_;
    if (keep && ReuseKept(include, loaded))
        return loaded;
    ParseAndKeep(nested, include, keep, loaded);
    return loaded;
}

IncludedFileLoader::Loaded IncludeLoader::Failed(const Include& include) {
    Loaded loaded;
    loaded.status = -1;
    loaded.deepest = include.depth;
    return loaded;
}

// It is resolved from the includer's directory, by name: the current
// directory stays what it is.
bool IncludeLoader::ResolveInclude(const char* href, Target& target) {
    const std::string* from = CurrentDirectory();
    return from != nullptr && Resolve(href, *from, target) && Locate(target);
}

void IncludeLoader::PrepareNested(CTargetDB& nested, const Include& include) {
    const ParseSettings& includer = include.includer;
    if (includer.verbose)
        Quorvel::ConsoleTrace(stdout, messages::kStartingInclude, include.shown);
    nested.SetVerbose(includer.verbose);
    nested.SetSchemaLocation(includer.schemaLocation);
    nested.SetRootFilter(includer.rootFilter);
    nested.SetAllowExternalEntities(includer.allowExternalEntities);
    nested.SetMaxDepth(includer.maxDepth);
}

bool IncludeLoader::WithinLimits(const Include& include) {
    const ParseSettings& includer = include.includer;
    const char* resolved = include.target.path;
    if (chain_.size() > maxDepth_ || filesIncluded_ >= maxFiles_) {
        bool depth = chain_.size() > maxDepth_;
        std::string line = depth ? messages::Format(messages::kIncludeDepthLimit, maxDepth_,
                                                    include.shown, includer.fileName)
                                 : messages::Format(messages::kIncludedFilesLimit, maxFiles_,
                                                    include.shown, includer.fileName);
        Report(depth ? diag::Kind::IncludeDepthLimit : diag::Kind::IncludedFilesLimit, line,
               resolved, include.element);
        Spoil();
        return false;
    }
    // The nested parse runs on this thread's stack, inside this one: refused,
    // as past the include depth limit, when the stack has no room for it.
    if (include.stackRoom < kIncludeLevelStack) {
        Report(diag::Kind::IncludeStackLimit,
               messages::Format(messages::kIncludeStackLimit, include.shown, includer.fileName),
               resolved, include.element);
        Spoil();
        return false;
    }
    return true;
}

void IncludeLoader::NoteLoad(const Include& include) {
    for (Recorder* r : recorders_) {
        r->deepest = std::max(r->deepest, chain_.size() - r->chainAtStart);
        r->Note(LoadedFile{include.target.path, include.target.stamp});
    }
}

bool IncludeLoader::ReuseKept(const Include& include, Loaded& loaded) {
    const KeptInclude* kept = cache_.Find(include.fileIndex, include.target.stamp, include.includer);
    if (kept == nullptr ||
        !Reusable(*kept, include.depth, include.includer.maxDepth, include.stackRoom))
        return false;
    filesIncluded_ += kept->loads;
    for (Recorder* r : recorders_)
        r->deepest = std::max(r->deepest, chain_.size() - r->chainAtStart + kept->deepest);
    if (kept->extras != nullptr) {
        const KeptExtras& extras = *kept->extras;
        console::Replay(extras.output);
        ReplayReports(extras, include.element);
        for (Recorder* r : recorders_)
            for (const LoadedFile& f : extras.files)
                r->Note(f);
        for (const LoadedFile& f : extras.files)
            files_.Note(f.path, &f.stamp, false);
    }
    loaded.status = kept->status;
    loaded.deepest = include.depth + kept->levels;
    loaded.top.reset(kept->tree.Build(include.storage, &sites_));
    return true;
}

void IncludeLoader::ParseAndKeep(CTargetDB& nested, Include& include, bool keep,
                                 Loaded& loaded) {
    Recorder recorder(chain_.size(), filesIncluded_, reports_);
    std::optional<console::Recording> recording;
    std::optional<Pushed<Recorder*>> recorded;
    if (keep && keptBytes_ < includecache::KeptBytesLimit()) {
        recording.emplace();
        recorded.emplace(recorders_, &recorder);
    }
    ParseNested(nested, include, loaded);
    // The whole outer parse ends with this one; what it built is kept in
    // the tree but not for reuse.
    if (loaded.depthLimitReached)
        Spoil();
    TakeTree(nested, loaded);
    if (recording && !recorder.spoiled)
        Keep(include, recorder, recording->Take(), loaded);
}

void IncludeLoader::ParseNested(CTargetDB& nested, Include& include, Loaded& loaded) {
    Target& target = include.target;
    Pushed<platform::FileId> open(chain_, target.stamp.id);
    Pushed<const diag::Place*> includedBy(includers_, &include.element);
    if (directories_.size() <= level_ + 1)
        directories_.emplace_back();
    directories_[level_ + 1] = target.directory;
    Deeper deeper(level_);
    ++filesIncluded_;
    if (!asciiProbed_) {
        asciiIsItself_ = PrintableAsciiIsItself();
        asciiProbed_ = true;
    }
    CTargetDB::IncludedName name{target.systemId, include.fileIndex, target.file.Take(),
                                 asciiIsItself_, target.text};
    name.depth = include.depth;
    loaded.status = nested.ParseResolved(target.path, true, &name);
    loaded.deepest = name.deepest;
    loaded.depthLimitReached = name.depthLimitReached;
}

// Detaches the nested tree's top nodes from its root, which stays with the
// nested object for the next include at this depth.
void IncludeLoader::TakeTree(CTargetDB& nested, Loaded& loaded) {
    CDBNode* nestedRoot = static_cast<CDBNode*>(nested.GetRoot());
    DBNode* first = nestedRoot->GetFirstChild();
    if (first != NULL_NODE) {
        nestedRoot->SetFirstChild(NULL_NODE);
        loaded.top.reset(static_cast<CDBNode*>(first));
    }
}

void IncludeLoader::Keep(const Include& include, Recorder& recorder,
                         std::vector<console::Piece> output, const Loaded& loaded) {
    const char* resolved = include.target.path;
    KeptInclude kept;
    kept.stamp = include.target.stamp;
    kept.tree.Capture(loaded.top.get(), &sites_, &cache_.Images());
    kept.status = loaded.status;
    kept.loads = filesIncluded_ - recorder.filesAtStart;
    kept.deepest = recorder.deepest;
    kept.levels = loaded.deepest - include.depth;
    keptBytes_ += sizeof(KeptInclude) + kept.tree.Bytes();
    KeptExtras extras;
    extras.output = std::move(output);
    extras.reports.assign(reports_.records.begin() +
                              static_cast<std::ptrdiff_t>(recorder.reportsAtStart),
                          reports_.records.end());
    extras.droppedText = reports_.droppedText - recorder.droppedAtStart;
    if (recorder.droppedAtStart == 0 && extras.droppedText > 0)
        extras.firstDroppedText = reports_.firstDroppedText;
    for (LoadedFile& f : recorder.files)
        if (f.path != resolved)
            extras.files.push_back(std::move(f));
    if (!extras.Empty()) {
        extras.element = include.element;
        for (const console::Piece& piece : extras.output)
            keptBytes_ += piece.text.size();
        kept.extras = std::make_unique<KeptExtras>(std::move(extras));
    }
    cache_.Keep(include.fileIndex, include.includer, std::move(kept));
}

} // namespace targetdb
