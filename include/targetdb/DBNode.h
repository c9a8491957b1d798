// Element nodes and attributes of a loaded target database.
//
// Callers receive nodes and attributes from the library and never create or
// delete them: they are borrowed and stay valid while the tree holds them.
// Every link is a real object: where there is no node or attribute, the
// library hands out the shared sentinels (TargetDB::GetNullNode and
// TargetDB::GetNullAttribute), whose operations are all safe to call.
// Texts are NUL-terminated UTF-8 owned by the object that returns them.
#ifndef TARGETDB_DBNODE_H
#define TARGETDB_DBNODE_H

#include <cstdint>
#include <cstdio>

class DBNode;

// One name/value attribute of a node, in a singly linked list.
class DBAttribute {
public:
    virtual ~DBAttribute() {}
    // The attribute's name.
    virtual const char* GetName() = 0;
    // The attribute's value, unescaped.
    virtual const char* GetValue() = 0;
    // The next attribute of the same node; the null attribute after the last.
    virtual DBAttribute* GetNext() = 0;
    // Writes "  name = value" after `indent` blanks, with " <modified>" for an edited attribute.
    virtual void Print(FILE* stream, std::int32_t indent) = 0;
};

// One element of the tree: a tag, links to parent, first child and next
// sibling, and a list of attributes.
class DBNode {
public:
    virtual ~DBNode() {}
    // The element name; "NULL_NODE" for the null node.
    virtual const char* GetTag() = 0;
    // The slash path from the topmost ancestor, e.g. "/DB_ROOT/board:b1/regs".
    // Valid until the next GetPath on this node or a node below it; "" for the null node.
    virtual const char* GetPath() = 0;
    // The value of the first attribute called `name`, or "" when there is none.
    virtual const char* GetAttributeValue(const char* name) = 0;
    // The parent; the null node for a node without parent.
    virtual DBNode* GetParent() = 0;
    // The first child; the null node when there is none.
    virtual DBNode* GetFirstChild() = 0;
    // The first direct child with this tag and "id" value (a missing "id"
    // counts as ""); the null node when none matches or `id` is null.
    virtual DBNode* FindChild(const char* tag, const char* id) = 0;
    // The next node under the same parent; the null node after the last.
    virtual DBNode* GetNextSibling() = 0;
    // The first attribute; the null attribute when there is none.
    virtual DBAttribute* GetFirstAttribute() = 0;
    // The first attribute called `name`; the null attribute when there is none.
    virtual DBAttribute* FindAttribute(const char* name) = 0;
    // The first node in document order from this node on (its subtree, then its
    // following siblings with theirs) whose tag and "id" match; a null or empty
    // `tag` or `id` matches any. The null node when nothing matches.
    virtual DBNode* FindDescendant(const char* tag, const char* id) = 0;
    // Writes an indented dump of this node and its subtree.
    virtual void Print(FILE* stream, std::int32_t indent) = 0;
};

#endif
