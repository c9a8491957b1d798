// The exact addresses of the database object's interface, written and read
// by the tree's own address rules (model/Address.h).

#include <limits>
#include <vector>

#include "database/CTargetDB.h"
#include "model/Address.h"
#include "model/CDBNode.h"

using targetdb::DBTYPE_NODE;
using targetdb::HandleHasType;

const char* CTargetDB::GetAddress(DBNode* node) {
    if (!HandleHasType(node, DBTYPE_NODE)) {
        addressText.clear();
        return addressText.c_str();
    }
    addressText = targetdb::address::Exact(static_cast<CDBNode*>(node));
    return addressText.c_str();
}

std::int32_t CTargetDB::ResolveAddress(const char* address, DBNode** nodes,
                                       std::uint32_t capacity, bool anyId) {
    std::vector<CDBNode*> found = targetdb::address::Resolve(
        static_cast<CDBNode*>(root), address != nullptr ? address : "", &addressError, anyId);
    if (!addressError.empty())
        return -1;
    for (std::size_t i = 0; i < found.size() && i < capacity && nodes != nullptr; ++i)
        nodes[i] = found[i];
    constexpr std::size_t kMost = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(found.size() < kMost ? found.size() : kMost);
}
