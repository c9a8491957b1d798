// Include and instance elements edited as a load would read them: an include
// node added with its "href" loads its file and grafts the content after it,
// a value set on an include node is laid over that content, and a new "href"
// loads the named file in place of the old content.

#include <cstring>

#include "database/CTargetDB.h"
#include "database/ComposeName.h"
#include "database/IncludeGroups.h"
#include "database/IncludeLoader.h"
#include "database/XercesUse.h"
#include "model/DBNodeMgr.h"
#include "platform/Platform.h"
#include "util/DirectoryOf.h"

using targetdb::AttrAppender;
using targetdb::AttrCursor;
using targetdb::AttrRecord;
using targetdb::IncludeLoader;
using targetdb::IncludeRun;
using targetdb::IsRealNode;
using targetdb::kTextFieldSize;
using targetdb::NameId;
using targetdb::Provenance;
using targetdb::RunOf;
namespace names = targetdb::names;
namespace platform = targetdb::platform;
namespace xercesuse = targetdb::xercesuse;

namespace {

CDBNode* Next(CDBNode* n) {
    DBNode* next = n->NextSibling();
    return IsRealNode(next) ? static_cast<CDBNode*>(next) : nullptr;
}

// The level of the tree `node` is at: 0 for the root.
std::uint32_t LevelOf(CDBNode* node) {
    std::uint32_t level = 0;
    for (DBNode* n = node->Parent(); IsRealNode(n); n = n->GetParent())
        ++level;
    return level;
}

// The attribute of `content` called `name` that an edit or the loaded file
// wrote; a load of the include element leaves those as they are.
bool HeldByContent(CDBNode* content, NameId name) {
    for (AttrCursor a(content); !a.Done(); a.Next())
        if (a.Name() == name)
            return a.Modified() || a.Contributed();
    return false;
}

// Gives `content` the value as the merge of an element's attributes does:
// an existing attribute changes in place, a new one goes last. Nothing is
// marked: the include element carries the value.
void Lay(CDBNode* content, NameId name, const char* value) {
    std::size_t length = std::strlen(value);
    if (AttrRecord* record = content->FindRecord(name)) {
        content->SetRecordValue(record, value, length);
        return;
    }
    AttrAppender(content).Append(name, value, length);
}

} // namespace

void CTargetDB::LayOverContent(CDBNode* include, const char* name, const char* value,
                               bool created) {
    IncludeRun run = RunOf(include, provenance);
    if (run.content == nullptr)
        return;
    // A load lays what the include element brings over the content before
    // the loaded file merges values in and before edits add theirs: an
    // attribute new to the include element would be placed before those,
    // which the tree, appending, cannot follow.
    if (created)
        for (AttrCursor a(run.content); !a.Done(); a.Next())
            if (a.Modified() || a.Contributed()) {
                NoteNotKeepable();
                break;
            }
    NameId interned = include->Storage().names.Intern(name);
    if (!HeldByContent(run.content, interned)) {
        Lay(run.content, interned, value);
        return;
    }
    // An element of the loaded file merged into the content by its "id":
    // once the include element lays another one over the content, that
    // element no longer finds it.
    if (interned == names::kId)
        NoteNotKeepable();
}

void CTargetDB::RemoveContent(CDBNode* include) {
    IncludeRun run = RunOf(include, provenance);
    CDBNode* parent = static_cast<CDBNode*>(include->Parent());
    for (CDBNode* n = Next(include); n != nullptr && run.last != include;) {
        CDBNode* next = n == run.last ? nullptr : Next(n);
        // The journal's entries below it lose their node; their sites stay.
        journal.NodeRemoved(n);
        parent->UnlinkChild(n);
        delete n;
        n = next;
    }
}

