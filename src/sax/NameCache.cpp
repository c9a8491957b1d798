/*
 * Turns a parser's UTF-16 name into its interned number, cheapest test first. A name that misses
 * the inline check is compared with the displaced entry, then looked up by hash, and is converted
 * and interned only when the table lacks it. Remembered entries point into arrays owned by units_,
 * so they stay valid when the table grows.
 */
#include "sax/NameCache.h"

#include <cstring>

#include "model/NameTable.h"
#include "util/Utf8.h"

namespace targetdb {

NameCache::NameCache(NameTable& table) : table_(&table), slots_(64) {}

NameId NameCache::InternElsewhere(const XMLCh* name) {
    if (name == nullptr)
        name = u"";
    std::size_t at = RecentSlot(name);
    const Recent& second = displaced_[at];
    if (second.text == name && Same(second, name))
        return second.interned;
    const Slot& slot = Lookup(name);
    // The replaced entry moves to second place before it is overwritten; what stood there is
    // dropped but can still be found by hash.
    displaced_[at] = recent_[at];
    recent_[at] = Recent{name, slot.units, slot.length, slot.interned};
    return slot.interned;
}

const NameCache::Slot& NameCache::Lookup(const XMLCh* name) {
    // FNV-1a over the code units, measuring the length on the way.
    std::uint32_t hash = 2166136261u;
    std::size_t length = 0;
    for (const XMLCh* p = name; *p != 0; ++p, ++length)
        hash = (hash ^ static_cast<std::uint32_t>(*p)) * 16777619u;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key == nullptr)
            break;
        if (s.hash == hash && s.length == length &&
            std::memcmp(s.key, name, length * sizeof(char16_t)) == 0)
            return s;
    }
    utf8::FromUtf16(name, scratch_);
    NameId interned = table_->Intern(scratch_);
    std::unique_ptr<char16_t[]> key(new char16_t[length + 1]);
    std::memcpy(key.get(), name, (length + 1) * sizeof(char16_t));
    std::unique_ptr<std::uint32_t[]> units(new std::uint32_t[length + 1]);
    for (std::size_t k = 0; k < length; ++k)
        units[k] = name[k];
    units[length] = kEndMark;
    // At least half the slots stay empty, so every probe ends: with 64 slots, the 33rd name gives
    // 66 > 64 and doubles the table first.
    if ((used_ + 1) * 2 > slots_.size())
        Grow();
    // Growing changes the mask, so the free slot is probed for afresh.
    mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].key != nullptr)
        i = (i + 1) & mask;
    slots_[i] = Slot{key.get(), units.get(), length, hash, interned};
    keys_.push_back(std::move(key));
    units_.push_back(std::move(units));
    ++used_;
    return slots_[i];
}

void NameCache::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.key == nullptr)
            continue;
        // The keys are distinct, so the stored hash suffices and no text is compared.
        std::size_t i = s.hash & mask;
        while (slots_[i].key != nullptr)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

} // namespace targetdb
