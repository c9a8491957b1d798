#include "database/CompareAddress.h"

#include <vector>

namespace targetdb {

namespace compare {

std::string AddressBook::Step(const CDBNode* node) {
    CDBNode* n = const_cast<CDBNode*>(node); // reading the tag and id changes nothing
    std::string step = address::EscapeTag(n->TagText());
    const char* id = n->IdValue();
    if (*id != '\0') {
        step += ':';
        step += address::EscapeId(id);
    }
    return step;
}

const CDBNode* AddressBook::TopSubtree(const CDBNode* node) {
    std::vector<const CDBNode*> chain;
    for (const CDBNode* n = node; IsRealNode(n); n = static_cast<const CDBNode*>(n->Parent()))
        chain.push_back(n);
    // chain.back() is the root, the one before it the document element.
    return chain.size() >= 3 ? chain[chain.size() - 3] : node;
}

} // namespace compare

} // namespace targetdb
