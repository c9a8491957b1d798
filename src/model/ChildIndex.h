// Lookup of a node's children by tag and "id", so that merging an element
// into its parent does not scan every sibling. It always answers what a scan
// of the child list would: the first child in sibling order with that key.
#ifndef TARGETDB_MODEL_CHILDINDEX_H
#define TARGETDB_MODEL_CHILDINDEX_H

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "model/NameTable.h"

class CDBNode;

class ChildIndex {
public:
    // Indexes every child of `parent`, in sibling order.
    explicit ChildIndex(CDBNode* parent);
    // The first child with this interned tag and id, or null.
    CDBNode* Find(NameId tag, std::string_view id) const;
    // A child was appended after all others.
    void AddLast(CDBNode* child);
    // `child`, the last child, is about to lose its key.
    void RemoveLast(CDBNode* child);
    // True when `child` is the entry for its own key.
    bool IsEntry(CDBNode* child) const;

private:
    struct Key {
        NameId tag;
        std::string_view id; // points into the child's "id" value, which never moves
        bool operator==(const Key& o) const { return tag == o.tag && id == o.id; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string_view>()(k.id) * 31 + k.tag;
        }
    };
    static Key KeyOf(CDBNode* child);
    std::unordered_map<Key, CDBNode*, KeyHash> map_;
};

#endif
