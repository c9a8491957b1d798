// Where each node came from, and what the last parse reported.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBExtension. Reach them with
//   static_cast<TargetDBProvenance*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names.
// The records are described in targetdb/TargetDBRecords.h, with the lifetime
// of every text they hand out.
#ifndef TARGETDB_TARGETDBPROVENANCE_H
#define TARGETDB_TARGETDBPROVENANCE_H

#include <cstdint>

#include "targetdb/TargetDBExtension.h"
#include "targetdb/TargetDBRecords.h"

class TargetDBProvenance : public TargetDBExtension {
public:
    // The number of sites of `node`: the element that created it first, then
    // each element merged into it, in order. A node grafted from an included
    // file has the site in that file first and the include or instance
    // element, whose attributes were laid over it, next; an include node has
    // the include element's site. 0 for the root, for a node made by AddNode
    // (until a parse merges an element into it), and for the null node.
    virtual std::uint32_t GetSiteCount(DBNode* node) = 0;
    // Fills `site` with site `index` of `node` and returns 0; -1 (and `site`
    // untouched) when there is no such site or `site` is null.
    virtual std::int32_t GetSite(DBNode* node, std::uint32_t index, TargetDBSite* site) = 0;
    // Which of `node`'s sites last wrote the value of `attribute`, one of the
    // node's attributes: the index for GetSite, or -1 when no element wrote
    // it (SetAttribute or AddNode did) or it is not an attribute of `node`.
    virtual std::int32_t GetAttributeSite(DBNode* node, DBAttribute* attribute) = 0;

    // What the last ParseFile reported, in order (also when it returned 0:
    // warnings). Emptied when the next ParseFile starts, and by Reset and Close.
    virtual std::uint32_t GetDiagnosticCount() = 0;
    // Fills `diagnostic` with record `index` and returns 0; -1 (and
    // `diagnostic` untouched) when there is no such record or it is null.
    virtual std::int32_t GetDiagnostic(std::uint32_t index, TargetDBDiagnostic* diagnostic) = 0;
    // How many elements of the last ParseFile (included files too) had
    // character data other than whitespace, which the tree does not keep.
    virtual std::uint32_t GetDroppedTextCount() = 0;
    // Fills `site` with the start tag of the first such element and returns
    // 0; -1 when there was none.
    virtual std::int32_t GetFirstDroppedText(TargetDBSite* site) = 0;
};

#endif
