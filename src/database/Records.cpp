// The records of the extension interface: the sites of nodes and attributes
// and what the last parse reported, copied into the callers' structs with
// texts that point into the object's own storage.

#include "database/CTargetDB.h"
#include "model/DBNodeMgr.h"

using targetdb::PositionOf;
using targetdb::Provenance;
using targetdb::Site;
namespace diag = targetdb::diag;

namespace {

// Answers callers' queries about sites and diagnostics from provenance and diagnostics, which
// parses fill. Node arguments pass through RealNode first, so a null pointer and NULL_NODE get the
// same answer. Lookups that fail return -1 and leave the caller's struct unwritten.
CDBNode* RealNode(DBNode* node) {
    return node == nullptr || node == NULL_NODE ? nullptr : static_cast<CDBNode*>(node);
}

// Takes a reference because the result points at the characters of place.file; the place must
// outlive the returned struct.
TargetDBSite SiteOf(const diag::Place& place) {
    return TargetDBSite{place.file.c_str(), place.line, place.column};
}

} // namespace

std::uint32_t CTargetDB::GetSiteCount(DBNode* node) {
    CDBNode* n = RealNode(node);
    return n ? provenance.SiteCount(n) : 0;
}

std::int32_t CTargetDB::GetSite(DBNode* node, std::uint32_t index, TargetDBSite* site) {
    CDBNode* n = RealNode(node);
    Site s;
    // The order matters: the provenance is asked only once both pointers are known to be usable,
    // and s is read only after it succeeds.
    if (n == nullptr || site == nullptr || !provenance.GetSite(n, index, s))
        return -1;
    *site = TargetDBSite{provenance.FileName(s.file), s.line, s.column};
    return 0;
}

std::int32_t CTargetDB::GetAttributeSite(DBNode* node, DBAttribute* attribute) {
    CDBNode* n = RealNode(node);
    if (n == nullptr || attribute == nullptr || attribute == NULL_ATTRIBUTE)
        return -1;
    // Attribute sites are looked up by position on the node, so an attribute not found there ends
    // the search here.
    std::uint32_t position = PositionOf(n, attribute);
    if (position == Provenance::kNone)
        return -1;
    std::uint32_t index = provenance.AttributeSite(n, position);
    return index == Provenance::kNone ? -1 : static_cast<std::int32_t>(index);
}

std::uint32_t CTargetDB::GetDiagnosticCount() {
    return static_cast<std::uint32_t>(diagnostics.records.size());
}

std::int32_t CTargetDB::GetDiagnostic(std::uint32_t index, TargetDBDiagnostic* diagnostic) {
    // With 3 records the valid indexes are 0 to 2; an empty list refuses even 0.
    if (diagnostic == nullptr || index >= diagnostics.records.size())
        return -1;
    // Must stay a reference: the texts handed out belong to the stored record, and the next outer
    // parse clears the diagnostics, so callers must copy what they want to keep.
    const diag::Record& r = diagnostics.records[index];
    TargetDBSite place = SiteOf(r.place);
    TargetDBSite include = SiteOf(r.include);
    *diagnostic = TargetDBDiagnostic{static_cast<std::int32_t>(r.severity),
                                     static_cast<std::int32_t>(r.kind),
                                     place.file,
                                     place.line,
                                     place.column,
                                     r.message.c_str(),
                                     include.file,
                                     include.line,
                                     include.column};
    return 0;
}

std::int32_t CTargetDB::GetFirstDroppedText(TargetDBSite* site) {
    // A zero count means there is no first place to give.
    if (site == nullptr || diagnostics.droppedText == 0)
        return -1;
    *site = SiteOf(diagnostics.firstDroppedText);
    return 0;
}
