#include "model/TreeStorage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "model/AttrStore.h"
#include "model/CDBAttribute.h"
#include "model/CDBNode.h"
#include "model/GroupCache.h"
#include "model/NodeExtra.h"

namespace targetdb {

namespace {

// Groups of units start with one, so that a small tree costs one unit, and
// double up to 2 MiB; groups of that size are mapped on a 2 MiB boundary and
// offered to the kernel as huge pages, which saves most of the page faults
// of a large tree.
constexpr std::size_t kHugeBlock = 2 * 1024 * 1024;
static_assert(kHugeBlock % TreeStorage::kUnitSize == 0, "a huge block holds whole units");

void* MapHugeBlock() {
    void* raw =
        mmap(nullptr, 2 * kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = (start + kHugeBlock - 1) & ~(kHugeBlock - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    std::uintptr_t end = start + 2 * kHugeBlock;
    if (end > aligned + kHugeBlock)
        munmap(reinterpret_cast<void*>(aligned + kHugeBlock), end - (aligned + kHugeBlock));
    void* block = reinterpret_cast<void*>(aligned);
    // Faulted in by its first touch, a huge page at a time. Not populated
    // ahead: populating holds the process's memory-map lock for the whole
    // block, and the maps of other threads' trees (loads on other
    // independent objects) then wait for it.
    madvise(block, kHugeBlock, MADV_HUGEPAGE);
    return block;
}

} // namespace

TreeStorage* TreeStorage::Make() {
    return new TreeStorage();
}

namespace {

std::atomic<std::uint64_t> lastSerial{0};

} // namespace

TreeStorage::TreeStorage()
    : serial(lastSerial.fetch_add(1, std::memory_order_relaxed) + 1), nodes(*this, sizeof(CDBNode)),
      attributes(*this, sizeof(CDBAttribute)), records(*this, sizeof(AttrRecord)),
      extras(*this, sizeof(NodeExtra)) {
    blocks_.reserve(kPooledCapacity + 1);
    for (std::uint32_t n = 0; n <= kPooledCapacity; ++n)
        blocks_.emplace_back(*this, AttrBlock::Bytes(n));
    texts_.reserve(kPooledTextBytes / kTextStep);
    for (std::size_t bytes = kTextStep; bytes <= kPooledTextBytes; bytes += kTextStep)
        texts_.emplace_back(*this, bytes);
}

TreeStorage::~TreeStorage() {
#ifdef TARGETDB_POOL_PASSTHROUGH
    for (char* text : shared_)
        Texts(std::strlen(text) + 1).Release(text);
#endif
    for (const Group& g : groups_) {
        if (groupcache::Give(g.data, g.size))
            continue;
        if (g.size == kHugeBlock)
            munmap(g.data, g.size);
        else
            std::free(g.data);
    }
}

void TreeStorage::NextUnit() {
    char* unit = unitEnd_;
    if (unit == nullptr || unit == groupEnd_) {
        std::size_t size = kUnitSize;
        if (groups_.size() >= 2)
            size = groups_.back().size * 2 > kHugeBlock ? kHugeBlock : groups_.back().size * 2;
        char* data = groupcache::Take(size);
        if (data != nullptr) {
            // A group an earlier tree gave back, in memory already mapped.
        } else if (size == kHugeBlock) {
            data = static_cast<char*>(MapHugeBlock());
        } else {
            data = static_cast<char*>(std::aligned_alloc(kUnitSize, size));
            if (data == nullptr)
                throw std::bad_alloc();
        }
        groups_.push_back(Group{data, size});
        bytes_ += size;
        unit = data;
        groupEnd_ = data + size;
    }
    // Written as the unit is taken into use, so that the units of a group
    // stay untouched (and take no memory) until the tree grows into them.
    *reinterpret_cast<TreeStorage**>(unit) = this;
    next_ = unit + kUnitHeader;
    unitEnd_ = unit + kUnitSize;
}

char* TreeStorage::TakeRun(std::size_t least, std::size_t want, std::size_t& got) {
    if (next_ == nullptr || static_cast<std::size_t>(unitEnd_ - next_) < least)
        NextUnit();
    std::size_t room = static_cast<std::size_t>(unitEnd_ - next_);
    got = want < room ? want : room;
    char* p = next_;
    next_ += got;
    return p;
}

} // namespace targetdb
