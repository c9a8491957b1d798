// Independent database objects for plain-function callers. Each handle is a
// database object of its own that the caller creates and releases; the
// entries check the handle against the set of live objects, so a null,
// released or foreign handle gives the entry's failure value instead of
// reaching freed memory.

#include "api/IndependentObjects.h"
#include "api/OrEmpty.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"
#include "model/Dump.h"
#include "platform/ForkLocks.h"

using targetdb::DBTYPE_ATTRIBUTE;
using targetdb::DBTYPE_NODE;
using targetdb::FunctionTableObject;
using targetdb::HandleHasType;
using targetdb::OrEmpty;
namespace platform = targetdb::platform;

namespace {

// Failure text of the string entries; being static, it does not depend on the life of an object.
const char kEmpty[] = "";

// The live objects, made and released on any thread: the set is read and
// changed under its lock. Never destroyed: objects a caller did not release
// are left alone when the library is unloaded, since releasing them would
// need the node storage that is torn down with it.
struct LiveObjects {
    // Held shared by the lookup in ObjectOf and exclusively by the insert in Create and the erase
    // in Release, so lookups on different threads do not block one another.
    std::shared_mutex lock;
    // Plain pointers that own nothing: Create and Release do the new and the delete, and taking a
    // pointer out of the set frees no object.
    std::unordered_set<CTargetDB*> objects;
};

// Made on first use, which is never under another lock of the library: its
// lock is registered to be held across fork() then (see platform::LockRank).
LiveObjects& Live() {
    // The initializer of a static local runs once even when several threads arrive together, so
    // one set is made and its lock is registered before anyone can take it.
    static auto* live = [] {
        auto* made = new LiveObjects();
        platform::HoldAcrossFork(made->lock, platform::LockRank::LiveObjects);
        return made;
    }();
    return *live;
}

// Gives the object behind a handle, or null if it is not in the live set. The handle is compared
// by address only and nothing is read through it before it is found. Entries call this first and
// treat null as failure.
CTargetDB* ObjectOf(TargetDBObject* handle) {
    auto* object = reinterpret_cast<CTargetDB*>(handle);
    // A null handle is answered without taking the lock, and without creating the set if this is
    // the first call.
    if (handle == nullptr)
        return nullptr;
    LiveObjects& live = Live();
    std::shared_lock<std::shared_mutex> hold(live.lock);
    // The lock ends with this return, so it covers the lookup and not the later use of the object.
    // A caller must not release a handle while another thread is still inside an entry with it.
    return live.objects.count(object) != 0 ? object : nullptr;
}

// Looks at the type code alone. No database object is passed in, so whether the node belongs to
// the handle given beside it is not tested here.
bool IsNode(DBNode* node) {
    return HandleHasType(node, DBTYPE_NODE);
}

bool IsAttribute(DBAttribute* attribute) {
    return HandleHasType(attribute, DBTYPE_ATTRIBUTE);
}

// Makes an object and enters it in the live set before its handle is given out, since ObjectOf
// would refuse a handle that is not in the set. Running out of memory gives null instead of
// letting an exception cross into a plain-function caller.
TargetDBObject* Create() {
    // Declared outside the try block so that the handler can still see what was allocated.
    CTargetDB* object = nullptr;
    try {
        object = new CTargetDB();
        LiveObjects& live = Live();
        std::unique_lock<std::shared_mutex> hold(live.lock);
        live.objects.insert(object);
    } catch (const std::bad_alloc&) {
        // Two cases meet here. If the object itself could not be made, the pointer is still null
        // and delete does nothing; if making the set or inserting into it failed, the object
        // exists but nobody knows it, and it would leak without this.
        delete object;
        return nullptr;
    }
    // The handle is simply the object's address under an opaque type; ObjectOf and Release cast it
    // back.
    return reinterpret_cast<TargetDBObject*>(object);
}

void Release(TargetDBObject* handle) {
    auto* object = reinterpret_cast<CTargetDB*>(handle);
    LiveObjects& live = Live();
    {
        std::unique_lock<std::shared_mutex> hold(live.lock);
        // The erase decides who deletes. If two threads release one handle, the first gets 1 and
        // goes on, the second gets 0 and returns, so the object is deleted once. Null is tested
        // first and never looked up.
        if (handle == nullptr || live.objects.erase(object) == 0)
            return;
    }
    // Done after the lock is dropped, so freeing a large tree does not hold up lookups of other
    // handles. The handle has already left the set, so no new entry can obtain this object.
    delete object;
}

// The pattern of most entries: look the handle up, turn int flags into bool by comparing with 0,
// and forward. Here -1 stands for a handle that is not live.
std::int32_t ParseFile(TargetDBObject* handle, const char* fileName, std::int32_t changeDirectory) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->ParseFile(fileName, changeDirectory != 0) : -1;
}
void Reset(TargetDBObject* handle) {
    if (CTargetDB* db = ObjectOf(handle))
        db->Reset();
}
// OrEmpty covers a live object whose name is null, kEmpty a handle that is not live. Either way
// the caller gets a readable string.
const char* GetFileName(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? OrEmpty(db->GetFileName()) : kEmpty;
}
void SetSchemaLocation(TargetDBObject* handle, const char* location) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetSchemaLocation(location);
}
const char* GetSchemaLocation(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? OrEmpty(db->GetSchemaLocation()) : kEmpty;
}
void SetVerbose(TargetDBObject* handle, std::int32_t verbose) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetVerbose(verbose != 0);
}
// The result is exactly 0 or 1. A handle that is not live also gives 0, so this cannot serve as a
// test of the handle.
std::int32_t GetVerbose(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db && db->GetVerbose() ? 1 : 0;
}
void SetExpandIncludes(TargetDBObject* handle, std::int32_t expand) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetExpandIncludes(expand != 0);
}
std::int32_t GetExpandIncludes(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db && db->GetExpandIncludes() ? 1 : 0;
}
void SetRootFilter(TargetDBObject* handle, const char* filter) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetRootFilter(filter);
}
const char* GetRootFilter(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? OrEmpty(db->GetRootFilter()) : kEmpty;
}
const char* ResolveFileName(TargetDBObject* handle, const char* name) {
    CTargetDB* db = ObjectOf(handle);
    return db ? OrEmpty(db->ResolveFileName(name)) : kEmpty;
}
std::int32_t SaveFile(TargetDBObject* handle, const char* fileName, std::uint32_t indent,
                      std::int32_t compact, std::int32_t keepIncludes) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->SaveFile(fileName, indent, compact != 0, keepIncludes != 0) : -1;
}
DBNode* GetRoot(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetRoot() : NULL_NODE;
}
// Both handles must pass: the object must be live and start must carry the node type code.
// Otherwise nothing is searched and the result is NULL_NODE.
DBNode* FindNode(TargetDBObject* handle, DBNode* start, const char* tag, const char* id) {
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(start) ? db->FindNode(start, tag, id) : NULL_NODE;
}
DBNode* FindNodeByPath(TargetDBObject* handle, const char* path) {
    CTargetDB* db = ObjectOf(handle);
    // A null path is refused here, before the database object sees it, and gives the same
    // NULL_NODE as a handle that is not live.
    return db && path != nullptr ? db->FindNodeByPath(path) : NULL_NODE;
}
DBNode* AddNode(TargetDBObject* handle, DBNode* parent, const char* tag, const char* id) {
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(parent) ? db->AddNode(parent, tag, id) : NULL_NODE;
}
// Checks a node but returns an attribute, so the failure value is NULL_ATTRIBUTE.
DBAttribute* SetAttribute(TargetDBObject* handle, DBNode* node, const char* name,
                          const char* value) {
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(node) ? db->SetAttribute(node, name, value) : NULL_ATTRIBUTE;
}
std::int32_t GetStatus(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetStatus() : -1;
}
void SetIncludeLimits(TargetDBObject* handle, std::uint32_t maxDepth, std::uint32_t maxFiles) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetIncludeLimits(maxDepth, maxFiles);
}
// For a handle that is not live this gives 0 rather than an error code, because the unsigned
// result has no room for -1.
std::uint32_t GetMaxIncludeDepth(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetMaxIncludeDepth() : 0;
}
std::uint32_t GetMaxIncludedFiles(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetMaxIncludedFiles() : 0;
}
// The object whose records an entry reads: null stands for the function
// table's own.
CTargetDB* RecordsOf(TargetDBObject* handle) {
    // Only null selects the function table's object. A released handle goes through ObjectOf and
    // gives null, so it is not answered with another database's records. With no function table
    // held, a null handle gives null too, and the entry fails.
    return handle == nullptr ? FunctionTableObject() : ObjectOf(handle);
}
// Uses RecordsOf, so a null handle asks about a node of the function table's database. A count of
// 0 covers a bad object, a bad node and a node without sites.
std::uint32_t GetSiteCount(TargetDBObject* handle, DBNode* node) {
    CTargetDB* db = RecordsOf(handle);
    return db && IsNode(node) ? db->GetSiteCount(node) : 0;
}
// The index and the output pointer go to the object unchecked; -1 from here means that the object
// or the node was refused, and site is left untouched.
std::int32_t GetSite(TargetDBObject* handle, DBNode* node, std::uint32_t index,
                     TargetDBSite* site) {
    CTargetDB* db = RecordsOf(handle);
    return db && IsNode(node) ? db->GetSite(node, index, site) : -1;
}
std::int32_t GetAttributeSite(TargetDBObject* handle, DBNode* node, DBAttribute* attribute) {
    CTargetDB* db = RecordsOf(handle);
    // The attribute gets its own type check besides the node's, because the two handles come
    // separately from the caller and either can be wrong.
    return db && IsNode(node) && IsAttribute(attribute) ? db->GetAttributeSite(node, attribute)
                                                        : -1;
}
std::uint32_t GetDiagnosticCount(TargetDBObject* handle) {
    CTargetDB* db = RecordsOf(handle);
    return db ? db->GetDiagnosticCount() : 0;
}
std::int32_t GetDiagnostic(TargetDBObject* handle, std::uint32_t index,
                           TargetDBDiagnostic* diagnostic) {
    CTargetDB* db = RecordsOf(handle);
    return db ? db->GetDiagnostic(index, diagnostic) : -1;
}
std::uint32_t GetDroppedTextCount(TargetDBObject* handle) {
    CTargetDB* db = RecordsOf(handle);
    return db ? db->GetDroppedTextCount() : 0;
}
// When no object is found the result is -1 and site is not written, so a caller must look at the
// result before reading it.
std::int32_t GetFirstDroppedText(TargetDBObject* handle, TargetDBSite* site) {
    CTargetDB* db = RecordsOf(handle);
    return db ? db->GetFirstDroppedText(site) : -1;
}
std::int32_t NodeGetIncluded(DBNode* node) {
    // There is no object handle here, so the type code is the only guard before the downcast to
    // CDBNode. The flag is read straight from the node, and a bad handle reads as 0.
    return IsNode(node) && static_cast<CDBNode*>(node)->included ? 1 : 0;
}
std::int32_t NodeGetModified(DBNode* node) {
    return IsNode(node) && static_cast<CDBNode*>(node)->modified ? 1 : 0;
}
std::int32_t AttributeGetModified(DBAttribute* attribute) {
    // The attribute type check must come before this cast: a node handle cast to CDBAttribute
    // would read an unrelated field.
    return IsAttribute(attribute) && static_cast<CDBAttribute*>(attribute)->modified ? 1 : 0;
}

