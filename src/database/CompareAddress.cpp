#include "database/CompareAddress.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace targetdb {

namespace compare {

namespace {

void Escape(std::string& out, std::string_view text, const char* special) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            if (c == '\\' || std::strchr(special, c) != nullptr)
                out += '\\';
            out += c;
        }
    }
}

CDBNode* Node(DBNode* n) {
    return static_cast<CDBNode*>(n);
}

bool SameKey(CDBNode* a, CDBNode* b) {
    return a->Tag() == b->Tag() && std::strcmp(a->IdValue(), b->IdValue()) == 0;
}

} // namespace

std::string AddressBook::Step(const CDBNode* node) {
    CDBNode* n = const_cast<CDBNode*>(node);
    std::string step;
    Escape(step, n->TagText(), "/:[]");
    const char* id = n->IdValue();
    if (*id != '\0') {
        step += ':';
        Escape(step, id, "/[]");
    }
    return step;
}

const CDBNode* AddressBook::TopSubtree(const CDBNode* node) {
    std::vector<const CDBNode*> chain;
    for (const CDBNode* n = node; IsRealNode(n); n = Node(n->Parent()))
        chain.push_back(n);
    // chain.back() is the root, the one before it the document element.
    return chain.size() >= 3 ? chain[chain.size() - 3] : node;
}

std::string AddressBook::Of(const CDBNode* node) {
    std::vector<CDBNode*> chain;
    for (CDBNode* n = const_cast<CDBNode*>(node); IsRealNode(n); n = Node(n->Parent()))
        chain.push_back(n);
    std::string address;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CDBNode* n = *it;
        address += '/';
        address += Step(n);
        CDBNode* parent = Node(n->Parent());
        if (!IsRealNode(parent))
            continue;
        std::size_t index = 0, count = 0;
        for (DBNode* c = parent->FirstChild(); IsRealNode(c); c = Node(c)->NextSibling()) {
            if (!SameKey(Node(c), n))
                continue;
            ++count;
            if (c == n)
                index = count;
        }
        if (count > 1)
            address += "[" + std::to_string(index) + "]";
    }
    return address;
}

} // namespace compare

} // namespace targetdb
