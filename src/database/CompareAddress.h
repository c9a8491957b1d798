// The addresses a comparison gives its changes: each node's exact address
// (model/Address.h), its own step, and the top-level subtree it lies in.
#ifndef TARGETDB_DATABASE_COMPAREADDRESS_H
#define TARGETDB_DATABASE_COMPAREADDRESS_H

#include <string>

#include "model/Address.h"
#include "model/CDBNode.h"

namespace targetdb {

namespace compare {

// The addresses of one side; its tree does not change while it is used.
class AddressBook {
public:
    // The exact address of `node`, from "/DB_ROOT".
    std::string Of(const CDBNode* node) { return namer_.Exact(node); }
    // TAG or TAG:ID, escaped as in an address.
    static std::string Step(const CDBNode* node);
    // The child of the document element on the way from the root to `node`,
    // or `node` itself when it is the document element or the root.
    static const CDBNode* TopSubtree(const CDBNode* node);

private:
    address::Namer namer_;
};

} // namespace compare

} // namespace targetdb

#endif
