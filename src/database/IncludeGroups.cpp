#include "database/IncludeGroups.h"

namespace targetdb {

namespace {

// The file of the element that created `n`; false for a node an edit made.
bool FileOf(const CDBNode* n, const Provenance& sites, std::uint32_t& file) {
    Site site;
    if (!sites.GetSite(n, 0, site))
        return false;
    file = site.file;
    return true;
}

CDBNode* Next(CDBNode* n) {
    DBNode* next = n->NextSibling();
    return IsRealNode(next) ? static_cast<CDBNode*>(next) : nullptr;
}

} // namespace

IncludeRun RunOf(CDBNode* include, const Provenance& sites) {
    IncludeRun run;
    run.include = include;
    run.last = include;
    std::uint32_t own = 0;
    const bool ownKnown = FileOf(include, sites, own);
    for (CDBNode* n = Next(include); n != nullptr; n = Next(n)) {
        std::uint32_t file = 0;
        if (!n->included || !FileOf(n, sites, file) || (ownKnown && file == own))
            break;
        // An include node added by an edit has no file; it heads a run of its own.
        run.last = n;
        if (run.content == nullptr && !n->includeRef)
            run.content = n;
    }
    return run;
}

IncludeRun RunAround(CDBNode* node, const Provenance& sites) {
    DBNode* parent = node->Parent();
    if (!IsRealNode(parent))
        return {};
    CDBNode* n = static_cast<CDBNode*>(parent->GetFirstChild());
    while (n != nullptr) {
        if (!n->includeRef) {
            if (n == node)
                return {};
            n = Next(n);
            continue;
        }
        IncludeRun run = RunOf(n, sites);
        for (CDBNode* m = n;; m = Next(m)) {
            if (m == node)
                return run;
            if (m == run.last)
                break;
        }
        n = Next(run.last);
    }
    return {};
}

} // namespace targetdb
