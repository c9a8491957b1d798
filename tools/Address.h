// Addresses of nodes: the paths that find prints and that every subcommand
// naming a node takes. The library writes and reads them (its exact
// addresses, targetdb/TargetDBAddresses.h); what is the tool's own is the
// refusal of a path that names no node or several, in its words.
#ifndef TARGETDB_TOOLS_ADDRESS_H
#define TARGETDB_TOOLS_ADDRESS_H

#include <cstddef>
#include <string>
#include <vector>

#include "Database.h"

namespace tool {

// Addresses in one loaded tree, through the library.
class Addresses {
public:
    explicit Addresses(Database& database) : database_(database) {}

    // The exact address of `node`, from "/DB_ROOT".
    std::string Of(DBNode* node);
    // How many nodes `path` names, with the first `most` of them in
    // document order in `nodes`; -1 with `error` when it is not an address.
    // `anyId` lets a step without an id match whatever id a node has (for
    // suggestions).
    long Resolve(const std::string& path, std::size_t most, std::vector<DBNode*>& nodes,
                 std::string& error, bool anyId = false);

private:
    Database& database_;
};

// The one node `path` names, for a command working on `file`. Null after a
// message on standard error when the path is malformed (`status` kUsage),
// names no node, or names several (listed) and `first` is false (kFailed);
// with `first` the first in document order.
DBNode* ResolveOne(Addresses& addresses, const std::string& file, const std::string& path,
                   bool first, int& status);

} // namespace tool

#endif
