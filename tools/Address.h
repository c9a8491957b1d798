// Addresses of nodes: the paths that find prints and that every subcommand
// naming a node takes. Every printed address names exactly one node.
//
// An address is a list of steps separated by "/". A step is TAG, TAG:ID or
// either followed by [N]: TAG alone names nodes without an id, TAG:ID the
// nodes with that id, and [N] the N-th (from 1, in sibling order) of the
// siblings that share the tag and id. find writes [N] only where siblings
// share a tag and id. In a tag, "\", "/", ":", "[" and "]" are written with
// a backslash before them; in an id, "\", "/", "[" and "]" are (an id may
// hold ":" as it is).
//
// - "/DB_ROOT/board:b1/cpu:c0" starts at the root, "/board:b1/cpu:c0" at
//   the document element: each step is a child of the one before.
// - Without the leading "/" ("cpu:c0", "soc:soc0/peripheral:uart1") the
//   steps may start anywhere: every node whose last steps up to it are these
//   matches.
#ifndef TARGETDB_TOOLS_ADDRESS_H
#define TARGETDB_TOOLS_ADDRESS_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database.h"

namespace tool {

struct Step {
    std::string tag;
    std::string id;        // "" for a node without an id
    std::size_t index = 0; // 1-based among siblings with this tag and id; 0 for any
};

struct Address {
    enum Anchor { kRoot, kDocument, kAnywhere } anchor = kAnywhere;
    std::vector<Step> steps; // for kRoot without the "DB_ROOT" step
};

// Reads `text` into `address`; false with `error` (e.g. "empty step") when
// it is not an address.
bool ParseAddress(const std::string& text, Address& address, std::string& error);

// "tag:id" with the escapes of an address.
std::string EscapeTag(const std::string& tag);
std::string EscapeId(const std::string& id);

// Addresses in one loaded tree. It keeps the position of every node it has
// looked at among its siblings, so that printing or resolving many addresses
// reads each sibling list once; any change of the tree invalidates it.
class Addresses {
public:
    explicit Addresses(Database& database) : database_(database) {}

    // The address of `node`, from "/DB_ROOT".
    std::string Of(DBNode* node);
    // The nodes `address` names, in document order. `relaxed` lets a step
    // without an id match whatever id a node has (for suggestions).
    std::vector<DBNode*> Resolve(const Address& address, bool relaxed = false);

private:
    struct Position {
        std::size_t index; // 1-based among the siblings with the same tag and id
        std::size_t count; // how many siblings share them
    };
    Position PositionOf(DBNode* node);
    bool Matches(DBNode* node, const Step& step, bool relaxed);

    Database& database_;
    std::unordered_map<DBNode*, Position> positions_;
};

// The one node `path` names, for a command working on `file`. Null after a
// message on standard error when the path is malformed (`status` kUsage),
// names no node, or names several (listed) and `first` is false (kFailed);
// with `first` the first in document order.
DBNode* ResolveOne(Addresses& addresses, const std::string& file, const std::string& path,
                   bool first, int& status);

} // namespace tool

#endif