std::int32_t RemoveNode(TargetDBObject* handle, DBNode* node) {
    // Goes through ObjectOf, not RecordsOf: a null handle is refused with -1 and does not mean the
    // function table's database.
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(node) ? db->RemoveNode(node) : -1;
}
std::int32_t RemoveAttribute(TargetDBObject* handle, DBNode* node, const char* name) {
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(node) ? db->RemoveAttribute(node, name) : -1;
}
void SetAllowExternalEntities(TargetDBObject* handle, std::int32_t allow) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetAllowExternalEntities(allow != 0);
}
std::int32_t GetAllowExternalEntities(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db && db->GetAllowExternalEntities() ? 1 : 0;
}
void SetMaxDepth(TargetDBObject* handle, std::uint32_t maxDepth) {
    if (CTargetDB* db = ObjectOf(handle))
        db->SetMaxDepth(maxDepth);
}
std::uint32_t GetMaxDepth(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetMaxDepth() : 0;
}
const char* GetFallbackDirectory(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? OrEmpty(db->GetFallbackDirectory()) : kEmpty;
}
// File texts.
std::int32_t SetFileText(TargetDBObject* handle, const char* name, const char* text,
                         std::size_t length) {
    // The text comes with its length, and both go to the object as given; a handle that is not
    // live gives -1 and stores nothing.
    CTargetDB* db = ObjectOf(handle);
    return db ? db->SetFileText(name, text, length) : -1;
}
void ClearFileTexts(TargetDBObject* handle) {
    if (CTargetDB* db = ObjectOf(handle))
        db->ClearFileTexts();
}

