// A copy of a chain of subtrees (top nodes, their following siblings and
// everything below them) in a compact form, from which equal trees of new
// nodes are built as often as needed: tags, attributes in list order with
// their values, the flags of nodes and attributes, the order of children,
// and where each node came from. Neither the walk that takes the copy nor
// the one that builds from it recurses.
#ifndef TARGETDB_MODEL_TREEIMAGE_H
#define TARGETDB_MODEL_TREEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CDBNode;

namespace targetdb {

class NameTable;
class Provenance;
class TreeStorage;

// Room for the copies of many trees that live as long as it does, taken in
// large blocks rather than one allocation per copy.
class ImageArena {
public:
    ImageArena() = default;
    ImageArena(const ImageArena&) = delete;
    ImageArena& operator=(const ImageArena&) = delete;
    // `size` bytes that stay where they are until the arena goes.
    char* Take(std::size_t size);

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

class TreeImage {
public:
    // Replaces the copy with `first` and the siblings that follow it, with
    // their subtrees; a null or sentinel `first` makes the copy empty. The
    // nodes' parent links must be right, as they are in any tree. The nodes'
    // sites, as they are now, are kept in `sites` (when not null), the
    // nodes' tree's table. The copy is held in `arena` when one is given,
    // which must then outlive it, else by the image itself.
    void Capture(CDBNode* first, Provenance* sites = nullptr, ImageArena* arena = nullptr);
    // A new chain equal to the copy, made in `storage`, owned by the caller;
    // null when empty. Only the top nodes' parent links are left for the
    // caller to set. With `sites`, the table Capture was given, each new node
    // gets the sites its original had. The copy holds the name numbers of
    // the captured tree's storage, which must still be there when the chain
    // is built into another.
    CDBNode* Build(TreeStorage& storage, Provenance* sites = nullptr) const;
    bool Empty() const { return size_ == 0; }
    // The memory the copy takes.
    std::size_t Bytes() const { return size_; }

private:
    // Build, with the name numbers given to `storage`'s table as they are
    // or translated through their texts.
    template <bool kTranslate> CDBNode* BuildAs(TreeStorage& storage, Provenance* sites) const;

    // In document order, for each node: a Node, then for each of its
    // attributes its name number and the twelve bytes of its value in place
    // (see PackedText), or for a value too long for that a heap mark and the
    // length, followed by the value's bytes. A node with marked attributes
    // (edited, or merged in from the file that included them) has each
    // attribute's marks after its twelve bytes.
    struct Node {
        std::uint32_t tag;
        std::uint32_t flags;      // the node's four flags, and kEdited
        std::uint32_t attributes; // how many follow
        std::uint32_t levelsUp;   // how many levels the walk climbed before this node
        std::uint32_t sites;      // the kept copy of its sites, 0 for none
    };
    std::unique_ptr<char[]> owned_; // the copy, unless an arena holds it
    const NameTable* names_ = nullptr; // the captured tree's
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace targetdb

#endif
