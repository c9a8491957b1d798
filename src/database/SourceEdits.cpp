// Writing the journal's edits into their files: the new texts are made in
// memory, the database is loaded again from them (the files untouched) and
// compared with the edited tree, the files are checked against their stamps
// of the load, and only then are they written, every temporary file first,
// then each renamed over its file.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "database/CTargetDB.h"
#include "database/EditDiff.h"
#include "database/EditPlacement.h"
#include "database/TreeCompare.h"
#include "platform/FileTexts.h"
#include "support/AtomicFile.h"

using targetdb::AtomicFile;
using targetdb::Placement;

// What the last WriteEdits leaves for the GetEdit getters, which hand out pointers into its
// strings. Each call starts a fresh one, so such a pointer must not be used after the next
// WriteEdits.
struct CTargetDB::EditResult {
    // For a dry run the files that would be written, otherwise only those whose Commit succeeded.
    std::vector<std::string> names;
    std::vector<std::string> texts; // for a dry run
    std::vector<std::string> others;
    std::string refusal;
    bool dryRun = false;
    // The diffs of a dry run that made its texts (none for one that had no
    // edits); `diffsMade` is false for every other WriteEdits.
    targetdb::EditDiffs diffs;
    bool diffsMade = false;
};

namespace {

// Reads in binary, so that the text keeps the file's bytes and line ends. On failure `text` stays
// as it was and `why`, which must not be null, gets the reason. An empty file is no failure:
// inserting nothing marks `all` as failed, not `in`, and the text comes out empty.
bool ReadWhole(const std::string& name, std::string& text, std::string* why) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        *why = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        *why = "cannot be read";
        return false;
    }
    text = all.str();
    return true;
}

} // namespace

// Returns 0 on success, also with nothing to write; -1 when refused or when no file could be
// replaced; -2 when some files were replaced and others not. A dry run passes the same checks and
// stops before any temporary file is opened.
std::int32_t CTargetDB::WriteEdits(std::uint32_t flags) {
    auto result = std::make_shared<EditResult>();
    // Put in place before the first check, so that after a refusal the getters tell of this call
    // and not of the one before.
    editResult = result;
    result->dryRun = (flags & TARGETDB_EDITS_DRY_RUN) != 0;
    auto refuse = [&](std::string why) {
        result->refusal = std::move(why);
        return -1;
    };
    if (journal.WrittenSinceLoad() && !journal.Empty())
        return refuse("the files were written from this tree's edits since the load; load them "
                      "again before writing further edits");
    if (!journal.FromOneLoad())
        return refuse("the tree no longer comes from one load (a further ParseFile added to it "
                      "or it was edited before its load), so its sites do not say where the "
                      "edits go");
    if (journal.Empty()) {
        // With no edits a dry run still counts as having diffs: GetEditDiff then gives the joint
        // text for TARGETDB_EDITS_ALL_FILES, and null for index 0.
        result->diffsMade = result->dryRun;
        return 0;
    }
    if (!xercesReady)
        return refuse("the XML parser is not available");

    // The new texts.
    auto read = [this](const std::string& name, std::string& text, std::string* why) {
        // The sites describe the files as they were loaded, so an edit placed by them in a changed
        // text could land in the wrong spot.
        if (StampChanged(name, why)) {
            if (why->empty())
                *why = "changed since the load";
            return false;
        }
        return ReadWhole(name, text, why);
    };
    Placement placed = targetdb::PlaceEdits(journal, provenance, static_cast<CDBNode*>(root),
                                            (flags & TARGETDB_EDITS_SHARED) != 0, read);
    if (!placed.refusal.empty())
        return refuse(placed.refusal);
    // Kept before the checks that follow, so these nodes can be asked for even when the reload is
    // refused.
    result->others = placed.others;

    // The database loaded again from them, with this load's settings.
    {
        auto texts = std::make_shared<targetdb::FileTexts>();
        for (const targetdb::PlacedFile& f : placed.files)
            texts->Put(f.name, f.newText);
        std::unique_ptr<CTargetDB> check(new CTargetDB());
        check->SetSchemaLocation(settings.schemaLocation);
        check->SetExpandIncludes(settings.expandIncludes);
        check->SetRootFilter(settings.rootFilter);
        check->SetAllowExternalEntities(settings.allowExternalEntities);
        check->SetMaxDepth(settings.maxDepth);
        check->SetIncludeLimits(maxIncludeDepth, maxIncludedFiles);
        check->SetFileTexts(texts);
        const std::int32_t loaded = check->ParseFile(settings.fileName, true);
        // A failing reload refuses the edits only if the first load succeeded. Where that one
        // failed too, the comparison below decides alone.
        if (loaded != 0 && journal.LoadStatus() == 0)
            return refuse("the edited files would not load (status " + std::to_string(loaded) +
                          ")");
        std::string difference = targetdb::FirstDifference(
            static_cast<CDBNode*>(root), static_cast<CDBNode*>(check->GetRoot()),
            std::set<std::string>(placed.others.begin(), placed.others.end()),
            placed.removedOthers);
        if (!difference.empty())
            return refuse("the edited files would not load as the edited tree: " + difference);
    }
    // The stamps are tested a second time because a file may have changed while the reload and
    // comparison ran, and the renames would overwrite that change.
    for (const targetdb::PlacedFile& f : placed.files) {
        std::string why;
        if (StampChanged(f.name, &why))
            return refuse(why.empty() ? f.name + ": changed since the load" : why);
    }
    if (result->dryRun) {
        // Made before the loop below moves the new texts out of `placed.files`.
        result->diffs = targetdb::MakeEditDiffs(placed.files);
        result->diffsMade = true;
        for (targetdb::PlacedFile& f : placed.files) {
            result->names.push_back(f.name);
            result->texts.push_back(std::move(f.newText));
        }
        return 0;
    }

    // Every temporary file first; then each renamed over its file.
    std::vector<std::unique_ptr<AtomicFile>> outs;
    // Fills `outs` in the order of `placed.files`, so that one index serves both in the commit
    // loop. A return from here drops every temporary file opened so far, with no target replaced.
    for (const targetdb::PlacedFile& f : placed.files) {
        auto out = std::make_unique<AtomicFile>();
        if (!out->Open(f.name.c_str()))
            return refuse(f.name + ": cannot be written (" + std::strerror(out->Error()) + ")");
        out->Stream().write(f.newText.data(), static_cast<std::streamsize>(f.newText.size()));
        // Flushed here so that a full disk shows now, while all the targets are still untouched,
        // and not after some were renamed.
        out->Stream().flush();
        if (!out->Stream())
            return refuse(f.name + ": cannot be written (" +
                          std::strerror(out->Error() != 0 ? out->Error() : EIO) + ")");
        outs.push_back(std::move(out));
    }
    std::string failures;
    // A rename cannot be taken back, so a failure does not stop the rest. If the second of three
    // files fails, `names` holds the first and third, `refusal` names the second, and the result
    // is -2.
    for (std::size_t i = 0; i < outs.size(); ++i) {
        if (outs[i]->Commit())
            result->names.push_back(placed.files[i].name);
        else
            failures += (failures.empty() ? "" : "; ") + placed.files[i].name + ": not written (" +
                        std::strerror(outs[i]->Error()) + ")";
    }
    // The sites now describe texts that have been replaced, so the check at the top refuses
    // further edits until a new load.
    journal.Written();
    if (!failures.empty()) {
        result->refusal = failures;
        return result->names.empty() ? -1 : -2;
    }
    return 0;
}

