// Exact addresses of nodes: a text that names one node of a tree, and the
// nodes a text names.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBSettings. Reach them with
//   static_cast<TargetDBAddresses*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names.
//
// An address is a list of steps separated by "/". A step is TAG, TAG:ID or
// either followed by [N]: TAG alone names nodes without an "id" attribute,
// TAG:ID the nodes with that id (the first attribute called "id"), and [N]
// the N-th, counted from 1 in sibling order, of the siblings that share the
// tag and id.
//   "/DB_ROOT/board:b1/cpu:c0"  starts at the root
//   "/board:b1/cpu:c0"          starts at the document element
//   "cpu:c0", "board:b1/cpu"    starts anywhere: every node whose last steps
//                               up to it are these
// A backslash takes the character after it as it is: "\\", "\/", "\[" and
// "\]" in a tag or an id, "\:" in a tag (an id may hold ":" as it is). "\n"
// is a line feed and "\xHH" the byte of that hexadecimal value.
//
// The exact address of a node starts at the root, writes [N] only where
// siblings share a tag and id, and writes "\n" for a line feed and "\xHH"
// (lower-case digits) for each byte of the other control characters (below
// 0x20, 0x7F, and U+0080 to U+009F, two bytes in UTF-8), so that an address
// holds no control character. It names that node and no other for as long
// as the tree is not changed; an edit can change it (a new sibling with the
// same tag and id makes [N] necessary, a new "id" changes the step).
#ifndef TARGETDB_TARGETDBADDRESSES_H
#define TARGETDB_TARGETDBADDRESSES_H

#include <cstdint>

#include "targetdb/TargetDBSettings.h"

class TargetDBAddresses : public TargetDBSettings {
public:
    // The exact address of `node`, a node of any tree ("/DB_ROOT" for a
    // root); "" for the null node and for a handle that is not a node. The
    // text belongs to the object and is overwritten by its next GetAddress.
    virtual const char* GetAddress(DBNode* node) = 0;
    // The nodes of this object's tree that `address` names, in document
    // order: returns how many there are (0 when none) and writes the first
    // `capacity` of them to `nodes`, which may be null when `capacity` is 0.
    // With `anyId` a step without an id also names nodes that have one,
    // which shows what an address that names nothing was meant to name.
    // Returns -1 and writes nothing when `address` is not an address (or
    // null); GetAddressError then says why.
    virtual std::int32_t ResolveAddress(const char* address, DBNode** nodes, std::uint32_t capacity,
                                        bool anyId) = 0;
    // Why the last ResolveAddress found its address malformed, e.g. "the
    // index of 'reg[0]' counts from 1"; "" when it did not. The text belongs
    // to the object and is overwritten by its next ResolveAddress.
    virtual const char* GetAddressError() = 0;
};

#endif
