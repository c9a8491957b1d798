#include "model/NameTable.h"

#include <cstring>
#include <new>

namespace targetdb {

namespace {

constexpr std::size_t kLargestBlock = 16384;

} // namespace

NameTable::NameTable() {
    // In the order of the numbers in names::.
    static const char* const kFixed[] = {"id",       "UNKNOWN_NODE", "UNKNOWN_ATTRIBUTE",
                                         "include",  "instance",     "NULL_NODE",
                                         "NULL_ATTRIBUTE"};
    static_assert(sizeof kFixed / sizeof kFixed[0] == names::kNullAttribute + 1,
                  "every fixed name has its number");
    for (const char* name : kFixed)
        Intern(name);
}

NameId NameTable::Intern(std::string_view name) {
    auto it = map_.find(name);
    if (it != map_.end())
        return it->second;
    if (texts_.size() >= names::kNone)
        throw std::bad_alloc(); // every number is taken
    const char* copy = Store(name);
    auto id = static_cast<NameId>(texts_.size());
    texts_.push_back(copy);
    map_.emplace(std::string_view(copy, name.size()), id);
    return id;
}

NameId NameTable::Find(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? names::kNone : it->second;
}

// Names are copied into blocks that grow with the table (a small tree has a
// few dozen names), or a block of their own when long.
const char* NameTable::Store(std::string_view name) {
    std::size_t need = name.size() + 1;
    char* p;
    if (need > kLargestBlock / 4) {
        blocks_.emplace_back(new char[need]);
        p = blocks_.back().get();
    } else {
        if (need > left_) {
            std::size_t bytes = nextBlock_;
            if (nextBlock_ < kLargestBlock)
                nextBlock_ *= 2;
            blocks_.emplace_back(new char[bytes]);
            next_ = blocks_.back().get();
            left_ = bytes;
        }
        p = next_;
        next_ += need;
        left_ -= need;
    }
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = '\0';
    return p;
}

} // namespace targetdb
