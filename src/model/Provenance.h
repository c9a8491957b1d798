// Where the nodes of one tree came from: for each node the sites of the
// elements that created it and were merged into it, in order, and for each
// attribute which of those sites last wrote its value. Attributes are named
// by their position in their node's list, which never changes: attributes
// are only appended. File names are kept once per file in the tree's own
// table.
//
// A node names its entry in the table by a 32-bit number of its own (0 for
// none), so the sites stay out of the node. Most nodes have one site and
// attributes that all came from it: their entry is that site packed in one
// word. Only the others (more sites, attributes written elsewhere or by an
// edit, positions too large to pack) get a record, named by the entry.
// Nothing here is keyed by a node's address, so grafting a subtree into
// another tree of the same table moves its sites with it.
#ifndef TARGETDB_MODEL_PROVENANCE_H
#define TARGETDB_MODEL_PROVENANCE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CDBNode;
class DBAttribute;
struct AttrRecord;

// A place in a file: an index into the file table, and the line and column
// of an element's start tag as the parser reports them.
struct Site {
    std::uint32_t file = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

class Provenance {
public:
    // Stands for "no site": an attribute that an edit wrote.
    static constexpr std::uint32_t kNone = UINT32_MAX;

    Provenance() = default;
    Provenance(const Provenance&) = delete;
    Provenance& operator=(const Provenance&) = delete;

    // The index of `name` in the file table, added on first use.
    std::uint32_t AddFile(std::string_view name);
    // The name of file `index`; "" for an index not in the table. Valid
    // until Clear.
    const char* FileName(std::uint32_t index) const;

    // Appends a site to `node` and returns its index (0 for the creating one).
    std::uint32_t AddSite(CDBNode* node, const Site& site);
    std::uint32_t SiteCount(const CDBNode* node) const;
    // False when `node` has no site `index`.
    bool GetSite(const CDBNode* node, std::uint32_t index, Site& site) const;

    // Records that site `index` of `node` (or kNone: an edit) wrote the value
    // of the node's attribute at `position` in its list.
    void SetAttributeSite(CDBNode* node, std::uint32_t position, std::uint32_t index);
    // Which site of `node` last wrote its attribute at `position`, or kNone.
    std::uint32_t AttributeSite(const CDBNode* node, std::uint32_t position) const;
    // True when no attribute of `node` reads another site than the first, so
    // that what site 0 writes needs no recording.
    bool OnlyFirstSite(const CDBNode* node) const;

    // The attribute at `position` of `node` was removed: the ones after it
    // moved one place up.
    void AttributeRemoved(CDBNode* node, std::uint32_t position);

    // Keeps a copy of `node`'s sites as they are now, for nodes made later as
    // copies of it; 0 when it has none. Kept copies last until Clear.
    std::uint32_t Keep(const CDBNode* node);
    // Gives `node`, a new node with the same attributes in the same order as
    // the one kept, its own copy of the sites kept as `kept`.
    void Give(std::uint32_t kept, CDBNode* node);

    // Forgets every site and file; the nodes that named them must be gone.
    void Clear();

private:
    struct Record {
        std::vector<Site> sites;
        // Positions of the attributes not written by site 0, with the site
        // that wrote them.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> attributes;
    };

    static constexpr std::size_t kNoRecord = SIZE_MAX;
    // A word naming the same sites as `word`: a record is copied.
    std::uint64_t CopyOf(std::uint64_t word);
    // The entry of `node`, 0 when it has none.
    std::uint64_t Word(const CDBNode* node) const;
    void SetWord(CDBNode* node, std::uint64_t word);
    std::size_t RecordIndex(const CDBNode* node) const;
    const Record* RecordOf(const CDBNode* node) const;
    Record& MakeRecord(CDBNode* node);

    // Entry n of a node whose number is n + 1; a deque grows without moving
    // or copying what it holds.
    std::deque<std::uint64_t> words_;
    std::vector<std::unique_ptr<std::string>> files_;
    std::unordered_map<std::string_view, std::uint32_t> fileIndex_;
    std::vector<Record> records_;
};

// The position of `attribute`, or of the attribute held in `record`, in
// `node`'s list, or Provenance::kNone.
std::uint32_t PositionOf(CDBNode* node, const DBAttribute* attribute);
std::uint32_t PositionOf(CDBNode* node, const AttrRecord* record);

#endif
