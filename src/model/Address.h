// Exact addresses of nodes: texts that name one node of a tree, written so
// that reading them back gives that node again.
//
// An address is a list of steps separated by "/". A step is TAG, TAG:ID or
// either followed by [N]: TAG alone names nodes without an id, TAG:ID the
// nodes with that id, and [N] the N-th (from 1, in sibling order) of the
// siblings that share the tag and id. Exact writes [N] only where siblings
// share a tag and id.
//
// - "/DB_ROOT/board:b1/cpu:c0" starts at the root, "/board:b1/cpu:c0" at
//   the document element: each step is a child of the one before.
// - Without the leading "/" ("cpu:c0", "soc:soc0/peripheral:uart1") the
//   steps may start anywhere: every node whose last steps up to it are these
//   matches.
//
// Escapes. A backslash takes the next character as it is, so "\\", "\/",
// "\[" and "\]" stand for those characters in a tag or an id, and "\:" for a
// colon in a tag (an id may hold ":" as it is). "\n" is a line feed and
// "\xHH" the byte with that hexadecimal value. Exact writes a backslash
// before each of those characters, "\n" for a line feed and "\xHH" with
// lower-case digits for every byte of the other control characters (below
// 0x20, 0x7F, and U+0080 to U+009F, two bytes in UTF-8), so that an address
// never carries a control character to a terminal or a line-based reader.
#ifndef TARGETDB_MODEL_ADDRESS_H
#define TARGETDB_MODEL_ADDRESS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CDBNode;

namespace targetdb {

namespace address {

// The name of the root's step.
constexpr const char* kRootTag = "DB_ROOT";

struct Step {
    std::string tag;
    std::string id;        // "" for a node without an id
    std::size_t index = 0; // 1-based among siblings with this tag and id; 0 for any
};

struct Parsed {
    enum Anchor { kRoot, kDocument, kAnywhere } anchor = kAnywhere;
    std::vector<Step> steps; // for kRoot without the "DB_ROOT" step
};

// Reads `text` into `parsed`; false with `error` (e.g. "the path is empty")
// when it is not an address. `error` may be null.
bool Parse(std::string_view text, Parsed& parsed, std::string* error);

// A tag or an id with the escapes of an address.
std::string EscapeTag(std::string_view tag);
std::string EscapeId(std::string_view id);

// Addresses in one tree that does not change while the object is used. It
// keeps the position of every node it has looked at among its siblings, so
// that writing or resolving many addresses reads each sibling list once.
class Namer {
public:
    // The exact address of `node`, from "/DB_ROOT"; "" for the null node.
    std::string Exact(const CDBNode* node);
    // The nodes below `root` (the root included) that `parsed` names, in
    // document order. With `anyId` a step without an id matches a node with
    // any id, which finds what an address that names nothing was meant for.
    std::vector<CDBNode*> Resolve(CDBNode* root, const Parsed& parsed, bool anyId = false);

private:
    struct Position {
        std::size_t index; // 1-based among the siblings with the same tag and id
        std::size_t count; // how many siblings share them
    };
    Position PositionOf(CDBNode* node);
    bool Matches(CDBNode* node, const Step& step, bool anyId);

    std::unordered_map<const CDBNode*, Position> positions_;
};

// The exact address of `node` in its tree; "" for the null node.
std::string Exact(const CDBNode* node);

// Every node of the tree below `root` (the root included) that `address`
// names, in document order. A malformed address names nothing and sets
// `error` to what is wrong with it; otherwise `error` is cleared. `error`
// may be null.
std::vector<CDBNode*> Resolve(CDBNode* root, std::string_view address, std::string* error,
                              bool anyId = false);

} // namespace address

} // namespace targetdb

#endif