std::uint32_t CTargetDB::GetEditFileCount() {
    return editResult ? static_cast<std::uint32_t>(editResult->names.size()) : 0;
}

const char* CTargetDB::GetEditFileName(std::uint32_t index) {
    if (!editResult || index >= editResult->names.size())
        return nullptr;
    return editResult->names[index].c_str();
}

// Null unless the last call was a dry run, even where GetEditFileName has a name for the index.
// `length` is set only when a text is returned.
const char* CTargetDB::GetEditFileText(std::uint32_t index, std::size_t* length) {
    if (!editResult || !editResult->dryRun || index >= editResult->texts.size())
        return nullptr;
    if (length != nullptr)
        *length = editResult->texts[index].size();
    return editResult->texts[index].c_str();
}

const char* CTargetDB::GetEditDiff(std::uint32_t index, std::size_t* length) {
    if (!editResult || !editResult->diffsMade)
        return nullptr;
    const std::string* diff = nullptr;
    // Tested before the range check, since this value asks for the joint diff and is no position
    // in `files`.
    if (index == TARGETDB_EDITS_ALL_FILES)
        diff = &editResult->diffs.all;
    else if (index < editResult->diffs.files.size())
        diff = &editResult->diffs.files[index];
    else
        return nullptr;
    if (length != nullptr)
        *length = diff->size();
    return diff->c_str();
}

std::uint32_t CTargetDB::GetEditOtherNodeCount() {
    return editResult ? static_cast<std::uint32_t>(editResult->others.size()) : 0;
}

const char* CTargetDB::GetEditOtherNode(std::uint32_t index) {
    if (!editResult || index >= editResult->others.size())
        return nullptr;
    return editResult->others[index].c_str();
}

// Never null: empty before the first WriteEdits and after a success. After a -2 it lists the files
// that were not written.
const char* CTargetDB::GetEditRefusal() {
    return editResult ? editResult->refusal.c_str() : "";
}