void CTargetDB::LoadContent(CDBNode* include) {
    AttrRecord* hrefRecord = include->FindRecord(include->Storage().names.Intern("href"));
    if (hrefRecord == nullptr)
        return;
    std::string href(hrefRecord->value.c_str(), hrefRecord->value.size());
    xercesuse::Activity working;
    if (!StartParse())
        return;
    // The names in the file are read from the folder of the file last
    // parsed, which a save keeping the include elements writes the element
    // into; without one, from the current directory.
    char dir[kTextFieldSize] = {0};
    char entered[kTextFieldSize] = {0};
    if (settings.fileName[0] != '\0')
        targetdb::DirectoryOf(settings.fileName, dir);
    const char* from = nullptr;
    if (dir[0] != '\0' && platform::DirectoryAsEntered(dir, entered, sizeof entered) &&
        targetdb::EndWithSlash(entered))
        from = entered;
    // The load prints where this object's setting says, as a parse does.
    targetdb::console::Directed directed(output);
    IncludeLoader loader(settings.fileName, from, maxIncludeDepth, maxIncludedFiles, provenance,
                         diagnostics, fileTexts.get(), loadedFiles);
    targetdb::diag::Place place;
    place.file = settings.fileName;
    targetdb::TreeStorage& into = include->Storage();
    targetdb::IncludedFileLoader::Loaded loaded =
        loader.Load(href.c_str(), settings, place, LevelOf(include) - 1, into);
    status = loaded.status != 0 ? -1 : 0;
    if (loaded.top == nullptr)
        return;
    // The loaded top nodes go right after the include node, in their order.
    CDBNode* parent = static_cast<CDBNode*>(include->Parent());
    CDBNode* first = loaded.top.release();
    CDBNode* last = first;
    CDBNode* content = nullptr;
    for (CDBNode* n = first; n != nullptr; n = Next(n)) {
        n->SetParent(parent);
        last = n;
        if (content == nullptr && !n->includeRef)
            content = n;
    }
    DBNode* after = include->NextSibling();
    last->SetNextSibling(after);
    include->SetNextSibling(first);
    if (content == nullptr)
        return;
    for (AttrCursor a(include); !a.Done(); a.Next())
        Lay(content, a.Name(), a.Record().value.c_str());
}

void CTargetDB::IncludeNodeEdited(CDBNode* include, const char* name, const char* value,
                                  bool created, bool sameValue) {
    if (std::strcmp(name, "href") != 0) {
        LayOverContent(include, name, value, created);
        return;
    }
    if (sameValue)
        return;
    RemoveContent(include);
    LoadContent(include);
}

void CTargetDB::IncludeAttributeRemoved(CDBNode* include, const char* name) {
    if (std::strcmp(name, "href") == 0) {
        RemoveContent(include);
        include->includeRef = false;
        include->modified = true;
        return;
    }
    IncludeRun run = RunOf(include, provenance);
    if (run.content == nullptr)
        return;
    NameId interned = include->Storage().names.Intern(name);
    if (run.content->FindRecord(interned) != nullptr && !HeldByContent(run.content, interned))
        NoteNotKeepable();
}

DBNode* CTargetDB::AddInclude(DBNode* parent, const char* tag, const char* href,
                              const char* id) {
    // Without following include elements, a load reads the element as an
    // ordinary one: there is nothing to load it as.
    if (tag == nullptr || href == nullptr || !settings.expandIncludes || !InTree(parent))
        return NULL_NODE;
    CDBNode* owner = static_cast<CDBNode*>(parent);
    if (owner->includeRef)
        return NULL_NODE;
    targetdb::TreeStorage& storage = owner->Storage();
    NameId name = storage.names.Intern(tag);
    if (!targetdb::IsIncludeTag(name))
        return NULL_NODE;
    CDBNode* node = DBNodeMgr::CreateNode(storage);
    owner->AppendChild(node);
    node->SetInternedTag(name);
    node->SetParent(owner);
    node->includeRef = true;
    node->modified = true;
    // Its site is the file it is written into by a save keeping the include
    // elements, at no line: that tells its content, from other files, from
    // the siblings after it.
    targetdb::Site site;
    site.file = provenance.AddFile(settings.fileName);
    provenance.AddSite(node, site);
    AttrAppender append(node);
    if (id != nullptr)
        append.Append(names::kId, id, std::strlen(id));
    append.Append(storage.names.Intern("href"), href, std::strlen(href));
    // Attribute objects carry the marks; making them marks each as an edit.
    for (DBAttribute* a = node->GetFirstAttribute(); a != NULL_ATTRIBUTE; a = a->GetNext()) {
        static_cast<CDBAttribute*>(a)->modified = true;
        provenance.SetAttributeSite(node, targetdb::PositionOf(node, static_cast<CDBAttribute*>(a)),
                                    Provenance::kNone);
    }
    LoadContent(node);
    return node;
}

DBNode* CTargetDB::GetIncludeNode(DBNode* node) {
    if (!InTree(node) || node == root)
        return NULL_NODE;
    IncludeRun run = targetdb::RunAround(static_cast<CDBNode*>(node), provenance);
    return run.include != nullptr ? run.include : NULL_NODE;
}

DBNode* CTargetDB::GetLastGrafted(DBNode* includeNode) {
    if (!InTree(includeNode) || !static_cast<CDBNode*>(includeNode)->includeRef)
        return NULL_NODE;
    return RunOf(static_cast<CDBNode*>(includeNode), provenance).last;
}
