/*
 * Gives each distinct sequence of names one number, found by comparing the raw bytes of the
 * sequence. Extend and Replace build the changed sequence in a shared scratch vector and intern
 * it, leaving the source list untouched.
 */
#include "model/NameLists.h"

#include <algorithm>
#include <cstring>

namespace targetdb {

NameLists::NameLists() {
    // One unused element gives the empty list a real address.
    lists_.emplace_back(new NameId[1]);
    lengths_.push_back(0);
    byBytes_.emplace(std::string_view(), kEmpty);
}

std::uint32_t NameLists::Intern(const NameId* names, std::size_t count) {
    std::string_view key(reinterpret_cast<const char*>(names), count * sizeof(NameId));
    auto it = byBytes_.find(key);
    if (it != byBytes_.end())
        return it->second;
    std::unique_ptr<NameId[]> list(new NameId[count == 0 ? 1 : count]);
    if (count != 0)
        std::memcpy(list.get(), names, count * sizeof(NameId));
    auto number = static_cast<std::uint32_t>(lists_.size());
    // The key must view the stored copy, because the caller's array may be scratch_, which the
    // next call overwrites.
    key = std::string_view(reinterpret_cast<const char*>(list.get()), count * sizeof(NameId));
    lists_.push_back(std::move(list));
    lengths_.push_back(static_cast<std::uint32_t>(count));
    byBytes_.emplace(key, number);
    return number;
}

std::uint32_t NameLists::Extend(std::uint32_t list, std::size_t count, NameId name) {
    scratch_.assign(Names(list), Names(list) + count);
    scratch_.push_back(name);
    return Intern(scratch_.data(), scratch_.size());
}

std::uint32_t NameLists::Replace(std::uint32_t list, std::size_t count, std::size_t position,
                                 NameId name) {
    scratch_.assign(Names(list), Names(list) + count);
    // The position must be below count, as only that many names were copied.
    scratch_[position] = name;
    return Intern(scratch_.data(), scratch_.size());
}

} // namespace targetdb
