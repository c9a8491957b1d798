/* Plain-function access to a target database.
 *
 * CreateParserC returns a table of function pointers that forward to a
 * database object of their own, independent of the one CreateParserCPP hands
 * out. Calls are counted; the last DestroyParserC frees the table and the
 * object. Node and attribute handles are opaque and borrowed.
 *
 * Entries that are given a handle check that it is a node (or an attribute)
 * and otherwise return their failure value: -1 for a status, "" for a text,
 * the null node or the null attribute for a handle. Integer flags are true
 * when non-zero. */
#ifndef TARGETDB_TARGETDBCAPI_H
#define TARGETDB_TARGETDBCAPI_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "targetdb/Export.h"
#include "targetdb/TargetDBChanges.h"
#include "targetdb/TargetDBLines.h"
#include "targetdb/TargetDBRecords.h"

#ifdef __cplusplus
#include "targetdb/DBNode.h"
typedef DBNode TargetDBNode;
typedef DBAttribute TargetDBAttribute;
extern "C" {
#else
typedef struct TargetDBNode TargetDBNode;
typedef struct TargetDBAttribute TargetDBAttribute;
#endif

typedef struct TargetDBCApi {
    /* 0: parse a file into the tree; 0, error count, -1 or -2 as TargetDB::ParseFile. */
    int32_t (*ParseFile)(const char* fileName, int32_t changeDirectory);
    /* 1: release the tree and restore the default settings. */
    void (*Reset)(void);
    /* 2: full name of the last parsed file. */
    const char* (*GetFileName)(void);
    /* 3, 4: XML schema for the next parses. */
    void (*SetSchemaLocation)(const char* location);
    const char* (*GetSchemaLocation)(void);
    /* 5, 6: progress lines, printed where the output setting says (standard
     * output by default; see SetOutput below); GetVerbose returns 0 or 1. */
    void (*SetVerbose)(int32_t verbose);
    int32_t (*GetVerbose)(void);
    /* 7: absolute path of an existing database file, or "" when there is none. */
    const char* (*ResolveFileName)(const char* name);
    /* 8: write the document element to a file; 0, or -1 on failure, also
     * when the text would not load back (nothing is written then). */
    int32_t (*SaveFile)(const char* fileName, uint32_t indent, int32_t compact,
                        int32_t keepIncludes);
    /* 9, 10: the shared sentinels, available at any time. */
    TargetDBNode* (*GetNullNode)(void);
    TargetDBAttribute* (*GetNullAttribute)(void);
    /* 11: the root node, tagged "DB_ROOT". */
    TargetDBNode* (*GetRoot)(void);
    /* 12: next node after `start` in document order matching tag and id. */
    TargetDBNode* (*FindNode)(TargetDBNode* start, const char* tag, const char* id);
    /* 13: node found by a slash path such as "board:b1/cpu:c0". */
    TargetDBNode* (*FindNodeByPath)(const char* path);
    /* 14: child with tag and id, created and marked modified when missing. */
    TargetDBNode* (*AddNode)(TargetDBNode* parent, const char* tag, const char* id);
    /* 15: set or create an attribute, marked modified. */
    TargetDBAttribute* (*SetAttribute)(TargetDBNode* node, const char* name, const char* value);
    /* 16 to 25: node queries. */
    const char* (*NodeGetTag)(TargetDBNode* node);
    const char* (*NodeGetPath)(TargetDBNode* node);
    TargetDBNode* (*NodeGetParent)(TargetDBNode* node);
    TargetDBNode* (*NodeGetFirstChild)(TargetDBNode* node);
    TargetDBNode* (*NodeGetNextSibling)(TargetDBNode* node);
    TargetDBAttribute* (*NodeGetFirstAttribute)(TargetDBNode* node);
    const char* (*NodeGetAttributeValue)(TargetDBNode* node, const char* name);
    TargetDBNode* (*NodeFindChild)(TargetDBNode* node, const char* tag, const char* id);
    TargetDBAttribute* (*NodeFindAttribute)(TargetDBNode* node, const char* name);
    void (*NodePrint)(TargetDBNode* node, FILE* stream, int32_t indent);
    /* 26 to 28: attribute queries. */
    const char* (*AttributeGetName)(TargetDBAttribute* attribute);
    const char* (*AttributeGetValue)(TargetDBAttribute* attribute);
    TargetDBAttribute* (*AttributeGetNext)(TargetDBAttribute* attribute);
    /* reserved[0]: the table of independent database objects, a
     * const TargetDBCObjectApi* (read it with TargetDBGetObjectApi). The other
     * three are reserved; never written or read by the library. */
    void* reserved[4];
} TargetDBCApi;

/* Independent database objects.
 *
 * The function table above acts on one shared object. TargetDBCObjectApi
 * makes database objects of their own: each has its own tree, settings,
 * parser and status, is shared with no other caller and is not counted.
 * Create returns an opaque object handle; the caller owns it and gives it
 * back with Release, which also releases the object's tree. Every other entry
 * takes the handle first. A handle that is null or was released gives the
 * entry's failure value (-1 for a status, 0 for a flag or a count, "" for a
 * text, the null node or the null attribute), as does a node handle that is
 * not a node; nothing is called then.
 *
 * This table is static and lives as long as the library is loaded, and
 * objects do not depend on the function table's count: they stay valid after
 * the last DestroyParserC. The node and attribute entries of the function
 * table (16 to 28) work on the nodes of every object, while a table from
 * CreateParserC is held; nodes and attributes are borrowed from the tree
 * that holds them and are invalid once it is released (Reset, Release).
 *
 * Texts. Every text argument is read during the call only and may be freed
 * afterwards. Every returned text belongs to the library, is never null and
 * must not be freed: GetFileName, GetSchemaLocation and GetRootFilter return
 * the object's own setting, valid until that setting next changes (setter,
 * Reset, ParseFile) or the object is released; ResolveFileName returns the
 * object's resolve buffer, overwritten by its next ResolveFileName or
 * ParseFile. "" is a constant that lives as long as the library.
 *
 * Threads. Independent objects may be used at the same time from different
 * threads, one thread per object (each object by one thread at a time): they
 * never change the process's current directory, and a parse with
 * `changeDirectory` resolves the names in the file from the file's directory
 * without entering it. The shared objects of CreateParserCPP and
 * CreateParserC change the current directory for the whole process during a
 * parse with `changeDirectory`, so such a parse must not run beside loads
 * that use relative names. The library initialises Xerces-C++ with its first
 * object and terminates it with its last: a host using Xerces-C++ itself
 * must not initialise or terminate it beside the library's first or last
 * object.
 *
 * Entries are only ever appended: an entry exists when its offset is below
 * `size`. */
typedef struct TargetDBObject TargetDBObject;

/* Flags of the WriteEdits entry (the same in targetdb/TargetDBSourceEdits.h):
 * also write into files the load read more than once; write nothing. The
 * index of the GetEditDiff entry that asks for the diff of every file. */
#ifndef TARGETDB_EDITS_SHARED
#define TARGETDB_EDITS_SHARED 1u
#define TARGETDB_EDITS_DRY_RUN 2u
#define TARGETDB_EDITS_ALL_FILES 0xFFFFFFFFu
#endif

typedef struct TargetDBCObjectApi {
    /* Size in bytes of the table the library built. */
    size_t size;
    /* A new object with default settings and an empty "DB_ROOT" tree; null when
     * it cannot be allocated. */
    TargetDBObject* (*Create)(void);
    /* Destroys the object and its tree; a null or released handle does nothing. */
    void (*Release)(TargetDBObject* object);
    /* The database operations, as the function table's entries of the same name
     * and TargetDB's operations. */
    int32_t (*ParseFile)(TargetDBObject* object, const char* fileName, int32_t changeDirectory);
    void (*Reset)(TargetDBObject* object);
    const char* (*GetFileName)(TargetDBObject* object);
    void (*SetSchemaLocation)(TargetDBObject* object, const char* location);
    const char* (*GetSchemaLocation)(TargetDBObject* object);
    void (*SetVerbose)(TargetDBObject* object, int32_t verbose);
    int32_t (*GetVerbose)(TargetDBObject* object);
    /* Whether include and instance elements load the file named by "href". */
    void (*SetExpandIncludes)(TargetDBObject* object, int32_t expand);
    int32_t (*GetExpandIncludes)(TargetDBObject* object);
    /* Tags accepted for a document's first element, each followed by "/";
     * "" accepts any. A text of 260 or more bytes clears the filter. */
    void (*SetRootFilter)(TargetDBObject* object, const char* filter);
    const char* (*GetRootFilter)(TargetDBObject* object);
    /* Absolute path of an existing database file, or "" when there is none. */
    const char* (*ResolveFileName)(TargetDBObject* object, const char* name);
    int32_t (*SaveFile)(TargetDBObject* object, const char* fileName, uint32_t indent,
                        int32_t compact, int32_t keepIncludes);
    TargetDBNode* (*GetRoot)(TargetDBObject* object);
    TargetDBNode* (*FindNode)(TargetDBObject* object, TargetDBNode* start, const char* tag,
                              const char* id);
    TargetDBNode* (*FindNodeByPath)(TargetDBObject* object, const char* path);
    TargetDBNode* (*AddNode)(TargetDBObject* object, TargetDBNode* parent, const char* tag,
                             const char* id);
    TargetDBAttribute* (*SetAttribute)(TargetDBObject* object, TargetDBNode* node, const char* name,
                                       const char* value);
    /* The status of the last parse, as ParseFile returned it; -1 for a bad handle. */
    int32_t (*GetStatus)(TargetDBObject* object);
    /* Include limits, as TargetDBExtension::SetIncludeLimits: zero keeps a value. */
    void (*SetIncludeLimits)(TargetDBObject* object, uint32_t maxDepth, uint32_t maxFiles);
    uint32_t (*GetMaxIncludeDepth)(TargetDBObject* object);
    uint32_t (*GetMaxIncludedFiles)(TargetDBObject* object);
    /* Node and attribute marks, for the nodes of any tree: 1 for a node loaded
     * from an included file, 1 for a node or attribute that AddNode or
     * SetAttribute changed; 0 otherwise and for a wrong handle. */
    int32_t (*NodeGetIncluded)(TargetDBNode* node);
    int32_t (*NodeGetModified)(TargetDBNode* node);
    int32_t (*AttributeGetModified)(TargetDBAttribute* attribute);
    /* Removal from the object's tree, as TargetDBExtension::RemoveNode and
     * RemoveAttribute: a node with its subtree, or the first attribute called
     * `name`, released at once. 0, or -1 with nothing changed for a wrong
     * handle, the root, a node of another tree or a missing attribute. */
    int32_t (*RemoveNode)(TargetDBObject* object, TargetDBNode* node);
    int32_t (*RemoveAttribute)(TargetDBObject* object, TargetDBNode* node, const char* name);
    /* Where nodes came from and what the last ParseFile reported, as the
     * operations of the same names of TargetDBProvenance; the records and the
     * lifetime of their texts are described in targetdb/TargetDBRecords.h.
     * Here a null `object` stands for the function table's own object (while
     * a table from CreateParserC is held), so that its parses have records
     * too; a released or foreign handle gives the failure value (0 or -1).
     * The node's sites are read from `object`, which must be the object whose
     * tree holds the node. */
    uint32_t (*GetSiteCount)(TargetDBObject* object, TargetDBNode* node);
    int32_t (*GetSite)(TargetDBObject* object, TargetDBNode* node, uint32_t index,
                       TargetDBSite* site);
    int32_t (*GetAttributeSite)(TargetDBObject* object, TargetDBNode* node,
                                TargetDBAttribute* attribute);
    uint32_t (*GetDiagnosticCount)(TargetDBObject* object);
    int32_t (*GetDiagnostic)(TargetDBObject* object, uint32_t index,
                             TargetDBDiagnostic* diagnostic);
    uint32_t (*GetDroppedTextCount)(TargetDBObject* object);
    int32_t (*GetFirstDroppedText)(TargetDBObject* object, TargetDBSite* site);
    /* Settings that guard a load against untrusted files, as the operations
     * of the same names of TargetDBSettings (targetdb/TargetDBSettings.h):
     * whether external DTDs and entities are read (0, the default: never),
     * and the deepest the tree may nest (default 10000; zero keeps it). A
     * bad handle reads as 0. */
    void (*SetAllowExternalEntities)(TargetDBObject* object, int32_t allow);
    int32_t (*GetAllowExternalEntities)(TargetDBObject* object);
    void (*SetMaxDepth)(TargetDBObject* object, uint32_t maxDepth);
    uint32_t (*GetMaxDepth)(TargetDBObject* object);
    /* The folder a bare file name that is not found is looked for in, as
     * TargetDBSettings::GetFallbackDirectory: $FTS_DIR followed by
     * "targetDB/"; "" when FTS_DIR is not set, and for a bad handle. The
     * text is overwritten by the object's next call. */
    const char* (*GetFallbackDirectory)(TargetDBObject* object);
    /* Output: where the object's printed lines go, and the dump into the
     * caller's memory, as the operations of the same names of TargetDBOutput
     * (targetdb/TargetDBOutput.h; the destinations and function types are in
     * targetdb/TargetDBLines.h). For SetOutput and GetOutput a null `object`
     * stands for the function table's own object (while a table from
     * CreateParserC is held). SetOutput returns 0, or -1 with nothing
     * changed for a bad handle, an unknown destination or
     * TARGETDB_OUTPUT_FUNCTION without a function; GetOutput returns the
     * destination, -1 for a bad handle. NodeDump and NodeDumpTo dump a node
     * of any tree as NodePrint writes it to a stream: NodeDump returns the
     * dump's whole length and writes at most `size` - 1 bytes of it and a
     * NUL into `buffer` (0, and "" in a buffer of some size, for a wrong
     * handle); NodeDumpTo returns 0, or -1 calling nothing for a wrong
     * handle or a null function. */
    int32_t (*SetOutput)(TargetDBObject* object, int32_t destination,
                         TargetDBLineFunction function, void* context);
    int32_t (*GetOutput)(TargetDBObject* object);
    size_t (*NodeDump)(TargetDBNode* node, int32_t indent, char* buffer, size_t size);
    int32_t (*NodeDumpTo)(TargetDBNode* node, int32_t indent, TargetDBTextFunction function,
                          void* context);
    /* Exact addresses, as the operations of the same names of
     * TargetDBAddresses (targetdb/TargetDBAddresses.h): the address of any
     * node ("" for a wrong handle), overwritten by the object's next
     * GetAddress; the nodes of the object's tree an address names, the count
     * returned and the first `capacity` written to `nodes`, -1 for a
     * malformed address (and for a bad handle); and why the last
     * ResolveAddress found its address malformed ("" when it did not, and for
     * a bad handle), overwritten by the object's next ResolveAddress. */
    const char* (*GetAddress)(TargetDBObject* object, TargetDBNode* node);
    int32_t (*ResolveAddress)(TargetDBObject* object, const char* address, TargetDBNode** nodes,
                              uint32_t capacity, int32_t anyId);
    const char* (*GetAddressError)(TargetDBObject* object);
    /* Include and instance elements, as the operations of the same names of
     * TargetDBStructure (targetdb/TargetDBStructure.h): an include node added
     * under `parent` with its file loaded and grafted after it; the include
     * node whose run `node` belongs to; the last node of an include node's
     * run. The null node for a bad handle or argument. */
    TargetDBNode* (*AddInclude)(TargetDBObject* object, TargetDBNode* parent, const char* tag,
                                const char* href, const char* id);
    TargetDBNode* (*GetIncludeNode)(TargetDBObject* object, TargetDBNode* node);
    TargetDBNode* (*GetLastGrafted)(TargetDBObject* object, TargetDBNode* includeNode);
    /* File texts: the `length` bytes at `text` read by the next parses in
     * place of the file `name`, as TargetDBFileTexts::SetFileText
     * (targetdb/TargetDBFileTexts.h): 0, or -1 for a bad handle, a null or
     * empty name, or a null text of a length other than 0. ClearFileTexts
     * has parses read files from disk again. */
    int32_t (*SetFileText)(TargetDBObject* object, const char* name, const char* text,
                           size_t length);
    void (*ClearFileTexts)(TargetDBObject* object);
    /* Writing edits at their source, as the operations of the same names of
     * TargetDBSourceEdits (targetdb/TargetDBSourceEdits.h): WriteEdits takes
     * TARGETDB_EDITS_SHARED and TARGETDB_EDITS_DRY_RUN (above) and returns
     * 0, -1 (nothing written, GetEditRefusal says why) or -2 (some files not
     * written); the names, texts and node paths belong to the object until
     * its next WriteEdits, Reset or Close, null past the end. A bad handle
     * gives -1, 0, null or "". */
    int32_t (*WriteEdits)(TargetDBObject* object, uint32_t flags);
    uint32_t (*GetEditFileCount)(TargetDBObject* object);
    const char* (*GetEditFileName)(TargetDBObject* object, uint32_t index);
    const char* (*GetEditFileText)(TargetDBObject* object, uint32_t index, size_t* length);
    uint32_t (*GetEditOtherNodeCount)(TargetDBObject* object);
    const char* (*GetEditOtherNode)(TargetDBObject* object, uint32_t index);
    const char* (*GetEditRefusal)(TargetDBObject* object);
    /* Comparison: as the operations of the same names of TargetDBCompare
     * (targetdb/TargetDBCompare.h), with the records of
     * targetdb/TargetDBChanges.h. `object` is the old side and keeps the
     * changes, `other` the new side (it may be `object`). A bad handle on
     * either side gives -1 (and no list), 0 for a count. */
    int32_t (*Compare)(TargetDBObject* object, TargetDBObject* other, uint32_t flags,
                       const char* const* ignored, uint32_t ignoredCount);
    uint32_t (*GetChangeCount)(TargetDBObject* object);
    int32_t (*GetChange)(TargetDBObject* object, uint32_t index, TargetDBChange* change);
    uint32_t (*GetCompareDroppedText)(TargetDBObject* object, int32_t newSide);
    /* Writing edits at their source, the dry run's diff: as
     * TargetDBSourceEdits::GetEditDiff, for the file at `index` or, with
     * TARGETDB_EDITS_ALL_FILES, every file; null for a bad handle. */
    const char* (*GetEditDiff)(TargetDBObject* object, uint32_t index, size_t* length);
} TargetDBCObjectApi;

/* The table of independent objects of a function table from CreateParserC. */
static inline const TargetDBCObjectApi* TargetDBGetObjectApi(const TargetDBCApi* api) {
    return (const TargetDBCObjectApi*)api->reserved[0];
}

/* The function table; the first call creates it and its database object. */
TARGETDB_EXPORT TargetDBCApi* CreateParserC(void);
/* Gives back one CreateParserC; the last one frees the table and its object. */
TARGETDB_EXPORT void DestroyParserC(void);

#ifdef __cplusplus
}
#endif

#endif