// Output.
std::int32_t SetOutput(TargetDBObject* handle, std::int32_t destination,
                       TargetDBLineFunction function, void* context) {
    // Like the record readers, a null handle means the function table's database, so its callers
    // can redirect output too. The context pointer is only passed along, never read here.
    CTargetDB* db = RecordsOf(handle);
    return db ? db->SetOutput(destination, function, context) : -1;
}
std::int32_t GetOutput(TargetDBObject* handle) {
    CTargetDB* db = RecordsOf(handle);
    return db ? db->GetOutput() : -1;
}
std::size_t NodeDump(DBNode* node, std::int32_t indent, char* buffer, std::size_t size) {
    // A bad node is passed on as null instead of ending the call here, which leaves the result for
    // that case to DumpToBuffer.
    CDBNode* n = IsNode(node) ? static_cast<CDBNode*>(node) : nullptr;
    return targetdb::DumpToBuffer(n, indent, buffer, size);
}
std::int32_t NodeDumpTo(DBNode* node, std::int32_t indent, TargetDBTextFunction function,
                        void* context) {
    // Unlike NodeDump, a bad node stops here with -1, and the caller's function is not called.
    return IsNode(node) ? targetdb::DumpToFunction(static_cast<CDBNode*>(node), indent, function,
                                                   context)
                        : -1;
}

