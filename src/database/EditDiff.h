// The change a dry run of edits written at their source would make, as the
// unified diff that callers show: each file named as the user reaches it
// from the current directory.
#ifndef TARGETDB_DATABASE_EDITDIFF_H
#define TARGETDB_DATABASE_EDITDIFF_H

#include <string>
#include <vector>

#include "database/EditPlacement.h"

namespace targetdb {

// A file's name as a diff shows it: relative to the current directory when
// it lies below it, else as given.
std::string ShownFileName(const std::string& name);

// The diffs of the files a dry run would write, in their order: one per file
// (from the text the edits were placed in to the new text), and all of them
// one after another.
struct EditDiffs {
    std::vector<std::string> files;
    std::string all;
};
EditDiffs MakeEditDiffs(const std::vector<PlacedFile>& files);

} // namespace targetdb

#endif
