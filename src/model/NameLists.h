// The lists of attribute names that a tree's record blocks share. A block's
// records hold only their values; the names, in record order, are a list of
// this table, which the block refers to by number. Elements of one kind
// carry the same names in the same order, so a large tree has a handful of
// lists. A list never changes and never moves once made; a block whose names
// change (an attribute appended into its room) is given another list.
#ifndef TARGETDB_MODEL_NAMELISTS_H
#define TARGETDB_MODEL_NAMELISTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/NameTable.h"

namespace targetdb {

class NameLists {
public:
    // List 0, the empty list, is there from the start.
    static constexpr std::uint32_t kEmpty = 0;

    NameLists();
    NameLists(const NameLists&) = delete;
    NameLists& operator=(const NameLists&) = delete;

    // The number of the list of `count` names at `names`, made if new.
    std::uint32_t Intern(const NameId* names, std::size_t count);
    // The names of list `list` (as many as the list was made with).
    const NameId* Names(std::uint32_t list) const { return lists_[list].get(); }
    std::size_t Length(std::uint32_t list) const { return lengths_[list]; }
    // The first `count` names of `list` followed by `name`.
    std::uint32_t Extend(std::uint32_t list, std::size_t count, NameId name);
    // `list` with its name at `position` replaced by `name`.
    std::uint32_t Replace(std::uint32_t list, std::size_t count, std::size_t position, NameId name);

private:
    std::vector<std::unique_ptr<NameId[]>> lists_;
    std::vector<std::uint32_t> lengths_;
    // The lists by their bytes, which stay where they are.
    std::unordered_map<std::string_view, std::uint32_t> byBytes_;
    std::vector<NameId> scratch_;
};

} // namespace targetdb

#endif