// Exact addresses.
const char* GetAddress(TargetDBObject* handle, DBNode* node) {
    CTargetDB* db = ObjectOf(handle);
    // The node needs no check here, because CTargetDB::GetAddress makes its own and gives an empty
    // text for a bad one.
    return db ? db->GetAddress(node) : kEmpty;
}
std::int32_t ResolveAddress(TargetDBObject* handle, const char* address, DBNode** nodes,
                            std::uint32_t capacity, std::int32_t anyId) {
    CTargetDB* db = ObjectOf(handle);
    // The result is the number of matches, which can exceed capacity: with 5 matches and room for
    // 2, two nodes are written and 5 is returned. -1 means a bad handle or an address that does
    // not parse.
    return db ? db->ResolveAddress(address, nodes, capacity, anyId != 0) : -1;
}
const char* GetAddressError(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetAddressError() : kEmpty;
}
// Comparison.
std::int32_t Compare(TargetDBObject* handle, TargetDBObject* otherHandle, std::uint32_t flags,
                     const char* const* ignored, std::uint32_t ignoredCount) {
    // The two lookups each take and drop the set's lock in turn. Comparing an object with itself
    // therefore does not lock the same mutex twice on one thread, which std::shared_mutex does not
    // allow.
    CTargetDB* db = ObjectOf(handle);
    // A bad other handle is refused by the object, which drops its list.
    return db ? db->Compare(ObjectOf(otherHandle), flags, ignored, ignoredCount) : -1;
}
std::uint32_t GetChangeCount(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetChangeCount() : 0;
}
// The index is passed on without a range check, so refusing one that is too large is left to the
// object; -1 from here means a handle that is not live.
std::int32_t GetChange(TargetDBObject* handle, std::uint32_t index, TargetDBChange* change) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetChange(index, change) : -1;
}
std::uint32_t GetCompareDroppedText(TargetDBObject* handle, std::int32_t newSide) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetCompareDroppedText(newSide != 0) : 0;
}

