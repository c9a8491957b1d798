// The function-table family: a table of plain functions over a database
// object of its own. Every entry checks that the object exists and that a
// handle has the right type code, and returns a fixed failure value if not.

#include <cstdint>
#include <cstdlib>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "targetdb/TargetDBCApi.h"

namespace {

CTargetDB* cObject = nullptr;
TargetDBCApi* cTable = nullptr;
std::uint32_t cRefCount = 0;

const char kEmpty[] = "";

std::uint32_t TypeCodeOf(const void* handle) {
    const char* base = static_cast<const char*>(handle);
    auto* type = reinterpret_cast<const CDBType*>(base + TypeOffsetOfHandle());
    return const_cast<CDBType*>(type)->GetType();
}

bool IsNodeHandle(DBNode* node) {
    return node != nullptr && TypeCodeOf(node) == DBTYPE_NODE;
}

bool IsAttributeHandle(DBAttribute* attribute) {
    return attribute != nullptr && TypeCodeOf(attribute) == DBTYPE_ATTRIBUTE;
}

const char* Text(const char* s) {
    return s != nullptr ? s : kEmpty;
}

std::int32_t ParseFile(const char* fileName, std::int32_t changeDirectory) {
    return cObject ? cObject->ParseFile(fileName, changeDirectory != 0) : -1;
}
void Reset() {
    if (cObject)
        cObject->Reset();
}
const char* GetFileName() {
    return cObject ? Text(cObject->GetFileName()) : kEmpty;
}
void SetSchemaLocation(const char* location) {
    if (cObject)
        cObject->SetSchemaLocation(location);
}
const char* GetSchemaLocation() {
    return cObject ? Text(cObject->GetSchemaLocation()) : kEmpty;
}
void SetVerbose(std::int32_t verbose) {
    if (cObject)
        cObject->SetVerbose(verbose != 0);
}
std::int32_t GetVerbose() {
    return cObject && cObject->GetVerbose() ? 1 : 0;
}
const char* ResolveFileName(const char* name) {
    return cObject ? Text(cObject->ResolveFileName(name)) : kEmpty;
}
std::int32_t SaveFile(const char* fileName, std::uint32_t indent, std::int32_t compact,
                      std::int32_t keepIncludes) {
    return cObject ? cObject->SaveFile(fileName, indent, compact != 0, keepIncludes != 0) : -1;
}
DBNode* GetNullNode() {
    return NULL_NODE;
}
DBAttribute* GetNullAttribute() {
    return NULL_ATTRIBUTE;
}
DBNode* GetRoot() {
    return cObject ? cObject->GetRoot() : NULL_NODE;
}
DBNode* FindNode(DBNode* start, const char* tag, const char* id) {
    return cObject && IsNodeHandle(start) ? cObject->FindNode(start, tag, id) : NULL_NODE;
}
DBNode* FindNodeByPath(const char* path) {
    return cObject ? cObject->FindNodeByPath(path) : NULL_NODE;
}
DBNode* AddNode(DBNode* parent, const char* tag, const char* id) {
    return cObject && IsNodeHandle(parent) ? cObject->AddNode(parent, tag, id) : NULL_NODE;
}
DBAttribute* SetAttribute(DBNode* node, const char* name, const char* value) {
    return cObject && IsNodeHandle(node) ? cObject->SetAttribute(node, name, value)
                                         : NULL_ATTRIBUTE;
}
const char* NodeGetTag(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetTag() : kEmpty;
}
const char* NodeGetPath(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetPath() : kEmpty;
}
DBNode* NodeGetParent(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetParent() : NULL_NODE;
}
DBNode* NodeGetFirstChild(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetFirstChild() : NULL_NODE;
}
DBNode* NodeGetNextSibling(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetNextSibling() : NULL_NODE;
}
DBAttribute* NodeGetFirstAttribute(DBNode* node) {
    return cObject && IsNodeHandle(node) ? node->GetFirstAttribute() : NULL_ATTRIBUTE;
}
const char* NodeGetAttributeValue(DBNode* node, const char* name) {
    return cObject && IsNodeHandle(node) ? node->GetAttributeValue(name) : kEmpty;
}
DBNode* NodeFindChild(DBNode* node, const char* tag, const char* id) {
    return cObject && IsNodeHandle(node) ? node->FindChild(tag, id) : NULL_NODE;
}
DBAttribute* NodeFindAttribute(DBNode* node, const char* name) {
    return cObject && IsNodeHandle(node) ? node->FindAttribute(name) : NULL_ATTRIBUTE;
}
void NodePrint(DBNode* node, FILE* stream, std::int32_t indent) {
    if (cObject && IsNodeHandle(node) && stream != nullptr)
        node->Print(stream, indent);
}
const char* AttributeGetName(DBAttribute* attribute) {
    return cObject && IsAttributeHandle(attribute) ? attribute->GetName() : kEmpty;
}
const char* AttributeGetValue(DBAttribute* attribute) {
    return cObject && IsAttributeHandle(attribute) ? attribute->GetValue() : kEmpty;
}
DBAttribute* AttributeGetNext(DBAttribute* attribute) {
    return cObject && IsAttributeHandle(attribute) ? attribute->GetNext() : NULL_ATTRIBUTE;
}

} // namespace

extern "C" TARGETDB_EXPORT TargetDBCApi* CreateParserC(void) {
    if (cObject != nullptr) {
        ++cRefCount;
        return cTable;
    }
    cObject = new CTargetDB();
    cTable = static_cast<TargetDBCApi*>(std::calloc(1, sizeof(TargetDBCApi)));
    if (cTable == nullptr) {
        delete cObject;
        cObject = nullptr;
        return nullptr;
    }
    ++cRefCount;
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
    return cTable;
}

extern "C" TARGETDB_EXPORT void DestroyParserC(void) {
    if (cRefCount == 0)
        return;
    if (--cRefCount == 0) {
        delete cObject;
        cObject = nullptr;
        std::free(cTable);
        cTable = nullptr;
    }
}
