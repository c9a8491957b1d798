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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/CDBNode.h"

class DBAttribute;

namespace targetdb {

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
    // The index of `name` in the file table; false when it is not there.
    bool FindFile(std::string_view name, std::uint32_t& index) const;
    // The name of file `index`; "" for an index not in the table. Valid
    // until Clear.
    const char* FileName(std::uint32_t index) const;

    // Appends a site to `node` and returns its index (0 for the creating one).
    std::uint32_t AddSite(CDBNode* node, const Site& site);
    // AddSite for a new node, whose site is its first: the common case is
    // made where it is called.
    void AddFirstSite(CDBNode* node, const Site& site);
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
    // A kept copy of one site, the common case, is given in line.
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
    // A node's word: 0 for no site; with the top bit set, the index of its
    // record; otherwise one site, packed as file + 1 (19 bits), line (24
    // bits) and column (20 bits).
    static constexpr std::uint64_t kRecordBit = std::uint64_t(1) << 63;
    static constexpr int kLineShift = 20;
    static constexpr int kFileShift = 44;
    static constexpr std::uint64_t kColumnMask = (std::uint64_t(1) << 20) - 1;
    static constexpr std::uint64_t kLineMask = (std::uint64_t(1) << 24) - 1;
    static constexpr std::uint64_t kFileMask = (std::uint64_t(1) << 19) - 1;
    static bool Packs(const Site& s) {
        return s.file < kFileMask && s.line <= kLineMask && s.column <= kColumnMask;
    }
    static std::uint64_t Pack(const Site& s) {
        return (std::uint64_t(s.file) + 1) << kFileShift | std::uint64_t(s.line) << kLineShift |
               s.column;
    }
    static Site Unpack(std::uint64_t word);
    // The words are kept in chunks that never move; entry n is word n % kChunk
    // of chunk n / kChunk.
    static constexpr unsigned kChunkBits = 12;
    static constexpr std::size_t kChunk = std::size_t(1) << kChunkBits;
    std::uint64_t& WordAt(std::size_t n) const {
        return chunks_[n >> kChunkBits][n & (kChunk - 1)];
    }
    // Appends `word` as a new entry and returns its number (entry + 1).
    std::uint32_t PushWord(std::uint64_t word);
    // A word naming the same sites as `word`: a record is copied.
    std::uint64_t CopyOf(std::uint64_t word);
    // Give in every case.
    void GiveElsewhere(std::uint32_t kept, CDBNode* node);
    // The entry of `node`, 0 when it has none.
    std::uint64_t Word(const CDBNode* node) const;
    void SetWord(CDBNode* node, std::uint64_t word);
    std::size_t RecordIndex(const CDBNode* node) const;
    const Record* RecordOf(const CDBNode* node) const;
    Record& MakeRecord(CDBNode* node);

    // Entry n of a node whose number is n + 1, `count_` entries in all; the
    // next one goes to `next_` while that is short of `end_`, the end of the
    // last chunk.
    std::vector<std::unique_ptr<std::uint64_t[]>> chunks_;
    std::uint64_t* next_ = nullptr;
    std::uint64_t* end_ = nullptr;
    std::uint32_t count_ = 0;
    // The file names, each ending in a zero byte, in blocks that never move:
    // one table may name a file for each of thousands of included files.
    std::vector<std::unique_ptr<char[]>> nameBlocks_;
    char* nameFree_ = nullptr;
    std::size_t nameLeft_ = 0;
    std::vector<const char*> files_;
    std::unordered_map<std::string_view, std::uint32_t> fileIndex_;
    std::vector<Record> records_;
};

inline void Provenance::AddFirstSite(CDBNode* node, const Site& site) {
    if (node->siteRef == 0 && next_ != end_ && Packs(site)) {
        *next_++ = Pack(site);
        node->siteRef = ++count_;
        return;
    }
    AddSite(node, site);
}

inline void Provenance::Give(std::uint32_t kept, CDBNode* node) {
    if (kept != 0 && kept <= count_ && IsRealNode(node) && node->siteRef == 0 &&
        next_ != end_) {
        std::uint64_t word = WordAt(kept - 1);
        if ((word & kRecordBit) == 0) {
            if (word != 0) {
                *next_++ = word;
                node->siteRef = ++count_;
            }
            return;
        }
    }
    GiveElsewhere(kept, node);
}

// The position of `attribute`, or of the attribute held in `record`, in
// `node`'s list, or Provenance::kNone.
std::uint32_t PositionOf(CDBNode* node, const DBAttribute* attribute);
std::uint32_t PositionOf(CDBNode* node, const AttrRecord* record);

} // namespace targetdb

#endif
