// Texts held in memory that the next parses read in place of named files:
// to load a database as it would be once files were written, without
// writing them.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBStructure. Reach them with
//   static_cast<TargetDBFileTexts*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names.
#ifndef TARGETDB_TARGETDBFILETEXTS_H
#define TARGETDB_TARGETDBFILETEXTS_H

#include <cstddef>
#include <cstdint>

#include "targetdb/TargetDBStructure.h"

class TargetDBFileTexts : public TargetDBStructure {
public:
    // Makes the next parses of this object read the `length` bytes at
    // `text` (copied) wherever they would read the file `name`: as the top
    // file, an included file, a schema, or a DTD or entity when those are
    // read. `name` is a file name as ParseFile takes one; a relative name is
    // taken from the current directory now. A file is the same file when a
    // parse reaches it by the same absolute name (its folder as the system
    // reports it, links resolved), or, when it exists on disk, by another
    // name of it. The name need not exist on disk: ParseFile,
    // ResolveFileName and the hrefs of include and instance elements find
    // it (its folder must exist). While any text is set, included files are
    // parsed at each include, never reused from an earlier include of the
    // same parse. A second text for one file replaces the first. Returns 0;
    // -1, with nothing changed, for a null or empty name or a null text of
    // a length other than 0. The texts stay set until ClearFileTexts or
    // Close; Reset keeps them.
    virtual std::int32_t SetFileText(const char* name, const char* text, std::size_t length) = 0;
    // Parses read files from disk again.
    virtual void ClearFileTexts() = 0;
};

#endif
