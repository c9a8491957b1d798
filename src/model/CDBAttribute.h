// An attribute of a node: an interned name, an owned value and a link to the
// next attribute of the same node, which it owns.
#ifndef TARGETDB_MODEL_CDBATTRIBUTE_H
#define TARGETDB_MODEL_CDBATTRIBUTE_H

#include <cstddef>
#include <ostream>

#include "model/CDBType.h"
#include "model/PackedText.h"
#include "targetdb/DBNode.h"

class CDBAttribute : public DBAttribute, public CDBType {
public:
    CDBAttribute();
    // An attribute with an interned name and a value, as the tree builder makes them.
    CDBAttribute(const char* internedName, const char* text, std::size_t len);
    // Deletes the attributes that follow this one.
    ~CDBAttribute() override;

    const char* GetName() override { return name; }
    const char* GetValue() override { return value.c_str(); }
    DBAttribute* GetNext() override { return next; }
    void Print(FILE* stream, std::int32_t indent) override;

    // Writes ` name="value"` (compact) or a line end, `depth` blanks and
    // `name = "value"`, with the value escaped. On an included node, when
    // keeping includes, only "id" and modified attributes are written.
    virtual void WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                          bool nodeIncluded, bool keepIncludes);

    void SetName(const char* text);
    void SetValue(const char* text) { value.Assign(text); }
    void SetValue(const char* text, std::size_t len) { value.Assign(text, len); }
    void SetNext(DBAttribute* attribute) { next = attribute; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    bool modified = false;

private:
    friend class DBNodeMgr;
    // Declared before the pointers so that it fills the bytes after the flag.
    PackedText value;
    const char* name;
    DBAttribute* next;
};

#endif
