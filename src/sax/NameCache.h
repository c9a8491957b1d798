// The names one handler has met, from their UTF-16 text to their number in
// the table of the tree the handler builds (the handler lives as long as
// that tree's storage). Element and attribute names repeat for every element
// of a kind, so a name is converted and interned once and afterwards found
// with one hash of its UTF-16 text.
#ifndef TARGETDB_SAX_NAMECACHE_H
#define TARGETDB_SAX_NAMECACHE_H

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/NameTable.h"

namespace targetdb {

class NameCache {
public:
    explicit NameCache(NameTable& table);
    // The number of the interned UTF-8 form of `name` (a null name reads as "").
    // The common case, a name at the address it came from last time, is
    // answered here, where it is called.
    NameId Intern(const XMLCh* name) {
        if (name != nullptr) {
            const Recent& recent = recent_[RecentSlot(name)];
            if (recent.text == name && Same(recent, name))
                return recent.interned;
        }
        return InternElsewhere(name);
    }

private:
    // A name's code units widened, followed by kEndMark.
    static constexpr std::uint32_t kEndMark = 0x10000;
    struct Slot {
        const char16_t* key = nullptr;        // owned by keys_
        const std::uint32_t* units = nullptr; // owned by units_
        std::size_t length = 0;
        std::uint32_t hash = 0;
        NameId interned = names::kNone;
    };
    struct Recent {
        const XMLCh* text = nullptr; // where the parser last handed this name
        const std::uint32_t* units = nullptr;
        std::size_t length = 0;
        NameId interned = names::kNone;
    };
    // The parser reuses its buffers for other names (an attribute's name
    // buffer holds the name of whichever element's attribute is at that
    // position): the first character is mixed into the slot so that the
    // few names seen at one address each keep a slot of their own.
    static std::size_t RecentSlot(const XMLCh* name) {
        auto address = reinterpret_cast<std::uintptr_t>(name) >> 4;
        return (address ^ name[0]) & (kRecent - 1);
    }
    static constexpr std::size_t kRecent = 64;
    // Whether `name`, at the address `recent` was seen at, still holds its
    // text. The key has no zero before its end, so a shorter name differs at
    // its terminator and nothing past it is read; the mark after the key
    // differs from every code unit. A unit is read only after the one before
    // it matched, two at a time.
    static bool Same(const Recent& recent, const XMLCh* name) {
        const std::uint32_t* k = recent.units;
        std::size_t i = 0;
        for (;; i += 2) {
            if (k[i] != name[i])
                break;
            if (k[i + 1] != name[i + 1]) {
                ++i;
                break;
            }
        }
        return i == recent.length && name[i] == 0;
    }
    NameId InternElsewhere(const XMLCh* name);
    const Slot& Lookup(const XMLCh* name);
    void Grow();
    NameTable* table_; // the tree's
    // The parser hands most names from the same few buffers, element after
    // element; a name found at the same address with the same text needs no
    // hashing. Two buffers whose names meet in one slot would push each other out
    // element after element: the one pushed out keeps a second place,
    // looked at before the name is hashed.
    Recent recent_[kRecent];
    Recent displaced_[kRecent];
    std::vector<Slot> slots_; // open addressing, size a power of two
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char16_t[]>> keys_;
    std::vector<std::unique_ptr<std::uint32_t[]>> units_;
    std::string scratch_;
};

} // namespace targetdb

#endif
