// A copy of a chain of subtrees (top nodes, their following siblings and
// everything below them) in a compact form, from which equal trees of new
// nodes are built as often as needed: tags, attributes in list order with
// their values, the flags of nodes and attributes, and the order of
// children. Neither the walk that takes the copy nor the one that builds
// from it recurses.
#ifndef TARGETDB_MODEL_TREEIMAGE_H
#define TARGETDB_MODEL_TREEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDBNode;

class TreeImage {
public:
    // Replaces the copy with `first` and the siblings that follow it, with
    // their subtrees; a null or sentinel `first` makes the copy empty.
    void Capture(CDBNode* first);
    // A new chain equal to the copy, owned by the caller; null when empty.
    // Only the top nodes' parent links are left for the caller to set.
    CDBNode* Build() const;
    bool Empty() const { return nodes_.empty(); }
    // The memory the copy takes.
    std::size_t Bytes() const;

private:
    struct Node {
        std::uint32_t tag;
        std::uint32_t flags; // the node's four flags
        std::uint32_t attributes;
        std::uint32_t children;
    };
    struct Attribute {
        std::uint32_t name;
        std::uint32_t length; // of the value, which follows the previous one in values_
        std::uint32_t modified;
    };
    std::vector<Node> nodes_; // in document order; the top chain's nodes have no parent entry
    std::uint32_t topCount_ = 0;
    std::vector<Attribute> attributes_;
    std::string values_;
};

#endif
