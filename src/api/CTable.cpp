// The function-table family: a table of plain functions over a database
// object of its own. Every entry checks that the object exists and that a
// handle has the right type code, and returns a fixed failure value if not.

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "api/IndependentObjects.h"
#include "api/OrEmpty.h"
#include "api/SharedDatabase.h"
#include "model/DBNodeMgr.h"
#include "platform/ForkLocks.h"
#include "targetdb/TargetDBCApi.h"

using targetdb::DBTYPE_ATTRIBUTE;
using targetdb::DBTYPE_NODE;
using targetdb::FunctionTableObject;
using targetdb::HandleHasType;
using targetdb::IndependentObjectTable;
using targetdb::OrEmpty;
using targetdb::SharedDatabase;
namespace platform = targetdb::platform;

namespace {

// One object serves all callers of this table, and its user count decides how long the table
// lives. The entries read it through Get() without taking tableLock, so a caller must hold a table
// from CreateParserC for as long as it is inside an entry.
SharedDatabase cDatabase;
// The table and the count of the object it stands for change together.
std::mutex tableLock;
// Changed only under tableLock, and non-null just while cDatabase holds an object; CreateParserC
// and DestroyParserC keep the two in step.
TargetDBCApi* cTable = nullptr;
// Held across fork() with the library's other locks.
[[maybe_unused]] const bool tableLockHeldAcrossFork = [] {
    // The constant's initializer runs this registration during static initialization, so no create
    // call has to do it.
    platform::HoldAcrossFork(tableLock, platform::LockRank::FunctionTable);
    return true;
}();

// Failure text of the string entries. It is static, so the pointer stays valid after the database
// is deleted.
const char kEmpty[] = "";

// Keeps an attribute handle passed as a node from reaching a DBNode method. The check is given no
// database, so pairing nodes with the right one is up to the caller.
bool IsNodeHandle(DBNode* node) {
    return HandleHasType(node, DBTYPE_NODE);
}

bool IsAttributeHandle(DBAttribute* attribute) {
    return HandleHasType(attribute, DBTYPE_ATTRIBUTE);
}

// Without a database the result is -1; otherwise the database's own result is passed through. Any
// nonzero changeDirectory counts as true, so 2 acts like 1.
std::int32_t ParseFile(const char* fileName, std::int32_t changeDirectory) {
    CTargetDB* db = cDatabase.Get();
    return db ? db->ParseFile(fileName, changeDirectory != 0) : -1;
}
void Reset() {
    CTargetDB* db = cDatabase.Get();
    if (db)
        db->Reset();
}
const char* GetFileName() {
    CTargetDB* db = cDatabase.Get();
    return db ? OrEmpty(db->GetFileName()) : kEmpty;
}
void SetSchemaLocation(const char* location) {
    CTargetDB* db = cDatabase.Get();
    if (db)
        db->SetSchemaLocation(location);
}
const char* GetSchemaLocation() {
    CTargetDB* db = cDatabase.Get();
    return db ? OrEmpty(db->GetSchemaLocation()) : kEmpty;
}
void SetVerbose(std::int32_t verbose) {
    CTargetDB* db = cDatabase.Get();
    if (db)
        db->SetVerbose(verbose != 0);
}
// && binds tighter than ?:, so the test is database and verbose together. No database therefore
// reads the same as verbose off: 0.
std::int32_t GetVerbose() {
    CTargetDB* db = cDatabase.Get();
    return db && db->GetVerbose() ? 1 : 0;
}
const char* ResolveFileName(const char* name) {
    CTargetDB* db = cDatabase.Get();
    return db ? OrEmpty(db->ResolveFileName(name)) : kEmpty;
}
std::int32_t SaveFile(const char* fileName, std::uint32_t indent, std::int32_t compact,
                      std::int32_t keepIncludes) {
    CTargetDB* db = cDatabase.Get();
    return db ? db->SaveFile(fileName, indent, compact != 0, keepIncludes != 0) : -1;
}
// Needs no database. It hands out the sentinel that the node entries return on failure, so a
// caller can compare results with it.
DBNode* GetNullNode() {
    return NULL_NODE;
}
DBAttribute* GetNullAttribute() {
    return NULL_ATTRIBUTE;
}
DBNode* GetRoot() {
    CTargetDB* db = cDatabase.Get();
    return db ? db->GetRoot() : NULL_NODE;
}
DBNode* FindNode(DBNode* start, const char* tag, const char* id) {
    CTargetDB* db = cDatabase.Get();
    return db && IsNodeHandle(start) ? db->FindNode(start, tag, id) : NULL_NODE;
}
DBNode* FindNodeByPath(const char* path) {
    CTargetDB* db = cDatabase.Get();
    return db ? db->FindNodeByPath(path) : NULL_NODE;
}
DBNode* AddNode(DBNode* parent, const char* tag, const char* id) {
    CTargetDB* db = cDatabase.Get();
    return db && IsNodeHandle(parent) ? db->AddNode(parent, tag, id) : NULL_NODE;
}
// The failure value follows the return type, not the argument: a bad node gives NULL_ATTRIBUTE.
DBAttribute* SetAttribute(DBNode* node, const char* name, const char* value) {
    CTargetDB* db = cDatabase.Get();
    return db && IsNodeHandle(node) ? db->SetAttribute(node, name, value) : NULL_ATTRIBUTE;
}
// The tests run left to right: with no database held the handle is not examined, and the node is
// dereferenced only after its type check. The node and attribute readers below keep this order.
const char* NodeGetTag(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetTag() : kEmpty;
}
const char* NodeGetPath(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetPath() : kEmpty;
}
DBNode* NodeGetParent(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetParent() : NULL_NODE;
}
DBNode* NodeGetFirstChild(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetFirstChild() : NULL_NODE;
}
DBNode* NodeGetNextSibling(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetNextSibling() : NULL_NODE;
}
DBAttribute* NodeGetFirstAttribute(DBNode* node) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetFirstAttribute() : NULL_ATTRIBUTE;
}
const char* NodeGetAttributeValue(DBNode* node, const char* name) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->GetAttributeValue(name) : kEmpty;
}
DBNode* NodeFindChild(DBNode* node, const char* tag, const char* id) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->FindChild(tag, id) : NULL_NODE;
}
DBAttribute* NodeFindAttribute(DBNode* node, const char* name) {
    return cDatabase.Get() && IsNodeHandle(node) ? node->FindAttribute(name) : NULL_ATTRIBUTE;
}
void NodePrint(DBNode* node, FILE* stream, std::int32_t indent) {
    if (cDatabase.Get() && IsNodeHandle(node) && stream != nullptr)
        node->Print(stream, indent);
}
const char* AttributeGetName(DBAttribute* attribute) {
    return cDatabase.Get() && IsAttributeHandle(attribute) ? attribute->GetName() : kEmpty;
}
const char* AttributeGetValue(DBAttribute* attribute) {
    return cDatabase.Get() && IsAttributeHandle(attribute) ? attribute->GetValue() : kEmpty;
}
DBAttribute* AttributeGetNext(DBAttribute* attribute) {
    return cDatabase.Get() && IsAttributeHandle(attribute) ? attribute->GetNext() : NULL_ATTRIBUTE;
}

} // namespace

