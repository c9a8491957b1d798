// Settings that guard a load against files the caller does not trust, and
// where bare file names are looked for when they are not found.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBProvenance. Reach them with
//   static_cast<TargetDBSettings*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names. Reset and Close restore both settings to their
// defaults.
#ifndef TARGETDB_TARGETDBSETTINGS_H
#define TARGETDB_TARGETDBSETTINGS_H

#include <cstdint>

#include "targetdb/TargetDBProvenance.h"

class TargetDBSettings : public TargetDBProvenance {
public:
    // Whether the next parses read external DTD subsets and external
    // entities (general and parameter) from local files, in database files
    // and in the schema files they name. Off by default: a reference to an
    // external subset or entity is then skipped, its text taken as empty,
    // and a warning record (TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY) names it.
    // Turn it on only for files the caller trusts: an external entity can
    // read any file the process may read into the tree.
    virtual void SetAllowExternalEntities(bool allow) = 0;
    virtual bool GetAllowExternalEntities() = 0;
    // How deep the tree being built may nest, counted from the document
    // element of the top file through included files (default 10000). An
    // element past it ends the parse with status -1 and a record
    // (TARGETDB_DIAGNOSTIC_DEPTH_LIMIT) naming its file, line and column.
    // Zero keeps the current value.
    virtual void SetMaxDepth(std::uint32_t maxDepth) = 0;
    virtual std::uint32_t GetMaxDepth() = 0;

    // The folder in which a bare file name (one without a directory) is
    // looked for when it is not where it is looked for first: the current
    // directory for ResolveFileName, the including file's folder for the
    // href of an include or instance element. It is the value of $FTS_DIR,
    // read at each call, followed by "targetDB/" (a value without a final
    // "/" is a prefix of the folder's name); null when FTS_DIR is not set.
    // A name in it longer than TARGETDB_TEXT_LIMIT characters is not looked
    // for. The text belongs to the object and is overwritten by the next
    // call.
    virtual const char* GetFallbackDirectory() = 0;
};

#endif
