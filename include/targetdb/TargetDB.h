// The database object: loads a target database spread over several XML
// files into a tree, searches and edits it, and saves it back.
//
// Obtain the process-wide object with CreateParserCPP and give it back with
// DestroyParserCPP; calls are counted, and the last DestroyParserCPP destroys
// the object. One thread at a time may use the object. A parse with
// `changeDirectory` changes the current directory for the whole process
// while it runs, so it must not run beside loads that use relative names.
// Independent objects (targetdb/TargetDBExtension.h) may be used at the same
// time from different threads, one thread per object. A host using
// Xerces-C++ itself must not initialise or terminate it beside the library's
// first or last object.
#ifndef TARGETDB_TARGETDB_H
#define TARGETDB_TARGETDB_H

#include <cstdint>

#include "targetdb/DBNode.h"
#include "targetdb/Export.h"

// The most characters the object holds in a file name, a path or a text
// setting (its fields hold this many and a terminator): a longer name
// resolves to no file, and a longer setting is refused as described below.
#define TARGETDB_TEXT_LIMIT 259

class TargetDB {
public:
    virtual ~TargetDB() {}
    // Parses `fileName` (resolved with ResolveFileName) into the tree, adding to
    // what is there. With `changeDirectory`, the file's directory is the current
    // directory while it is parsed. Returns 0 on success, the parser's error
    // count when it reported errors, -1 when an exception ended the parse or an
    // included file failed, -2 when the name resolved to no file.
    virtual std::int32_t ParseFile(const char* fileName, bool changeDirectory) = 0;
    // Releases the tree and restores every setting to its default.
    virtual void Reset() = 0;
    // The shared null node and null attribute.
    virtual DBNode* GetNullNode() = 0;
    virtual DBAttribute* GetNullAttribute() = 0;
    // The full name of the file of the last parse whose name resolved.
    virtual const char* GetFileName() = 0;
    // XML schema (no namespace) used to validate the next parses; "" for none.
    // A null or over-long (260 or more bytes) text keeps the previous value.
    virtual void SetSchemaLocation(const char* location) = 0;
    virtual const char* GetSchemaLocation() = 0;
    // Progress lines during the next parses, on standard output unless the
    // output setting (targetdb/TargetDBOutput.h) sends them elsewhere.
    virtual void SetVerbose(bool verbose) = 0;
    virtual bool GetVerbose() = 0;
    // The absolute path of an existing database file: a missing file name means
    // "Default.xml"; a bare name missing here is looked for under $FTS_DIR
    // followed by "targetDB/". Null when there is no such file. The text is
    // overwritten by the next call.
    virtual const char* ResolveFileName(const char* name) = 0;
    // The root node, tagged "DB_ROOT".
    virtual DBNode* GetRoot() = 0;
    // The first node after `start` in document order whose tag and "id" match
    // (a null or empty text matches any); the null node when there is none.
    virtual DBNode* FindNode(DBNode* start, const char* tag, const char* id) = 0;
    // The first node whose last path step matches `path`'s last "tag:id" step
    // and whose path contains `path`; the null node when there is none.
    virtual DBNode* FindNodeByPath(const char* path) = 0;
    // The child of `parent` with this tag and "id", created (and marked
    // modified) when there is none. The null node for a null argument.
    virtual DBNode* AddNode(DBNode* parent, const char* tag, const char* id) = 0;
    // Sets (or creates) the attribute `name` of `node` to `value` and marks both
    // modified. The null attribute for a null argument.
    virtual DBAttribute* SetAttribute(DBNode* node, const char* name, const char* value) = 0;
    // Writes the document element and its subtree to `fileName`, each level
    // indented by `indent` blanks; `compact` keeps attributes on the element's
    // line; `keepIncludes` keeps include elements and writes only edited
    // included content. A tree read from an XML 1.1 file is written as XML
    // 1.1. Returns 0, or -1 when the file could not be written completely, or
    // when the text would not load back (a name that is not an XML name, a
    // prefix the text does not declare, a value that is not UTF-8 or holds a
    // character the XML version cannot hold, or not exactly one document
    // element; errno is then EINVAL and nothing is written). After -1 any
    // previous file of that name is unchanged.
    virtual std::int32_t SaveFile(const char* fileName, std::uint32_t indent, bool compact,
                                  bool keepIncludes) = 0;
    // Whether "include" and "instance" elements load the file named by "href".
    virtual void SetExpandIncludes(bool expand) = 0;
    virtual bool GetExpandIncludes() = 0;
    // Tags accepted for a document's first element, each followed by "/"
    // (e.g. "board/cpu/"); "" accepts any. A text of 260 or more bytes clears it.
    virtual void SetRootFilter(const char* filter) = 0;
    virtual const char* GetRootFilter() = 0;
};

extern "C" {
// The shared database object; the first call creates it.
TARGETDB_EXPORT TargetDB* CreateParserCPP(void);
// Gives back one CreateParserCPP; the last one destroys the object.
TARGETDB_EXPORT void DestroyParserCPP(void);
}

#endif