// The first call builds object and table; later calls add a user and get the same pointer. After
// two creates, the first destroy takes the count from 2 to 1 and frees nothing, and the second
// reaches 0 and frees both.
extern "C" TARGETDB_EXPORT TargetDBCApi* CreateParserC(void) {
    std::lock_guard<std::mutex> hold(tableLock);
    // tableLock makes this test and the Acquire one step: a last destroy on another thread cannot
    // come between them and free the table about to be returned.
    if (cDatabase.Get() != nullptr) {
        cDatabase.Acquire();
        return cTable;
    }
    // The database's own lock is taken inside tableLock, here and in DestroyParserC. Code that
    // needs both must keep that order, or two threads can deadlock.
    cDatabase.Acquire();
    cTable = static_cast<TargetDBCApi*>(std::calloc(1, sizeof(TargetDBCApi)));
    // Gives back the user just counted, so the next create starts afresh instead of finding an
    // object that has no table.
    if (cTable == nullptr) {
        cDatabase.Release();
        return nullptr;
    }
    cTable->ParseFile = ParseFile;
    cTable->Reset = Reset;
    cTable->GetFileName = GetFileName;
    cTable->SetSchemaLocation = SetSchemaLocation;
    cTable->GetSchemaLocation = GetSchemaLocation;
    cTable->SetVerbose = SetVerbose;
    cTable->GetVerbose = GetVerbose;
    cTable->ResolveFileName = ResolveFileName;
    cTable->SaveFile = SaveFile;
    cTable->GetNullNode = GetNullNode;
    cTable->GetNullAttribute = GetNullAttribute;
    cTable->GetRoot = GetRoot;
    cTable->FindNode = FindNode;
    cTable->FindNodeByPath = FindNodeByPath;
    cTable->AddNode = AddNode;
    cTable->SetAttribute = SetAttribute;
    cTable->NodeGetTag = NodeGetTag;
    cTable->NodeGetPath = NodeGetPath;
    cTable->NodeGetParent = NodeGetParent;
    cTable->NodeGetFirstChild = NodeGetFirstChild;
    cTable->NodeGetNextSibling = NodeGetNextSibling;
    cTable->NodeGetFirstAttribute = NodeGetFirstAttribute;
    cTable->NodeGetAttributeValue = NodeGetAttributeValue;
    cTable->NodeFindChild = NodeFindChild;
    cTable->NodeFindAttribute = NodeFindAttribute;
    cTable->NodePrint = NodePrint;
    cTable->AttributeGetName = AttributeGetName;
    cTable->AttributeGetValue = AttributeGetValue;
    cTable->AttributeGetNext = AttributeGetNext;
    // The slot is not const, hence the cast, but the table behind it is one shared static:
    // DestroyParserC does not free it with cTable.
    cTable->reserved[0] = const_cast<TargetDBCObjectApi*>(IndependentObjectTable());
    return cTable;
}

namespace targetdb {

// Lets the object table's entries reach this database when they get a null handle. It counts no
// user, so the pointer is good only while a table is held.
CTargetDB* FunctionTableObject() {
    return cDatabase.Get();
}

} // namespace targetdb

extern "C" TARGETDB_EXPORT void DestroyParserC(void) {
    std::lock_guard<std::mutex> hold(tableLock);
    // Release is true only for the destroy that ends the last use. A surplus destroy finds the
    // count at 0, gets false and leaves cTable alone.
    if (cDatabase.Release()) {
        std::free(cTable);
        cTable = nullptr;
    }
}
