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

#include <stdint.h>
#include <stdio.h>

#include "targetdb/Export.h"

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
    /* 5, 6: progress lines on standard output; GetVerbose returns 0 or 1. */
    void (*SetVerbose)(int32_t verbose);
    int32_t (*GetVerbose)(void);
    /* 7: absolute path of an existing database file, or "" when there is none. */
    const char* (*ResolveFileName)(const char* name);
    /* 8: write the document element to a file; 0, or -1 on failure. */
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
    /* Reserved; never written or read by the library. */
    void* reserved[4];
} TargetDBCApi;

/* The function table; the first call creates it and its database object. */
TARGETDB_EXPORT TargetDBCApi* CreateParserC(void);
/* Gives back one CreateParserC; the last one frees the table and its object. */
TARGETDB_EXPORT void DestroyParserC(void);

#ifdef __cplusplus
}
#endif

#endif
