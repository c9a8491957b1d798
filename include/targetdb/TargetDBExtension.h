// The extension interface of the database object, the first of those that
// extend TargetDB (TargetDBProvenance derives from it, TargetDBSettings from
// that): the object's life and status, limits on include and instance
// elements for one parse, independent database objects, and removal of
// nodes and attributes.
//
// The object returned by CreateParserCPP also implements this interface: its
// three operations follow the twenty of TargetDB (Close, SetIncluded and
// GetStatus), then the limit operations, then CreateDatabase, then the
// removals. Reach them with
//   static_cast<TargetDBExtension*>(CreateParserCPP())
//
// TargetDBLimits is the interface's former name, and targetdb/TargetDBLimits.h
// its former header; both still work.
//
// Independent objects. CreateDatabase makes a database object of its own:
// its own tree, settings, parser and status, with the same operations, shared
// with no other caller and not counted. The caller owns it and releases it
// with `delete` (through the virtual destructor), which also releases its
// tree; nodes, attributes and texts it handed out are invalid from then on.
// It stays usable after the object it was made from is destroyed. Never
// delete the object of CreateParserCPP: give it back with DestroyParserCPP.
//
// Threads. Independent objects may be used at the same time from different
// threads, one thread per object (each object by one thread at a time): they
// never change the process's current directory, and a parse with
// `changeDirectory` resolves the names in the file from the file's directory
// without entering it. The shared objects of CreateParserCPP and
// CreateParserC change the current directory for the whole process during a
// parse with `changeDirectory`, so such a parse must not run beside loads
// that use relative names. The library initialises Xerces-C++ with its first
// object and terminates it with its last: a host using Xerces-C++ itself
// must not initialise or terminate it beside the library's first or last
// object. fork() waits while another thread makes, runs or deletes a parser
// in the library (Xerces-C++ holds locks of its own there), so that the
// child finds every lock free and can make objects and load; objects it
// inherits are the parent's at the moment of the fork.
#ifndef TARGETDB_TARGETDBEXTENSION_H
#define TARGETDB_TARGETDBEXTENSION_H

#include <cstdint>

#include "targetdb/TargetDB.h"

class TargetDBExtension : public TargetDB {
public:
    // Releases the tree, the parser and the handler; the next ParseFile or
    // Reset makes new ones with default settings.
    virtual void Close() = 0;
    // Marks the nodes of the next parse as coming from an included file.
    virtual void SetIncluded(bool included) = 0;
    // The status of the last parse, as ParseFile returned it.
    virtual std::int32_t GetStatus() = 0;
    // How deep include elements may nest (default 64) and how many files one
    // outer parse may include in all (default 100000). An include beyond a
    // limit is not loaded: a line naming the file and the limit is printed,
    // the parse goes on and returns -1. Zero keeps the current value.
    virtual void SetIncludeLimits(std::uint32_t maxDepth, std::uint32_t maxFiles) = 0;
    virtual std::uint32_t GetMaxIncludeDepth() = 0;
    virtual std::uint32_t GetMaxIncludedFiles() = 0;
    // A new independent database object with default settings and an empty
    // "DB_ROOT" tree, owned by the caller (see above). Allocation failure
    // throws std::bad_alloc.
    virtual TargetDBExtension* CreateDatabase() = 0;

    // Removes `node` with its whole subtree from this object's tree and
    // releases them: the nodes, their attributes and every text they handed
    // out are invalid afterwards. An include node goes with the nodes it
    // grafted, and a grafted node with its include node and the rest of what
    // it grafted (targetdb/TargetDBStructure.h). Returns 0, or -1 with
    // nothing changed when `node` is null, the null node, the root, or no
    // node of this object's tree.
    //
    // A save that keeps include elements writes, of the content of included
    // files, only what was edited; it cannot leave out what an included file
    // holds. After a node of included content was removed such a save
    // returns -1 (errno EINVAL) and writes nothing, until the tree is
    // released; a fully expanded save writes the tree as it is.
    virtual std::int32_t RemoveNode(DBNode* node) = 0;
    // Removes the first attribute called `name` from `node`, a node of this
    // object's tree, and releases it. Returns 0, or -1 with nothing changed
    // when an argument is null, `node` is the null node or no node of this
    // tree, or it has no such attribute. As for nodes, a save that keeps
    // include elements refuses the removal from included content.
    virtual std::int32_t RemoveAttribute(DBNode* node, const char* name) = 0;
};

// The former name, for callers written against it.
using TargetDBLimits = TargetDBExtension;

#endif
