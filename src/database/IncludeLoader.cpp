#include "database/IncludeLoader.h"

#include <cstdio>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "util/Console.h"
#include "util/Messages.h"

namespace {

// Keeps the chain of open files in step with the nested parse.
class OpenFile {
public:
    OpenFile(std::vector<platform::FileId>& chain, const platform::FileId& id) : chain_(chain) {
        chain_.push_back(id);
    }
    ~OpenFile() { chain_.pop_back(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    std::vector<platform::FileId>& chain_;
};

} // namespace

IncludeLoader::IncludeLoader(const char* topFile, std::size_t maxDepth, std::size_t maxFiles)
    : maxDepth_(maxDepth), maxFiles_(maxFiles) {
    platform::FileId id;
    if (platform::GetFileId(topFile, id))
        chain_.push_back(id);
}

bool IncludeLoader::IsOpen(const platform::FileId& id) const {
    for (const platform::FileId& f : chain_)
        if (f == id)
            return true;
    return false;
}

IncludedFileLoader::Loaded IncludeLoader::Load(const char* href, const ParseSettings& includer) {
    Loaded loaded;
    CTargetDB nested;
    const char* hrefShown = href ? href : messages::kNoHref;

    // The name is resolved first so that an include of a file that is being
    // loaded already is refused with its one message and nothing else.
    const char* resolved = nested.ResolveFileName(href);
    platform::FileId fileId;
    if (resolved != nullptr && platform::GetFileId(resolved, fileId) && IsOpen(fileId)) {
        Quorvel::ConsoleTrace(stdout, messages::kRecursiveInclude, hrefShown, includer.fileName);
        loaded.status = -1;
        return loaded;
    }

    if (includer.verbose)
        Quorvel::ConsoleTrace(stdout, messages::kStartingInclude, hrefShown);

    nested.SetVerbose(includer.verbose);
    nested.SetSchemaLocation(includer.schemaLocation);
    nested.SetIncluded(true);
    nested.SetRootFilter(includer.rootFilter);

    if (resolved == nullptr) {
        Quorvel::ConsoleTrace(stdout, messages::kUnableToLoadInclude, hrefShown, includer.fileName);
        loaded.status = -1;
        return loaded;
    }

    const char* limitReport = nullptr;
    std::size_t limit = 0;
    if (chain_.size() > maxDepth_) {
        limitReport = messages::kIncludeDepthLimit;
        limit = maxDepth_;
    } else if (filesIncluded_ >= maxFiles_) {
        limitReport = messages::kIncludedFilesLimit;
        limit = maxFiles_;
    }
    if (limitReport != nullptr) {
        Quorvel::ConsoleTrace(stdout, limitReport, limit, hrefShown, includer.fileName);
        loaded.status = -1;
        return loaded;
    }

    {
        OpenFile open(chain_, fileId);
        ++filesIncluded_;
        nested.SetIncludeLoader(this);
        loaded.status = nested.ParseFile(href, true);
    }

    // Detach the nested tree's top nodes from its root, which goes with the
    // nested object.
    CDBNode* nestedRoot = static_cast<CDBNode*>(nested.GetRoot());
    DBNode* first = nestedRoot->GetFirstChild();
    if (first != NULL_NODE) {
        nestedRoot->SetFirstChild(nested.GetNullNode());
        loaded.top.reset(static_cast<CDBNode*>(first));
    }
    return loaded;
}
