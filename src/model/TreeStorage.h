// The storage of one tree: the pools its nodes, attribute objects, records,
// record blocks and node bookkeeping come from, and the table of its names.
// A database object owns the storage of its tree; the nested objects of one
// of its parses, the include loader's kept images and the nodes that an
// include grafts in all use that same storage, so a node keeps its storage
// wherever in the tree it hangs. The storage goes, names and all, when its
// last holder lets it go, after the tree's nodes.
//
// Objects come from 64 KiB units aligned to their size, each starting with
// the address of its storage, so that any object finds its storage from its
// own address (Of) without a field in the node: a node releases itself into
// its own tree's pool. Large trees take their units 2 MiB at a time, mapped
// on huge pages. A storage that goes leaves its groups of units to the next
// storages of the process, up to the bound of model/GroupCache.h. A storage is used by one thread at a time, the one that uses
// its tree, and takes no lock; only its holders' count is shared.
#ifndef TARGETDB_MODEL_TREESTORAGE_H
#define TARGETDB_MODEL_TREESTORAGE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/NameLists.h"
#include "model/NameTable.h"
#include "model/ObjectPool.h"

namespace targetdb {

class TreeStorage {
public:
    // The units objects are carved from, aligned to this size.
    static constexpr std::size_t kUnitSize = 64 * 1024;
    // What a unit starts with: room for its storage's address, one cache
    // line so that the objects after it keep their alignment.
    static constexpr std::size_t kUnitHeader = 64;
    // Blocks for up to this many records come from pools of their own size.
    static constexpr std::uint32_t kPooledCapacity = 32;
    // Texts of up to this many bytes, terminator included, come from pools
    // of their own size, in steps of kTextStep; longer ones from the heap.
    static constexpr std::size_t kPooledTextBytes = 256;
    static constexpr std::size_t kTextStep = 8;
#ifdef TARGETDB_POOL_PASSTHROUGH
    // Each object on its own, its storage's address in front of it.
    static constexpr std::size_t kOwnerPrefix = 16;
#endif

    // A new storage with one holder, the caller.
    static TreeStorage* Make();
    void Hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
    // Lets go of the storage; the last holder releases it.
    void Drop() {
        if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    TreeStorage(const TreeStorage&) = delete;
    TreeStorage& operator=(const TreeStorage&) = delete;

    // The storage that `object`, the start of an object made from one of
    // its pools, came from.
    static TreeStorage& Of(const void* object) {
#ifdef TARGETDB_POOL_PASSTHROUGH
        return **reinterpret_cast<TreeStorage* const*>(static_cast<const char*>(object) -
                                                       kOwnerPrefix);
#else
        auto unit = reinterpret_cast<std::uintptr_t>(object) & ~std::uintptr_t(kUnitSize - 1);
        return **reinterpret_cast<TreeStorage* const*>(unit);
#endif
    }

    // A run of `want` bytes, or fewer but at least `least` where the current
    // unit ends, 64-byte aligned; `got` tells how many.
    char* TakeRun(std::size_t least, std::size_t want, std::size_t& got);
    // The bytes of the units taken so far.
    std::size_t Bytes() const { return bytes_; }

    // A stamp of the tree's sibling lists and of their children's tags and
    // ids: equal stamps of one storage mean that no child was added, taken
    // out or given another tag or id in between, so what was read of sibling
    // order (model/Address.h) still holds. `serial` tells storages apart
    // (none has the serial of another, even at the same address); `changes`
    // is raised by every such change (see CDBNode).
    const std::uint64_t serial;
    std::uint64_t changes = 0;

    NameTable names;
    // The lists of attribute names of the record blocks.
    NameLists nameLists;
    ObjectPool nodes;
    ObjectPool attributes;
    ObjectPool records;
    ObjectPool extras;
    // By capacity, 0 to kPooledCapacity.
    ObjectPool& Blocks(std::uint32_t capacity) { return blocks_[capacity]; }
    // The pool of texts of `bytes` bytes, 1 to kPooledTextBytes.
    ObjectPool& Texts(std::size_t bytes) { return texts_[(bytes - 1) / kTextStep]; }
    // Takes `text`, a text of Texts, out of its pool's reach: it is no longer
    // released on its own but with the storage (see PackedText::MakeShared).
    void KeepShared(char* text) {
#ifdef TARGETDB_POOL_PASSTHROUGH
        shared_.push_back(text); // each text is an allocation of its own here
#else
        (void)text; // the units go with the storage
#endif
    }

private:
    TreeStorage();
    ~TreeStorage();
    // Moves on to the next unit, taking a new group of units when the
    // current group is used up.
    void NextUnit();

    struct Group {
        char* data;
        std::size_t size;
    };
    std::atomic<std::uint32_t> holders_{1};
    std::vector<ObjectPool> blocks_;
    std::vector<ObjectPool> texts_;
#ifdef TARGETDB_POOL_PASSTHROUGH
    std::vector<char*> shared_;
#endif
    std::vector<Group> groups_;
    char* next_ = nullptr;
    char* unitEnd_ = nullptr;
    char* groupEnd_ = nullptr;
    std::size_t bytes_ = 0;
};

// One holder of a storage.
class StorageRef {
public:
    StorageRef() = default;
    // Takes over the holder that Make gave.
    static StorageRef Adopt(TreeStorage* made) {
        StorageRef r;
        r.p_ = made;
        return r;
    }
    explicit StorageRef(TreeStorage& s) : p_(&s) { s.Hold(); }
    StorageRef(const StorageRef& o) : p_(o.p_) {
        if (p_)
            p_->Hold();
    }
    StorageRef(StorageRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    StorageRef& operator=(StorageRef o) noexcept {
        TreeStorage* t = p_;
        p_ = o.p_;
        o.p_ = t;
        return *this;
    }
    ~StorageRef() { reset(); }
    void reset() {
        if (p_)
            p_->Drop();
        p_ = nullptr;
    }
    TreeStorage* get() const { return p_; }
    TreeStorage& operator*() const { return *p_; }
    TreeStorage* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    TreeStorage* p_ = nullptr;
};

} // namespace targetdb

#endif
