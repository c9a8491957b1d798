// Placing the journal's edits. The net change of each edited attribute is
// worked out first (its state at the load against its state now), so that a
// value set twice is written once and an attribute added and removed again
// is not written at all; then every change is turned into byte changes of
// the start tags and elements its sites name, and the changes of each file
// are applied to its text at once.

#include "database/EditPlacement.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "model/CDBAttribute.h"
#include "model/CDBNode.h"
#include "model/Walk.h"
#include "source/SourceText.h"
#include "source/Splice.h"
#include "source/StartTagScanner.h"

namespace targetdb {

namespace {

using SiteKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
SiteKey KeyOf(const Site& s) {
    return {s.file, s.line, s.column};
}

// A value as a double-quoted attribute of a new element.
std::string Quoted(std::string_view value) {
    return "\"" + source::EscapeValue(value, '"') + "\"";
}

std::string AttributesText(CDBNode* node) {
    std::string out;
    for (DBAttribute* a = node->GetFirstAttribute(); a != NULL_ATTRIBUTE; a = a->GetNext())
        out += std::string(" ") + a->GetName() + "=" + Quoted(a->GetValue());
    return out;
}

// A change of one file: a splice, and whether it cuts an element (a splice
// inside a cut one is left out: its bytes go with the cut).
struct Change {
    source::Splice splice;
    bool cut = false;
    std::size_t order = 0;
};

struct SourceFile {
    bool read = false;
    bool readable = false;
    std::string why;
    std::string name;
    std::string text;
    std::unique_ptr<source::ScannedFile> scan; // of `text`, once it is read
    std::vector<Change> changes;
    std::size_t firstUse = 0;
};

class Placer {
public:
    Placer(const EditJournal& journal, const Provenance& provenance, CDBNode* root, bool shared,
           const ReadSource& read)
        : journal_(journal), prov_(provenance), root_(root), shared_(shared), read_(read) {}

    Placement Run();

private:
    // What the tree says of where things came from.
    void Survey();
    bool Shared(std::uint32_t file) const {
        auto it = fileKey_.find(file);
        if (it == fileKey_.end())
            return false;
        auto c = loads_.find(it->second);
        return c != loads_.end() && c->second > 1;
    }
    // "FILE, which the load read N times".
    std::string SharedWhy(std::uint32_t file) const {
        auto c = loads_.find(fileKey_.at(file));
        return std::string(prov_.FileName(file)) + ", which the load read " +
               std::to_string(c->second) + " times";
    }
    SourceFile* FileOf(std::uint32_t file);
    // The start tag of the element at `site`; null with the refusal set.
    const source::StartTag* TagAt(const Site& site, const std::string& what);
    void Add(std::uint32_t file, source::Splice splice, bool cut = false) {
        SourceFile* f = FileOf(file);
        f->changes.push_back({std::move(splice), cut, order_++});
    }
    bool Refuse(std::string why) {
        if (refusal_.empty())
            refusal_ = std::move(why);
        return false;
    }
    // Lists the other nodes built by the element at `site`, as changed or,
    // with `removed`, as removed by the edit.
    void NoteOthers(const Site& site, const CDBNode* except, bool removed = false);
    const Site* IncludeSiteOf(const CDBNode* node) const {
        auto it = grafted_.find(node);
        return it == grafted_.end() ? nullptr : &it->second;
    }

    bool ChangeValue(CDBNode* node, const std::string& name, const JournalEntry& first,
                     const std::string& value);
    bool AddAttribute(CDBNode* node, const std::vector<Site>& sites, const std::string& name,
                      const std::string& value);
    bool CutAttribute(CDBNode* node, const std::vector<Site>& sites, const std::string& name);
    bool AddNode(CDBNode* node);
    bool RemoveNode(const JournalEntry& entry);
    // The element text of a new node and the new nodes below it, its lines
    // after the first indented by `step` per level.
    std::string ElementText(CDBNode* node) const;
    // An overlay chain for `node`: the elements naming the way to it by tag
    // and "id" from the nearest node whose include element is in a file
    // that is not shared, with `attributes` on the last step and `inner`
    // inside it; placed right after that include element.
    bool Overlay(CDBNode* node, const std::string& attributes, const std::string& inner,
                 const std::string& what);
    bool Finish(Placement& out);

