// The exact addresses of the database object's interface, written and read
// by the tree's own address rules (model/Address.h).

#include <limits>
#include <vector>

#include "database/CTargetDB.h"
#include "model/Address.h"
#include "model/CDBNode.h"
#include "model/TreeStorage.h"

using targetdb::DBTYPE_NODE;
using targetdb::HandleHasType;
using targetdb::TreeStorage;
namespace address = targetdb::address;

// Returns the cached namer, replaced when the node's tree is another one or has changed since.
// Both numbers are compared, because two trees can share a change count.
address::Namer& CTargetDB::NamerFor(CDBNode* node) {
    const TreeStorage& storage = node->Storage();
    if (storage.serial != addressSerial || storage.changes != addressChanges) {
        addressNamer = address::Namer();
        addressSerial = storage.serial;
        addressChanges = storage.changes;
    }
    return addressNamer;
}

// The text lives in the object: the next call overwrites it, so a caller that needs two addresses
// must copy the first.
const char* CTargetDB::GetAddress(DBNode* node) {
    if (!targetdb::IsRealNode(node) || !HandleHasType(node, DBTYPE_NODE)) {
        addressText.clear();
        return addressText.c_str();
    }
    CDBNode* n = static_cast<CDBNode*>(node);
    addressText = NamerFor(n).Exact(n);
    return addressText.c_str();
}

// Returns how many nodes match, writing at most capacity of them. A null nodes pointer just
// counts; a parse failure gives -1 and leaves nodes untouched.
std::int32_t CTargetDB::ResolveAddress(const char* text, DBNode** nodes, std::uint32_t capacity,
                                       bool anyId) {
    address::Parsed parsed;
    if (!address::Parse(text != nullptr ? text : "", parsed, &addressError))
        return -1;
    std::vector<CDBNode*> found;
    if (targetdb::IsRealNode(root)) {
        CDBNode* top = static_cast<CDBNode*>(root);
        found = NamerFor(top).Resolve(top, parsed, anyId);
    }
    for (std::size_t i = 0; i < found.size() && i < capacity && nodes != nullptr; ++i)
        nodes[i] = found[i];
    // Caps the count so that a huge one cannot turn negative and look like the -1 of a parse
    // failure.
    constexpr std::size_t kMost = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(found.size() < kMost ? found.size() : kMost);
}
