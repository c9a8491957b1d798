// Lookup of a node's children by tag and "id", so that merging an element
// into its parent does not scan every sibling. It always answers what a scan
// of the child list would: the first child in sibling order with that key.
//
// An open-addressing table of the children that are first with their key,
// each slot holding the key's hash and the child; a child's key is read from
// the child itself (its tag and its "id" record, which never moves).
#ifndef TARGETDB_MODEL_CHILDINDEX_H
#define TARGETDB_MODEL_CHILDINDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/NameTable.h"

class CDBNode;

namespace targetdb {

class ChildIndex {
public:
    // Indexes every child of `parent`, in sibling order.
    explicit ChildIndex(CDBNode* parent);
    // The first child with this interned tag and id, or null.
    CDBNode* Find(NameId tag, std::string_view id) const;
    // A child was appended after all others.
    void AddLast(CDBNode* child);
    // Find for the key of `child`, a new child about to be appended after
    // all others: when no child has that key, `child` is added and null
    // returned.
    CDBNode* FindOrAddLast(CDBNode* child, std::string_view id);
    // `child`, the last child, is about to lose its key.
    void RemoveLast(CDBNode* child);
    // True when `child` is the entry for its own key.
    bool IsEntry(CDBNode* child) const;

private:
    struct Slot {
        std::uint64_t hash; // 0 for an empty slot
        CDBNode* child;
    };
    static std::uint64_t Hash(NameId tag, std::string_view id);
    static bool HasKey(CDBNode* child, NameId tag, std::string_view id);
    // The slot of the entry for the key, or of the empty slot where it
    // would go.
    std::size_t Probe(std::uint64_t hash, NameId tag, std::string_view id) const;
    void Insert(std::size_t at, std::uint64_t hash, CDBNode* child);
    void Erase(std::size_t at);
    void Grow();
    std::vector<Slot> slots_; // size a power of two, at most half full
    std::size_t used_ = 0;
};

} // namespace targetdb

#endif