// Writing edits at their source.
std::int32_t WriteEdits(TargetDBObject* handle, std::uint32_t flags) {
    // The flags go to the object as bits, not as a yes or no, so they are not compared with 0 as
    // the int switches are.
    CTargetDB* db = ObjectOf(handle);
    return db ? db->WriteEdits(flags) : -1;
}
std::uint32_t GetEditFileCount(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetEditFileCount() : 0;
}
const char* GetEditFileName(TargetDBObject* handle, std::uint32_t index) {
    CTargetDB* db = ObjectOf(handle);
    // A handle that is not live gives null here, not an empty string as GetFileName does, so the
    // caller must test the pointer before reading it.
    return db ? db->GetEditFileName(index) : nullptr;
}
const char* GetEditFileText(TargetDBObject* handle, std::uint32_t index, size_t* length) {
    CTargetDB* db = ObjectOf(handle);
    // On failure here length is not written; only a non-null result gives it a meaning.
    return db ? db->GetEditFileText(index, length) : nullptr;
}
std::uint32_t GetEditOtherNodeCount(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetEditOtherNodeCount() : 0;
}
const char* GetEditOtherNode(TargetDBObject* handle, std::uint32_t index) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetEditOtherNode(index) : nullptr;
}
const char* GetEditDiff(TargetDBObject* handle, std::uint32_t index, size_t* length) {
    CTargetDB* db = ObjectOf(handle);
    return db ? db->GetEditDiff(index, length) : nullptr;
}
const char* GetEditRefusal(TargetDBObject* handle) {
    CTargetDB* db = ObjectOf(handle);
    // In contrast to the other edit texts, this one is never null: both a bad handle and a null
    // refusal come out as an empty string.
    return db ? OrEmpty(db->GetEditRefusal()) : kEmpty;
}

// Include and instance elements.
DBNode* AddInclude(TargetDBObject* handle, DBNode* parent, const char* tag, const char* href,
                   const char* id) {
    CTargetDB* db = ObjectOf(handle);
    // Only the object and the parent are checked here; tag, href and id reach the object as given.
    return db && IsNode(parent) ? db->AddInclude(parent, tag, href, id) : NULL_NODE;
}
DBNode* GetIncludeNode(TargetDBObject* handle, DBNode* node) {
    CTargetDB* db = ObjectOf(handle);
    return db && IsNode(node) ? db->GetIncludeNode(node) : NULL_NODE;
}
DBNode* GetLastGrafted(TargetDBObject* handle, DBNode* includeNode) {
    CTargetDB* db = ObjectOf(handle);
    // A failed check gives NULL_NODE, the sentinel that the function table's GetNullNode hands
    // out, so callers can test both tables' results alike.
    return db && IsNode(includeNode) ? db->GetLastGrafted(includeNode) : NULL_NODE;
}

} // namespace