    const EditJournal& journal_;
    const Provenance& prov_;
    CDBNode* root_;
    bool shared_;
    const ReadSource& read_;
    std::string refusal_;
    std::size_t order_ = 0;
    std::map<std::uint32_t, SourceFile> files_;
    std::map<SiteKey, std::optional<source::StartTag>> tags_;
    // Nodes loaded by an include element, with that element's site.
    std::unordered_map<const CDBNode*, Site> grafted_;
    // Each file's identity (device and inode, or its name when it cannot be
    // looked at) and how many times the load read each identity.
    std::unordered_map<std::uint32_t, std::string> fileKey_;
    std::unordered_map<std::string, std::uint32_t> loads_;
    std::map<SiteKey, std::vector<CDBNode*>> users_;
    std::vector<std::string> others_;
    std::set<std::string> otherSet_;
    std::set<std::string> removedOthers_;
    // New children per parent element, and overlay chains per include
    // element, gathered so that each place gets one splice.
    std::map<SiteKey, std::string> newChildren_;
    std::map<SiteKey, std::string> overlays_;
    std::vector<SiteKey> childOrder_, overlayOrder_;
};

std::string Identity(const char* name, std::uint32_t index) {
    struct stat st;
    if (name != nullptr && *name != '\0' && ::stat(name, &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return "#" + std::to_string(index);
}

void Placer::Survey() {
    auto identity = [this](std::uint32_t file) -> const std::string& {
        auto it = fileKey_.find(file);
        if (it == fileKey_.end())
            it = fileKey_.emplace(file, Identity(prov_.FileName(file), file)).first;
        return it->second;
    };
    std::set<std::string> topFiles;
    walk::Subtree(root_, [&](CDBNode* n, std::size_t depth) {
        if (depth == 0)
            return walk::Next::kChildren;
        // Only an edit of a shared file, with the flag, asks which other
        // nodes an element built.
        if (shared_)
            for (const Site& s : SitesOf(prov_, n))
                users_[KeyOf(s)].push_back(n);
        Site first;
        if (!prov_.GetSite(n, 0, first))
            return walk::Next::kChildren;
        identity(first.file);
        if (n->includeRef) {
            // The node it loaded follows it, with the include element's site
            // as its second.
            DBNode* next = n->NextSibling();
            Site top, second;
            if (IsRealNode(next) && prov_.GetSite(static_cast<CDBNode*>(next), 0, top) &&
                prov_.GetSite(static_cast<CDBNode*>(next), 1, second) && SameSite(second, first)) {
                grafted_[static_cast<CDBNode*>(next)] = first;
                ++loads_[identity(top.file)];
            }
        } else if (depth == 1 && !IsGrafted(prov_, n)) {
            topFiles.insert(identity(first.file));
        }
        return walk::Next::kChildren;
    });
    for (const std::string& key : topFiles)
        ++loads_[key];
}

SourceFile* Placer::FileOf(std::uint32_t file) {
    SourceFile& f = files_[file];
    if (!f.read) {
        f.read = true;
        f.firstUse = order_;
        f.name = prov_.FileName(file);
        f.readable = read_(f.name, f.text, &f.why) && source::EditableEncoding(f.text, &f.why);
        if (f.readable) {
            f.scan = std::make_unique<source::ScannedFile>(f.text);
            if (!f.scan->ok()) {
                f.readable = false;
                f.why = f.scan->error();
            }
        }
    }
    return &f;
}

const source::StartTag* Placer::TagAt(const Site& site, const std::string& what) {
    SourceFile* f = FileOf(site.file);
    if (!f->readable) {
        // The stamp check's reason names the file itself.
        Refuse(f->why.find(f->name) != std::string::npos ? f->why : f->name + ": " + f->why);
        return nullptr;
    }
    auto it = tags_.find(KeyOf(site));
    std::string why;
    if (it == tags_.end())
        it = tags_.emplace(KeyOf(site), f->scan->FindStartTag(site.line, site.column, &why)).first;
    if (!it->second) {
        Refuse(f->name + ":" + std::to_string(site.line) + ":" + std::to_string(site.column) +
               ": " + what + ": " + (why.empty() ? "no start tag ends here" : why));
        return nullptr;
    }
    return &*it->second;
}

void Placer::NoteOthers(const Site& site, const CDBNode* except, bool removed) {
    auto it = users_.find(KeyOf(site));
    if (it == users_.end())
        return;
    for (CDBNode* n : it->second) {
        if (n == except || n->includeRef)
            continue;
        std::string path = n->GetPath();
        if (otherSet_.insert(path).second)
            others_.push_back(path);
        if (removed)
            removedOthers_.insert(path);
    }
}

bool Placer::ChangeValue(CDBNode* node, const std::string& name, const JournalEntry& first,
                         const std::string& value) {
    const std::string what = "attribute '" + name + "' of " + node->GetPath();
    if (first.attrSite == Provenance::kNone || first.attrSite >= first.sites.size())
        return Refuse(what + " was written by no element of the files");
    const Site& writer = first.sites[first.attrSite];
    if (Shared(writer.file) && !shared_) {
        // A later element of a file that is not shared can carry the value
        // for this node alone (for a loaded node, its include element).
        for (std::size_t i = first.sites.size(); i-- > first.attrSite + 1;)
            if (!Shared(first.sites[i].file)) {
                const source::StartTag* tag = TagAt(first.sites[i], what);
                if (tag == nullptr)
                    return false;
                Add(first.sites[i].file,
                    source::AddAttribute(FileOf(first.sites[i].file)->text, *tag, name, value));
                return true;
            }
        return Overlay(node, " " + name + "=" + Quoted(value), "", what);
    }
    const source::StartTag* tag = TagAt(writer, what);
    if (tag == nullptr)
        return false;
    SourceFile* f = FileOf(writer.file);
    const source::AttrSpan* span = source::FindAttr(f->text, *tag, name);
    if (span == nullptr)
        return Refuse(f->name + ":" + std::to_string(writer.line) + ": " + what +
                      " is not written in the start tag (a DTD or schema default)");
    Add(writer.file, source::ChangeValue(f->text, *tag, *span, value));
    if (Shared(writer.file))
        NoteOthers(writer, node);
    return true;
}

bool Placer::AddAttribute(CDBNode* node, const std::vector<Site>& sites, const std::string& name,
                          const std::string& value) {
    const std::string what = "new attribute '" + name + "' of " + node->GetPath();
    if (sites.empty())
        return Refuse(what + ": the node is in no file");
    const Site* at = nullptr;
    for (std::size_t i = sites.size(); i-- > 0 && at == nullptr;)
        if (!Shared(sites[i].file))
            at = &sites[i];
    if (at == nullptr) {
        if (!shared_)
            return Overlay(node, " " + name + "=" + Quoted(value), "", what);
        at = &sites[0];
        NoteOthers(*at, node);
    }
    const source::StartTag* tag = TagAt(*at, what);
    if (tag == nullptr)
        return false;
    Add(at->file, source::AddAttribute(FileOf(at->file)->text, *tag, name, value));
    return true;
}

bool Placer::CutAttribute(CDBNode* node, const std::vector<Site>& sites, const std::string& name) {
    const std::string what = "removed attribute '" + name + "' of " + node->GetPath();
    bool any = false;
    for (const Site& s : sites) {
        const source::StartTag* tag = TagAt(s, what);
        if (tag == nullptr)
            return false;
        SourceFile* f = FileOf(s.file);
        const source::AttrSpan* span = source::FindAttr(f->text, *tag, name);
        if (span == nullptr)
            continue;
        if (Shared(s.file)) {
            if (!shared_)
                return Refuse(what + " is written in " + SharedWhy(s.file) +
                              ": removing it there changes every node that file builds; allow "
                              "edits of shared files to remove it there");
            NoteOthers(s, node);
        }
        Add(s.file, source::CutAttribute(f->text, *tag, *span));
        any = true;
    }
    if (!any)
        return Refuse(what + " is written in no start tag (a DTD or schema default)");
    return true;
}

std::string Placer::ElementText(CDBNode* node) const {
    std::string out;
    const std::string step = "  ";
    walk::Subtree(
        node,
        [&](CDBNode* n, std::size_t depth) {
            if (depth != 0)
                out += "\n";
            for (std::size_t i = 0; i < depth; ++i)
                out += step;
            out += "<" + std::string(n->GetTag()) + AttributesText(n);
            out += IsRealNode(n->FirstChild()) ? ">" : "/>";
            return walk::Next::kChildren;
        },
        [&](CDBNode* n, std::size_t depth) {
            if (!IsRealNode(n->FirstChild()))
                return;
            out += "\n";
            for (std::size_t i = 0; i < depth; ++i)
                out += step;
            out += "</" + std::string(n->GetTag()) + ">";
        });
    return out;
}

bool Placer::Overlay(CDBNode* node, const std::string& attributes, const std::string& inner,
                     const std::string& what) {
    // The elements name each node by its id, so they cannot change one.
    if (attributes.compare(0, 4, " id=") == 0)
        return Refuse(what + ": its file is shared, and an element that names the node by its id "
                             "cannot change that id; allow edits of shared files");
    // The way up to the nearest node loaded by an include element in a file
    // that is not shared.
    std::vector<CDBNode*> chain;
    const Site* include = nullptr;
    for (CDBNode* n = node; IsRealNode(n) && n != root_; n = static_cast<CDBNode*>(n->Parent())) {
        chain.push_back(n);
        if (const Site* s = IncludeSiteOf(n); s != nullptr && !Shared(s->file)) {
            include = s;
            break;
        }
    }
    if (include == nullptr)
        return Refuse(what + ": its file is shared and no include element in a file that is "
                             "not shared loaded it; allow edits of shared files");
    std::reverse(chain.begin(), chain.end());
    for (CDBNode* step : chain) {
        CDBNode* parent = static_cast<CDBNode*>(step->Parent());
        if (step->FindAttribute("id") == NULL_ATTRIBUTE)
            return Refuse(what + ": its file is shared, and " + step->GetPath() +
                          " on the way to it has no id, so no element can name it; allow "
                          "edits of shared files");
        if (parent->FindChild(step->GetTag(), step->IdValue()) != step)
            return Refuse(what + ": its file is shared, and " + step->GetPath() +
                          " on the way to it repeats an earlier sibling's tag and id; allow "
                          "edits of shared files");
    }
    std::string text;
    const std::string step = "  ";
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i != 0)
            text += "\n" + std::string(2 * i, ' ');
        CDBNode* n = chain[i];
        text += "<" + std::string(n->GetTag()) + " id=" + Quoted(n->IdValue());
        if (i + 1 == chain.size()) {
            text += attributes;
            if (inner.empty()) {
                text += "/>";
                break;
            }
            text += ">";
            // The inner text's lines, indented one level further.
            std::string pad = "\n" + std::string(2 * (i + 1), ' ');
            text += pad;
            for (char c : inner)
                text += c == '\n' ? pad : std::string(1, c);
            text += "\n" + std::string(2 * i, ' ') + "</" + n->GetTag() + ">";
        } else {
            text += ">";
        }
    }
    for (std::size_t i = chain.size() - 1; i-- > 0;)
        text += "\n" + std::string(2 * i, ' ') + "</" + chain[i]->GetTag() + ">";
    const SiteKey key = KeyOf(*include);
    auto [it, fresh] = overlays_.emplace(key, text);
    if (fresh)
        overlayOrder_.push_back(key);
    else
        it->second += "\n" + text;
    // Read the file now, so that it is listed in the order of the edits.
    return TagAt(*include, what) != nullptr;
}

bool Placer::AddNode(CDBNode* node) {
    CDBNode* parent = static_cast<CDBNode*>(node->Parent());
    const std::string what = "new node " + std::string(node->GetPath());
    if (parent == root_)
        return Refuse(what + ": a second top element cannot be written into a file");
    if (parent->includeRef)
        return Refuse(what + ": the elements inside an include element belong to its parent, "
                             "so no element can be written below it; add the node under the "
                             "content it loaded");
    const std::vector<Site> sites = SitesOf(prov_, parent);
    const Site* include = IncludeSiteOf(parent);
    // The parent's defining element, never its include element.
    const Site* at = nullptr;
    for (std::size_t i = sites.size(); i-- > 0 && at == nullptr;)
        if (!Shared(sites[i].file) && !(include != nullptr && SameSite(sites[i], *include)))
            at = &sites[i];
    const std::string text = ElementText(node);
    if (at == nullptr) {
        if (sites.empty())
            return Refuse(what + ": its parent is in no file");
        if (!shared_)
            return Overlay(parent, "", text, what);
        at = &sites[0];
        NoteOthers(*at, parent);
    }
    if (TagAt(*at, what) == nullptr)
        return false;
    const SiteKey key = KeyOf(*at);
    auto [it, fresh] = newChildren_.emplace(key, text);
    if (fresh)
        childOrder_.push_back(key);
    else
        it->second += "\n" + text;
    return true;
}

bool Placer::RemoveNode(const JournalEntry& entry) {
    const std::string what = "removed node " + entry.path;
    std::vector<Site> cut;
    for (std::size_t i = 0; i < entry.sites.size(); ++i) {
        // A loaded node goes with its include element; the included file
        // keeps its content.
        if (entry.grafted && i == 0)
            continue;
        const Site& s = entry.sites[i];
        const bool includeElement = entry.includeNode || (entry.grafted && i == 1);
        if (Shared(s.file)) {
            if (!shared_)
                return Refuse(what + ": it is built by an element of " + SharedWhy(s.file) +
                              ": cutting it there changes every node that file builds; allow "
                              "edits of shared files to cut it there");
            NoteOthers(s, nullptr, true);
        }
        const source::StartTag* tag = TagAt(s, what);
        if (tag == nullptr)
            return false;
        SourceFile* f = FileOf(s.file);
        if (includeElement && !tag->empty) {
            std::string why;
            std::optional<std::size_t> end = f->scan->ElementEnd(*tag, &why);
            if (!end)
                return Refuse(f->name + ": " + what + ": " + why);
            std::string_view inner(f->text.data() + tag->end, *end - tag->end);
            for (std::size_t p = inner.find('<'); p != std::string_view::npos;
                 p = inner.find('<', p + 1))
                if (p + 1 < inner.size() && inner[p + 1] != '!' && inner[p + 1] != '?' &&
                    inner[p + 1] != '/')
                    return Refuse(f->name + ":" + std::to_string(s.line) + ": " + what +
                                  ": its include element holds elements, which belong to its "
                                  "parent");
        }
        std::string why;
        std::optional<source::Splice> splice = source::CutElement(*f->scan, *tag, &why);
        if (!splice)
            return Refuse(f->name + ": " + what + ": " + why);
        Add(s.file, std::move(*splice), true);
        cut.push_back(s);
    }
    return true;
}

bool Placer::Finish(Placement& out) {
    for (const SiteKey& key : childOrder_) {
        const Site s{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
        const source::StartTag* tag = TagAt(s, "new node");
        if (tag == nullptr)
            return false;
        std::string why;
        auto splices = source::AppendChild(*FileOf(s.file)->scan, *tag, newChildren_[key], &why);
        if (!splices)
            return Refuse(FileOf(s.file)->name + ": new node: " + why);
        for (source::Splice& splice : *splices)
            Add(s.file, std::move(splice));
    }
    for (const SiteKey& key : overlayOrder_) {
        const Site s{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
        const source::StartTag* tag = TagAt(s, "overlay");
        if (tag == nullptr)
            return false;
        std::string why;
        auto splices = source::InsertAfter(*FileOf(s.file)->scan, *tag, overlays_[key], &why);
        if (!splices)
            return Refuse(FileOf(s.file)->name + ": " + why);
        for (source::Splice& splice : *splices)
            Add(s.file, std::move(splice));
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> order;
    for (auto& [index, f] : files_)
        if (!f.changes.empty())
            order.push_back({f.firstUse, index});
    std::sort(order.begin(), order.end());
    for (auto& [first, index] : order) {
        SourceFile& f = files_[index];
        std::vector<Change> changes = std::move(f.changes);
        // Cuts first among equal starts, so that what they hold follows them.
        std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
            if (a.splice.begin != b.splice.begin)
                return a.splice.begin < b.splice.begin;
            return a.order < b.order;
        });
        std::vector<source::Splice> kept;
        std::size_t cutEnd = 0, cutBegin = 0;
        bool inCut = false;
        for (Change& c : changes) {
            const source::Splice& s = c.splice;
            if (inCut && s.begin >= cutBegin && s.end <= cutEnd &&
                !(s.begin == s.end && (s.begin == cutEnd || s.begin == cutBegin)))
                continue; // goes with the cut element
            if (!kept.empty()) {
                source::Splice& last = kept.back();
                if (s.begin == last.begin && s.end == last.end && s.text == last.text)
                    continue; // the same change twice (an include node and its loaded node)
                if (s.begin == s.end && last.begin == last.end && s.begin == last.begin) {
                    last.text += s.text;
                    continue;
                }
                if (s.begin < last.end)
                    return Refuse(f.name + ": two edits change the same bytes");
            }
            if (c.cut && (!inCut || s.end > cutEnd)) {
                inCut = true;
                cutBegin = s.begin;
                cutEnd = s.end;
            }
            kept.push_back(s);
        }
        PlacedFile placed;
        placed.file = index;
        placed.name = f.name;
        std::string why;
        std::optional<std::string> text = source::ApplyChecked(f.text, std::move(kept), &why);
        if (!text)
            return Refuse(f.name + ": " + why);
        placed.newText = std::move(*text);
        placed.oldText = std::move(f.text);
        out.files.push_back(std::move(placed));
    }
    out.others = std::move(others_);
    out.removedOthers = std::move(removedOthers_);
    return true;
}

Placement Placer::Run() {
    Placement out;
    Survey();
    // The first entry of each attribute edit holds its state at the load.
    std::map<std::pair<CDBNode*, std::string>, const JournalEntry*> attributes;
    std::vector<std::pair<CDBNode*, std::string>> attributeOrder;
    std::set<CDBNode*> added;
    bool ok = true;
    for (const JournalEntry& e : journal_.Entries()) {
        switch (e.kind) {
        case JournalEntry::Kind::AddNode:
            if (e.node != nullptr)
                added.insert(e.node);
            break;
        case JournalEntry::Kind::SetValue:
        case JournalEntry::Kind::RemoveAttribute:
            if (e.node == nullptr || added.count(e.node) != 0)
                break;
            if (e.node == root_) {
                ok = Refuse("the root node DB_ROOT is in no file");
                break;
            }
            if (attributes.emplace(std::make_pair(e.node, e.name), &e).second)
                attributeOrder.push_back({e.node, e.name});
            break;
        case JournalEntry::Kind::RemoveNode:
            if (!e.sites.empty())
                ok = ok && RemoveNode(e);
            break;
        }
        if (!ok)
            break;
    }
    for (std::size_t i = 0; ok && i < attributeOrder.size(); ++i) {
        auto [node, name] = attributeOrder[i];
        const JournalEntry& first = *attributes[attributeOrder[i]];
        DBAttribute* now = node->FindAttribute(name.c_str());
        const bool present = now != NULL_ATTRIBUTE;
        if (first.existed && present) {
            if (first.oldValue != now->GetValue())
                ok = ChangeValue(node, name, first, now->GetValue());
        } else if (first.existed) {
            ok = CutAttribute(node, first.sites, name);
        } else if (present) {
            ok = AddAttribute(node, first.sites, name, now->GetValue());
        }
    }
    // New nodes whose parent is not new themselves, in the order made.
    for (const JournalEntry& e : journal_.Entries()) {
        if (!ok)
            break;
        if (e.kind == JournalEntry::Kind::AddNode && e.node != nullptr &&
            added.count(static_cast<CDBNode*>(e.node->Parent())) == 0)
            ok = AddNode(e.node);
    }
    if (ok)
        ok = Finish(out);
    if (!ok) {
        out.files.clear();
        out.others.clear();
        out.refusal = refusal_;
    }
    return out;
}

} // namespace

Placement PlaceEdits(const EditJournal& journal, const Provenance& provenance, CDBNode* root,
                     bool shared, const ReadSource& read) {
    return Placer(journal, provenance, root, shared, read).Run();
}

} // namespace targetdb
