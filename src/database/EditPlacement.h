// Where the journal's edits go in the files: for each file that changes, its
// text as read and the byte changes to make in it, found through the sites
// the edited nodes and attributes had at the load.
#ifndef TARGETDB_DATABASE_EDITPLACEMENT_H
#define TARGETDB_DATABASE_EDITPLACEMENT_H

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/EditJournal.h"
#include "model/Provenance.h"

class CDBNode;

namespace targetdb {

struct PlacedFile {
    std::uint32_t file = 0; // the index in the provenance file table
    std::string name;
    std::string oldText;
    std::string newText;
};

struct Placement {
    std::vector<PlacedFile> files; // those that change, in the order first edited
    // Paths of the other nodes that edits written into shared files change.
    std::vector<std::string> others;
    // Those of them that the edits remove.
    std::set<std::string> removedOthers;
    // Why nothing can be written; empty when the texts were made.
    std::string refusal;
};

// Reads a file's text; false with `why` when it cannot be read or changed
// since the load.
using ReadSource =
    std::function<bool(const std::string& name, std::string& text, std::string* why)>;

// Makes the new texts of every file the edits in `journal` change, in the
// tree under `root` whose sites `provenance` holds. With `shared`, edits may
// go into files the load read more than once.
Placement PlaceEdits(const EditJournal& journal, const Provenance& provenance, CDBNode* root,
                     bool shared, const ReadSource& read);

} // namespace targetdb

#endif
