// An attribute of a node as callers see it: a name, a value and a link to the
// next attribute of the same node, which it owns. The value lives in a record
// (model/AttrStore.h): the attribute either views a record of its node's
// block or owns a record of its own; the name is the attribute's own, taken
// from the block's list of names when the attribute is made.
#ifndef TARGETDB_MODEL_CDBATTRIBUTE_H
#define TARGETDB_MODEL_CDBATTRIBUTE_H

#include <cstddef>
#include <ostream>

#include "model/AttrStore.h"
#include "model/CDBType.h"
#include "targetdb/DBNode.h"

class CDBAttribute : public DBAttribute, public CDBType {
public:
    // Attributes are made in their node's storage (`new (storage)
    // CDBAttribute(...)`), which the name numbers are of, and a record of
    // their own comes from there too.
    //
    // An attribute named and valued "UNKNOWN_ATTRIBUTE", with a record of its own.
    CDBAttribute();
    // An attribute with a record of its own holding this name and value.
    CDBAttribute(targetdb::NameId name, const char* text, std::size_t len);
    // A view of a record that its node's block owns.
    explicit CDBAttribute(targetdb::AttrRecord* viewed, targetdb::NameId name);
    // Deletes the attributes that follow this one.
    ~CDBAttribute() override;

    const char* GetName() override {
        return targetdb::TreeStorage::Of(this).names.Text(name_);
    }
    const char* GetValue() override { return record->value.c_str(); }
    DBAttribute* GetNext() override { return next; }
    void Print(FILE* stream, std::int32_t indent) override;

    // Writes ` name="value"` (compact) or a line end, `depth` blanks and
    // `name = "value"`, with the value escaped. On an included node, when
    // keeping includes, only "id", modified and contributed attributes are
    // written (model/AttrStore.h).
    virtual void WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                          bool nodeIncluded, bool keepIncludes);

    // Interns `text` in the attribute's storage.
    void SetName(const char* text);
    void SetValue(const char* text) { record->value.Assign(text); }
    void SetValue(const char* text, std::size_t len) { record->value.Assign(text, len); }
    void SetNext(DBAttribute* attribute) { next = attribute; }

    targetdb::NameId Name() const { return name_; }
    targetdb::AttrRecord* Record() { return record; }

    static void* operator new(std::size_t size, targetdb::TreeStorage& storage);
    static void operator delete(void* p, targetdb::TreeStorage& storage);
    static void operator delete(void* p);

    bool modified : 1;
    // Set when an element of the loaded file merged this value into a node
    // of included content: a save keeping the include elements writes it,
    // though it is no edit.
    bool contributed : 1;

private:
    friend class DBNodeMgr;
    bool ownsRecord : 1;
    targetdb::NameId name_;
    targetdb::AttrRecord* record;
    DBAttribute* next;
};

#endif
