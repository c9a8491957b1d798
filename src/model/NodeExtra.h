// Bookkeeping of a node that has children, a path or attribute objects, kept
// apart from the node so that leaves stay small.
#ifndef TARGETDB_MODEL_NODEEXTRA_H
#define TARGETDB_MODEL_NODEEXTRA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/ChildIndex.h"

class CDBNode;

namespace targetdb {

class TreeStorage;
struct AttrBlock;

struct NodeExtra {
    CDBNode* lastChild = nullptr; // null when not known
    std::size_t childCount = 0;
    bool countKnown = true;
    // A bit or two for the tag and "id" of every child (see ChildKeyBits),
    // known with the count: a key whose bits are not all here is no child's.
    std::uint64_t keyBits = 0;
    bool indexStale = false;
    std::unique_ptr<ChildIndex> index; // made once the node has many children
    std::string pathBuf;
    // The block of records the node's attribute objects are views of, once
    // they are made: released with the node, after the objects.
    AttrBlock* recordBlock = nullptr;

    // Every node with children has one: they come from a pool of their
    // node's storage.
    static void* operator new(std::size_t size, TreeStorage& storage);
    static void operator delete(void* p, TreeStorage& storage);
    static void operator delete(void* p);
};

} // namespace targetdb

#endif
