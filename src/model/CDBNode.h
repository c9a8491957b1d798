// An element node: interned tag, links to parent, first child and next
// sibling, and an attribute list. A node owns its attributes, its first child
// and its next sibling, so deleting a root releases the whole tree; the
// release walks the tree without recursion.
#ifndef TARGETDB_MODEL_CDBNODE_H
#define TARGETDB_MODEL_CDBNODE_H

#include <cstddef>
#include <ostream>
#include <string_view>

#include "model/CDBAttribute.h"
#include "model/CDBType.h"
#include "targetdb/DBNode.h"

struct NodeExtra;

class CDBNode : public DBNode, public CDBType {
public:
    CDBNode();
    ~CDBNode() override;

    const char* GetTag() override { return tag; }
    const char* GetPath() override;
    const char* GetAttributeValue(const char* name) override;
    DBNode* GetParent() override { return parent; }
    DBNode* GetFirstChild() override { return firstChild; }
    DBNode* FindChild(const char* tag, const char* id) override;
    DBNode* GetNextSibling() override { return nextSibling; }
    DBAttribute* GetFirstAttribute() override { return firstAttribute; }
    DBAttribute* FindAttribute(const char* name) override;
    DBNode* FindDescendant(const char* tag, const char* id) override;
    void Print(FILE* stream, std::int32_t indent) override;

    // Writes this node and its subtree as XML, `depth` blanks before its tags
    // and `indent` more for each level below.
    virtual void WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                          bool keepIncludes);

    // Building the tree.
    void SetTag(const char* text);
    void SetInternedTag(const char* interned);
    void SetParent(DBNode* node) { parent = node; }
    // Replace the whole child list or the sibling link; nothing is deleted.
    void SetFirstChild(DBNode* node);
    void SetNextSibling(DBNode* node);
    void SetFirstAttribute(DBAttribute* attribute);
    // Appends `child` (and the chain it heads) after the last child.
    void AppendChild(DBNode* child);
    // Appends `attribute` (and the chain it heads) after the last attribute.
    void AppendAttribute(DBAttribute* attribute);

    // Changes the value of one of this node's attributes, keeping the
    // parent's lookup of children by tag and "id" up to date.
    void SetAttributeValue(CDBAttribute* attribute, const char* value, std::size_t len);
    // Appends `attribute` after `tail`, the current last attribute (null when
    // there is none), without walking the list.
    void AppendAttributeAfter(CDBAttribute* tail, CDBAttribute* attribute);
    // The last attribute, or null.
    CDBAttribute* LastAttribute();
    // FindChild for an interned tag.
    CDBNode* FindChildInterned(const char* internedTag, const char* id);
    // The first attribute whose interned name is `interned`, or null.
    CDBAttribute* FindInterned(const char* interned);
    // The value of the "id" attribute, "" when there is none.
    const char* IdValue();

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    bool modified = false;
    bool saveRoot = false;
    bool included = false;
    bool includeRef = false;

private:
    friend class DBNodeMgr;
    friend class ChildIndex;
    friend struct NodeExtra;

    NodeExtra& Extra();
    NodeExtra& ChildBook();
    // Before and after a change of a child's tag or "id".
    void ChildKeyWillChange(CDBNode* child);
    void ChildKeyChanged(CDBNode* child);
    // Forget the cached last child, child count and index.
    void ChildListChanged();
    bool HasChildIndex() const;
    // A node is a sentinel when it links to itself.
    bool IsSentinel() const { return nextSibling == this; }
    void ReleaseChain();

    const char* tag;
    DBNode* parent;
    DBNode* firstChild;
    DBNode* nextSibling;
    DBAttribute* firstAttribute;
    NodeExtra* extra = nullptr;
};

// Offset of the type code's object inside a node or an attribute, the same
// for both, so that a handle of either kind can be checked without knowing
// which it is.
std::ptrdiff_t TypeOffsetOfHandle();

#endif
