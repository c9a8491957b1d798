// The edits made to a database object's tree since its load, in order, with
// what each edited node and attribute looked like before the edit: their
// sites in the files, which a later edit may have replaced ("no site"), and
// the value an attribute had. Writing the edits into the files that define
// what they change reads this record; the tree alone no longer knows where
// an edited value came from.
#ifndef TARGETDB_DATABASE_EDITJOURNAL_H
#define TARGETDB_DATABASE_EDITJOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/Provenance.h"

class CDBNode;

namespace targetdb {

struct JournalEntry {
    enum class Kind { SetValue, AddNode, RemoveNode, RemoveAttribute };
    Kind kind = Kind::SetValue;
    // The edited node (for AddNode the new one); null once a removal took
    // it out of the tree.
    CDBNode* node = nullptr;
    // The node's sites before the edit.
    std::vector<Site> sites;
    // The node's path before the edit, for messages about a removed node.
    std::string path;
    // RemoveNode: the node was an include node, or the node an include
    // element loaded (its site 1 is that element's).
    bool includeNode = false;
    bool grafted = false;
    // SetValue and RemoveAttribute: the attribute, whether it was there
    // before, its value then, and which of the node's sites had written it
    // (Provenance::kNone: none did).
    std::string name;
    bool existed = false;
    std::string oldValue;
    std::uint32_t attrSite = Provenance::kNone;
};

class EditJournal {
public:
    // A parse begins: the edits so far, and the tree, no longer come from
    // one load when it is not the first since the journal was cleared.
    void ParseStarted() {
        if (parses_ != 0 || !entries_.empty())
            oneLoad_ = false;
        ++parses_;
    }
    bool FromOneLoad() const { return oneLoad_; }
    // The status the load ended with (as ParseFile returns it), which the
    // edited files must match when it was 0; later loads of include
    // elements by edits do not change it.
    void LoadEnded(std::int32_t status) {
        if (parses_ == 1)
            loadStatus_ = status;
    }
    std::int32_t LoadStatus() const { return loadStatus_; }
    // The files were written from this journal: the sites no longer match
    // the files until the next load.
    void Written() {
        entries_.clear();
        written_ = true;
    }
    bool WrittenSinceLoad() const { return written_; }

    void Add(JournalEntry entry) { entries_.push_back(std::move(entry)); }
    // `node` and its subtree are about to be released: the entries that name
    // them no longer have a node.
    void NodeRemoved(const CDBNode* node);
    const std::vector<JournalEntry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

    // Forgets every edit (Reset, Close): the next parse is a first load.
    void Clear() {
        entries_.clear();
        parses_ = 0;
        loadStatus_ = 0;
        oneLoad_ = true;
        written_ = false;
    }

private:
    std::vector<JournalEntry> entries_;
    std::uint32_t parses_ = 0;
    std::int32_t loadStatus_ = 0;
    bool oneLoad_ = true;
    bool written_ = false;
};

// The sites of `node` as the provenance records hold them now.
std::vector<Site> SitesOf(const Provenance& provenance, const CDBNode* node);
// Whether `node` is the node an include element loaded: the node before it is
// an include node whose site is the node's second.
bool IsGrafted(const Provenance& provenance, CDBNode* node);

inline bool SameSite(const Site& a, const Site& b) {
    return a.file == b.file && a.line == b.line && a.column == b.column;
}

} // namespace targetdb

#endif
