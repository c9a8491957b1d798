// The one walk over the tree in document order: a node, then its children in
// sibling order, each with its subtree. Every part of the library that visits
// nodes in that order goes through here: the searches, the marking before a
// save and its checks, the XML writer and its check, the console dump, the
// copy of included trees and the release of a tree.
//
// The walk follows the nodes' own links, down to the first child, on to the
// next sibling and back up to the parent, so it takes no memory and no call
// depth however deep or wide the tree is. It relies on the parent links of
// the nodes below the node it starts from, which every tree keeps right.
//
// A visitor hears of each node twice. Enter(node, depth) comes when the walk
// reaches the node and answers what it does next: go into the node's
// children, skip them, or stop at once. Leave(node, depth) comes when the
// node's subtree is done, after the Leave of its last child, and also for a
// node whose children were skipped. Leave may delete the node: the walk has
// read what it needs of it before. `depth` counts the levels below the node
// the walk started from, which is at depth 0.
#ifndef TARGETDB_MODEL_WALK_H
#define TARGETDB_MODEL_WALK_H

#include <cstddef>

#include "model/CDBNode.h"

namespace targetdb {

namespace walk {

// What Enter asks of the walk.
enum class Next : unsigned char {
    kChildren,     // go on into the node's children
    kSkipChildren, // leave the node's subtree unvisited
    kStop,         // end the walk here, with no more events
};

// The Leave of a walk that only enters nodes.
struct NoLeave {
    void operator()(CDBNode*, std::size_t) const {}
};

namespace detail {

inline CDBNode* Node(DBNode* n) {
    return static_cast<CDBNode*>(n);
}

// The walk from `top`; with kChain it goes on to the siblings after `top`.
// Returns the node whose Enter stopped the walk, or null.
template <bool kChain, class Enter, class Leave>
inline CDBNode* Run(CDBNode* top, Enter& enter, Leave& leave) {
    if (top == nullptr)
        return nullptr;
    CDBNode* n = top;
    std::size_t depth = 0;
    for (;;) {
        Next next = enter(n, depth);
        if (next == Next::kStop)
            return n;
        if (next == Next::kChildren && IsRealNode(n->FirstChild())) {
            n = Node(n->FirstChild());
            ++depth;
            continue;
        }
        // The subtree of `n` is done: leave it, and each ancestor whose last
        // child it ends, up to the first that has a next sibling.
        for (;;) {
            DBNode* sibling = n->NextSibling(); // read before Leave, which may delete `n`
            DBNode* up = n->Parent();
            leave(n, depth);
            if (depth == 0 && !kChain)
                return nullptr;
            if (IsRealNode(sibling)) {
                n = Node(sibling);
                break;
            }
            if (depth == 0 || !IsRealNode(up))
                return nullptr;
            n = Node(up);
            --depth;
        }
    }
}

} // namespace detail

// Walks `top` and its subtree; `top` may be a sentinel, which is visited
// alone. Returns the node at which Enter stopped the walk, or null when it
// ran to its end.
template <class Enter, class Leave = NoLeave>
CDBNode* Subtree(CDBNode* top, Enter&& enter, Leave&& leave = Leave()) {
    return detail::Run<false>(top, enter, leave);
}

// Walks `first` and the siblings that follow it, each with its subtree.
template <class Enter, class Leave = NoLeave>
CDBNode* Chain(CDBNode* first, Enter&& enter, Leave&& leave = Leave()) {
    return detail::Run<true>(first, enter, leave);
}

// Enters, in document order, the nodes that come after `from` below `bound`:
// the subtree of `from`, then the siblings that follow `from` and each of its
// ancestors below `bound`, each with its subtree. Without `bound` among its
// ancestors the walk climbs to the top of the tree. Enter(node) answers as
// above; there are no Leave events. Returns the node at which Enter stopped,
// or null.
template <class Enter> CDBNode* Onward(CDBNode* from, const DBNode* bound, Enter&& enter) {
    if (!IsRealNode(from))
        return nullptr;
    auto withDepth = [&enter](CDBNode* n, std::size_t) { return enter(n); };
    NoLeave none;
    if (IsRealNode(from->FirstChild()))
        if (CDBNode* at = detail::Run<true>(detail::Node(from->FirstChild()), withDepth, none))
            return at;
    for (CDBNode* a = from; a != bound;) {
        if (IsRealNode(a->NextSibling()))
            if (CDBNode* at = detail::Run<true>(detail::Node(a->NextSibling()), withDepth, none))
                return at;
        if (!IsRealNode(a->Parent()))
            break;
        a = detail::Node(a->Parent());
    }
    return nullptr;
}

} // namespace walk

} // namespace targetdb

#endif
