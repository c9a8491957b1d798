/*
 * Maps a tag and id to the first child having both, through one table of slots probed linearly.
 * Finding, adding and removing each start with Probe, which yields either the key's slot or the
 * empty slot where it belongs. Slots keep only the hash and the child, and HasKey reads the key
 * from the child, so an indexed child's key must not change until RemoveLast has run.
 */
#include "model/ChildIndex.h"

#include <cstring>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

namespace targetdb {

namespace {

constexpr std::size_t kFirstSize = 64;

} // namespace

std::uint64_t ChildIndex::Hash(NameId tag, std::string_view id) {
    std::uint64_t h = 14695981039346656037ull ^ tag;
    for (char c : id)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The slot comes from the low bits of the hash, so the high bits are folded down into them.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h != 0 ? h : 1; // 0 marks an empty slot
}

bool ChildIndex::HasKey(CDBNode* child, NameId tag, std::string_view id) {
    return child->Tag() == tag && std::string_view(child->IdValue()) == id;
}

ChildIndex::ChildIndex(CDBNode* parent) : slots_(kFirstSize, Slot{0, nullptr}) {
    for (DBNode* c = parent->GetFirstChild(); c != NULL_NODE; c = c->GetNextSibling())
        AddLast(static_cast<CDBNode*>(c));
}

// Ends only because the table is at most half full: an empty slot always stops the loop.
std::size_t ChildIndex::Probe(std::uint64_t hash, NameId tag, std::string_view id) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.hash == 0 || (s.hash == hash && HasKey(s.child, tag, id)))
            return i;
    }
}

CDBNode* ChildIndex::Find(NameId tag, std::string_view id) const {
    const Slot& s = slots_[Probe(Hash(tag, id), tag, id)];
    return s.hash != 0 ? s.child : nullptr;
}

void ChildIndex::Insert(std::size_t at, std::uint64_t hash, CDBNode* child) {
    slots_[at] = Slot{hash, child};
    // With 64 slots, the 32nd entry fits and the 33rd doubles the table to 128. Slot numbers from
    // an earlier Probe are then void.
    if (++used_ * 2 > slots_.size())
        Grow();
}

// An earlier sibling with the same key stays the entry.
void ChildIndex::AddLast(CDBNode* child) {
    std::string_view id = child->IdValue();
    std::uint64_t hash = Hash(child->Tag(), id);
    std::size_t at = Probe(hash, child->Tag(), id);
    if (slots_[at].hash == 0)
        Insert(at, hash, child);
}

// The id must equal the child's own, since later probes compare against what the child holds.
CDBNode* ChildIndex::FindOrAddLast(CDBNode* child, std::string_view id) {
    std::uint64_t hash = Hash(child->Tag(), id);
    std::size_t at = Probe(hash, child->Tag(), id);
    if (slots_[at].hash != 0)
        return slots_[at].child;
    Insert(at, hash, child);
    return nullptr;
}

void ChildIndex::RemoveLast(CDBNode* child) {
    std::string_view id = child->IdValue();
    std::size_t at = Probe(Hash(child->Tag(), id), child->Tag(), id);
    // A later duplicate was never entered, so the first child's entry must survive its removal.
    if (slots_[at].hash != 0 && slots_[at].child == child)
        Erase(at);
}

bool ChildIndex::IsEntry(CDBNode* child) const {
    std::string_view id = child->IdValue();
    const Slot& s = slots_[Probe(Hash(child->Tag(), id), child->Tag(), id)];
    return s.hash != 0 && s.child == child;
}

// Linear probing without tombstones: the entries after the freed slot that
// would no longer be found from their home slot move back into it.
void ChildIndex::Erase(std::size_t at) {
    std::size_t mask = slots_.size() - 1;
    std::size_t hole = at;
    for (std::size_t i = (at + 1) & mask; slots_[i].hash != 0; i = (i + 1) & mask) {
        // With 64 slots, hole 62 and i 1, an entry with home 63 stays, as its probe never crosses
        // the hole; one with home 62 moves.
        std::size_t home = slots_[i].hash & mask;
        // The entry stays when its home lies cyclically in (hole, i].
        bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!stays) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = Slot{0, nullptr};
    --used_;
}

void ChildIndex::Grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, nullptr});
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.hash == 0)
            continue;
        // Entries have distinct keys, so the stored hash is enough to place them and no child is
        // read.
        std::size_t i = s.hash & mask;
        while (slots_[i].hash != 0)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

} // namespace targetdb
