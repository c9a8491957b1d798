#include "database/IncludeLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "util/Console.h"
#include "util/Messages.h"
#include "util/TextField.h"

namespace {

// Keeps a list in step with a nested parse: pushes on construction, pops on
// destruction.
template <class T> class Pushed {
public:
    Pushed(std::vector<T>& list, T item) : list_(list) { list_.push_back(item); }
    ~Pushed() { list_.pop_back(); }
    Pushed(const Pushed&) = delete;
    Pushed& operator=(const Pushed&) = delete;

private:
    std::vector<T>& list_;
};

// Changes back into a directory when it goes out of scope (none: null).
class ReturnTo {
public:
    explicit ReturnTo(const char* dir) : dir_(dir) {}
    ~ReturnTo() {
        if (dir_ != nullptr)
            platform::ChDir(dir_);
    }
    ReturnTo(const ReturnTo&) = delete;
    ReturnTo& operator=(const ReturnTo&) = delete;

private:
    const char* dir_; // the includer's directory, which stays in place meanwhile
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

} // namespace

IncludeLoader::IncludeLoader(const char* topFile, const char* cwd, std::size_t maxDepth,
                             std::size_t maxFiles, Provenance& sites, diag::Diagnostics& reports)
    : sites_(sites), reports_(reports), maxDepth_(maxDepth), maxFiles_(maxFiles) {
    platform::FileId id;
    if (platform::GetFileId(topFile, id))
        chain_.push_back(id);
    directories_.emplace_back(cwd != nullptr ? cwd : "");
}

const char* IncludeLoader::CurrentDirectory() {
    std::string& dir = directories_[level_];
    if (dir.empty()) {
        char buf[kTextFieldSize];
        if (!platform::GetCwd(buf, sizeof buf))
            return nullptr;
        dir = buf;
        if (dir.back() != '/')
            dir.push_back('/');
    }
    return dir.c_str();
}

IncludeLoader::~IncludeLoader() = default;

bool IncludeLoader::IsOpen(const platform::FileId& id) const {
    for (const platform::FileId& f : chain_)
        if (f == id)
            return true;
    return false;
}

CTargetDB& IncludeLoader::NestedAt(std::size_t level) {
    while (nested_.size() <= level)
        nested_.push_back(std::make_unique<CTargetDB>(CTargetDB::Nested{}));
    CTargetDB& nested = *nested_[level];
    nested.SetIncluded(true);
    nested.SetIncludeLoader(this);
    return nested;
}

void IncludeLoader::Spoil() {
    for (Recorder* r : recorders_)
        r->spoiled = true;
}

bool IncludeLoader::Reusable(const KeptInclude& kept) const {
    // The includes below the file would come this much deeper, and the
    // files it loads would be counted from here.
    if (chain_.size() + kept.deepest > maxDepth_ || filesIncluded_ + kept.loads > maxFiles_)
        return false;
    for (const LoadedFile& f : kept.files) {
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
void IncludeLoader::ReplayReports(const KeptInclude& kept, const diag::Place& element) {
    for (diag::Record record : kept.reports) {
        const diag::Place& at = record.include;
        if (at.file == kept.element.file && at.line == kept.element.line &&
            at.column == kept.element.column)
            record.include = element;
        reports_.records.push_back(std::move(record));
    }
    if (kept.droppedText > 0 && reports_.droppedText == 0)
        reports_.firstDroppedText = kept.firstDroppedText;
    reports_.droppedText += kept.droppedText;
}

IncludedFileLoader::Loaded IncludeLoader::Load(const char* href, const ParseSettings& includer,
                                               const diag::Place& element) {
    Loaded loaded;
    CTargetDB& nested = NestedAt(level_);
    const char* hrefShown = href ? href : messages::kNoHref;

    // The name is resolved first, and only once, so that an include of a file
    // that is being loaded already is refused with its one message and
    // nothing else. Resolving enters the file's directory, which the parse
    // works from; whatever happens next, the includer's directory is the
    // current one again when this returns.
    const char* cwd = CurrentDirectory();
    IncludeTarget target{};
    char resolved[kTextFieldSize];
    const char* found = cwd != nullptr ? nested.ResolveInclude(href, cwd, target) : nullptr;
    ReturnTo back(target.entered ? cwd : nullptr);
    if (found != nullptr) {
        std::strncpy(resolved, found, sizeof resolved - 1);
        resolved[sizeof resolved - 1] = '\0';
    }
    const platform::FileStamp& stamp = target.stamp;
    bool stamped = found != nullptr && target.stamped;
    if (stamped && IsOpen(stamp.id)) {
        Report(diag::Kind::RecursiveInclude,
               messages::Format(messages::kRecursiveInclude, hrefShown, includer.fileName),
               resolved, element);
        Spoil();
        loaded.status = -1;
        return loaded;
    }

    if (includer.verbose)
        Quorvel::ConsoleTrace(stdout, messages::kStartingInclude, hrefShown);

    nested.SetVerbose(includer.verbose);
    nested.SetSchemaLocation(includer.schemaLocation);
    nested.SetRootFilter(includer.rootFilter);

    if (found == nullptr) {
        Report(diag::Kind::IncludeNotFound,
               messages::Format(messages::kUnableToLoadInclude, hrefShown, includer.fileName),
               hrefShown, element);
        loaded.status = -1;
        return loaded;
    }

    if (chain_.size() > maxDepth_ || filesIncluded_ >= maxFiles_) {
        bool depth = chain_.size() > maxDepth_;
        std::string line = depth ? messages::Format(messages::kIncludeDepthLimit, maxDepth_,
                                                    hrefShown, includer.fileName)
                                 : messages::Format(messages::kIncludedFilesLimit, maxFiles_,
                                                    hrefShown, includer.fileName);
        Report(depth ? diag::Kind::IncludeDepthLimit : diag::Kind::IncludedFilesLimit, line,
               resolved, element);
        Spoil();
        loaded.status = -1;
        return loaded;
    }

    for (Recorder* r : recorders_) {
        r->deepest = std::max(r->deepest, chain_.size() - r->chainAtStart);
        if (stamped)
            r->Note(LoadedFile{resolved, stamp});
        else
            r->spoiled = true; // a file that cannot be told again
    }

    std::string key;
    if (includecache::Enabled() && stamped) {
        key = IncludeCache::Key(resolved, stamp);
        const KeptInclude* kept = cache_.Find(key, includer);
        if (kept != nullptr && Reusable(*kept)) {
            console::Replay(kept->output);
            ReplayReports(*kept, element);
            filesIncluded_ += kept->loads;
            for (Recorder* r : recorders_) {
                r->deepest = std::max(r->deepest, chain_.size() - r->chainAtStart + kept->deepest);
                for (const LoadedFile& f : kept->files)
                    r->Note(f);
            }
            loaded.status = kept->status;
            loaded.top.reset(kept->tree.Build(&sites_));
            return loaded;
        }
    }

    Recorder recorder(chain_.size(), filesIncluded_);
    std::size_t reportsAtStart = reports_.records.size();
    std::uint32_t droppedAtStart = reports_.droppedText;
    std::optional<console::Recording> recording;
    std::optional<Pushed<Recorder*>> recorded;
    if (!key.empty() && keptBytes_ < includecache::KeptBytesLimit()) {
        recording.emplace();
        recorded.emplace(recorders_, &recorder);
    }
    {
        Pushed<platform::FileId> open(chain_, stamp.id);
        Pushed<diag::Place> includedBy(includers_, element);
        if (directories_.size() <= level_ + 1)
            directories_.emplace_back();
        directories_[level_ + 1].assign(target.directory);
        Deeper deeper(level_);
        ++filesIncluded_;
        loaded.status = nested.ParseResolved(resolved, true, target.bareName);
    }

    // Detach the nested tree's top nodes from its root, which stays with the
    // nested object for the next include at this depth.
    CDBNode* nestedRoot = static_cast<CDBNode*>(nested.GetRoot());
    DBNode* first = nestedRoot->GetFirstChild();
    if (first != NULL_NODE) {
        nestedRoot->SetFirstChild(NULL_NODE);
        loaded.top.reset(static_cast<CDBNode*>(first));
    }

    // A parse that could not enter the file's directory parsed nothing.
    if (recording && !recorder.spoiled && loaded.status != -2) {
        KeptInclude kept;
        kept.settings = includer;
        kept.tree.Capture(loaded.top.get(), &sites_);
        kept.reports.assign(reports_.records.begin() + static_cast<std::ptrdiff_t>(reportsAtStart),
                            reports_.records.end());
        kept.element = element;
        kept.droppedText = reports_.droppedText - droppedAtStart;
        if (droppedAtStart == 0 && kept.droppedText > 0)
            kept.firstDroppedText = reports_.firstDroppedText;
        kept.status = loaded.status;
        kept.output = recording->Take();
        for (LoadedFile& f : recorder.files)
            if (f.path != resolved)
                kept.files.push_back(std::move(f));
        kept.loads = filesIncluded_ - recorder.filesAtStart;
        kept.deepest = recorder.deepest;
        keptBytes_ += kept.tree.Bytes();
        for (const console::Piece& piece : kept.output)
            keptBytes_ += piece.text.size();
        cache_.Keep(std::move(key), std::move(kept));
    }
    return loaded;
}