namespace targetdb {

// Built once, on the first call, and the same pointer is returned each time. CreateParserC places
// it in the function table's first reserved slot.
const TargetDBCObjectApi* IndependentObjectTable() {
    static const TargetDBCObjectApi table = [] {
        // Value-initialized, so an entry that is added to the struct but not assigned below is
        // null instead of garbage.
        TargetDBCObjectApi t{};
        // Taken from the struct itself, so it follows along when entries are added.
        t.size = sizeof t;
        t.Create = Create;
        t.Release = Release;
        t.ParseFile = ParseFile;
        t.Reset = Reset;
        t.GetFileName = GetFileName;
        t.SetSchemaLocation = SetSchemaLocation;
        t.GetSchemaLocation = GetSchemaLocation;
        t.SetVerbose = SetVerbose;
        t.GetVerbose = GetVerbose;
        t.SetExpandIncludes = SetExpandIncludes;
        t.GetExpandIncludes = GetExpandIncludes;
        t.SetRootFilter = SetRootFilter;
        t.GetRootFilter = GetRootFilter;
        t.ResolveFileName = ResolveFileName;
        t.SaveFile = SaveFile;
        t.GetRoot = GetRoot;
        t.FindNode = FindNode;
        t.FindNodeByPath = FindNodeByPath;
        t.AddNode = AddNode;
        t.SetAttribute = SetAttribute;
        t.GetStatus = GetStatus;
        t.SetIncludeLimits = SetIncludeLimits;
        t.GetMaxIncludeDepth = GetMaxIncludeDepth;
        t.GetMaxIncludedFiles = GetMaxIncludedFiles;
        t.NodeGetIncluded = NodeGetIncluded;
        t.NodeGetModified = NodeGetModified;
        t.AttributeGetModified = AttributeGetModified;
        t.RemoveNode = RemoveNode;
        t.RemoveAttribute = RemoveAttribute;
        t.GetSiteCount = GetSiteCount;
        t.GetSite = GetSite;
        t.GetAttributeSite = GetAttributeSite;
        t.GetDiagnosticCount = GetDiagnosticCount;
        t.GetDiagnostic = GetDiagnostic;
        t.GetDroppedTextCount = GetDroppedTextCount;
        t.GetFirstDroppedText = GetFirstDroppedText;
        t.SetAllowExternalEntities = SetAllowExternalEntities;
        t.GetAllowExternalEntities = GetAllowExternalEntities;
        t.SetMaxDepth = SetMaxDepth;
        t.GetMaxDepth = GetMaxDepth;
        t.GetFallbackDirectory = GetFallbackDirectory;
        // Output
        t.SetOutput = SetOutput;
        t.GetOutput = GetOutput;
        t.NodeDump = NodeDump;
        t.NodeDumpTo = NodeDumpTo;
        // Exact addresses.
        t.GetAddress = GetAddress;
        t.ResolveAddress = ResolveAddress;
        t.GetAddressError = GetAddressError;
        // Include and instance elements.
        t.AddInclude = AddInclude;
        t.GetIncludeNode = GetIncludeNode;
        t.GetLastGrafted = GetLastGrafted;
        // File texts.
        t.SetFileText = SetFileText;
        t.ClearFileTexts = ClearFileTexts;
        // Writing edits at their source.
        t.WriteEdits = WriteEdits;
        t.GetEditFileCount = GetEditFileCount;
        t.GetEditFileName = GetEditFileName;
        t.GetEditFileText = GetEditFileText;
        t.GetEditOtherNodeCount = GetEditOtherNodeCount;
        t.GetEditOtherNode = GetEditOtherNode;
        t.GetEditRefusal = GetEditRefusal;
        // Comparison.
        t.Compare = Compare;
        t.GetChangeCount = GetChangeCount;
        t.GetChange = GetChange;
        t.GetCompareDroppedText = GetCompareDroppedText;
        // Writing edits at their source: the dry run's diff.
        t.GetEditDiff = GetEditDiff;
        return t;
    }();
    return &table;
}

} // namespace targetdb
