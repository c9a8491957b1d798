// Writing the edits made since the load into the files that define what
// they change, changing nothing else of those files.
//
// The object returned by CreateParserCPP, and every object made by
// TargetDBExtension::CreateDatabase, also implements this interface: its
// operations follow those of TargetDBFileTexts. Reach them with
//   static_cast<TargetDBSourceEdits*>(CreateParserCPP())
// From C, the table of independent objects (targetdb/TargetDBCApi.h) has
// entries of the same names.
//
// The object keeps a journal of the edits made since its load (SetAttribute,
// AddNode, RemoveNode, RemoveAttribute), with the sites each edited node and
// attribute had before. Reset and Close clear it. WriteEdits puts each edit
// into the file and element that define what it changes:
// - a changed value goes into the start tag of the element that last wrote
//   it; a new attribute into the node's defining element (its last site in
//   a file that is not shared, else its first); a removed attribute is cut
//   from every element that wrote it;
// - a new node becomes the last child of its parent's defining element (for
//   a node loaded from an included file, that file's top element, never the
//   include element);
// - a removed node is cut from every element that built it; a node an include
//   or instance element loaded is removed with that element.
// A file is shared when the load read it more than once (one file instanced
// twice); files are the same file when their device and inode match. An
// edit of a node from a shared file is written, by default, where it touches
// only that node: on the include element that loaded it, or as elements
// naming the way to it by tag and "id" right after that include element, in
// the nearest including file that is not shared. With
// TARGETDB_EDITS_SHARED it goes into the shared file itself, and the other
// nodes it changes are listed.
//
// Nothing is written unless every new file text was made, the database loads
// back from those texts (held in memory, the files untouched) as the edited
// tree (the same nodes, attributes and values; include nodes aside), and no
// file to be written changed since the load. Then every new file is written
// to a temporary file first and each is renamed over its file, keeping owner
// and mode.
#ifndef TARGETDB_TARGETDBSOURCEEDITS_H
#define TARGETDB_TARGETDBSOURCEEDITS_H

#include <cstddef>
#include <cstdint>

#include "targetdb/TargetDBFileTexts.h"

// Flags of WriteEdits (the same in targetdb/TargetDBCApi.h).
#ifndef TARGETDB_EDITS_SHARED
// Write an edit into a shared file, changing every node that file built.
#define TARGETDB_EDITS_SHARED 1u
// Make and check the new texts, but write nothing.
#define TARGETDB_EDITS_DRY_RUN 2u
// The index of GetEditDiff that asks for the diff of every file.
#define TARGETDB_EDITS_ALL_FILES 0xFFFFFFFFu
#endif

class TargetDBSourceEdits : public TargetDBFileTexts {
public:
    // Writes the journal's edits into their files (see above). Returns 0
    // when every file was written (or, with TARGETDB_EDITS_DRY_RUN, when
    // they would be); -1 when nothing was written, GetEditRefusal saying
    // why; -2 when some files were written and others not, GetEditRefusal
    // naming each file that failed and why. After a write the journal is
    // empty, and a further edit can be written only after a new load (the
    // sites no longer match the files). No edits: 0, nothing written.
    virtual std::int32_t WriteEdits(std::uint32_t flags) = 0;
    // The files of the last WriteEdits: written, or with a dry run, those that
    // would be. Their names, as the load read them, and for a dry run their
    // new texts (`length` receives the byte count when not null), belong to
    // the object until its next WriteEdits, Reset or Close; null for an index
    // past the end, and a text is null when the call was not a dry run.
    virtual std::uint32_t GetEditFileCount() = 0;
    virtual const char* GetEditFileName(std::uint32_t index) = 0;
    virtual const char* GetEditFileText(std::uint32_t index, std::size_t* length) = 0;
    // What the last WriteEdits, a dry run, would change, as `diff -u`
    // prints it: "--- name", "+++ name", then hunks of changed lines with
    // three lines of context, a last line without a line end marked
    // "\ No newline at end of file". For the file at `index` (as
    // GetEditFileName), or with TARGETDB_EDITS_ALL_FILES for every file, one
    // section after another in that order ("" when there were no edits).
    // Each section names its file as the load read it, but relative to the
    // current directory of the WriteEdits call when the file lies below it.
    // Owned as the names above (`length` receives the byte count when not
    // null); null for an index past the end, and when the last WriteEdits
    // was not a dry run or wrote nothing.
    virtual const char* GetEditDiff(std::uint32_t index, std::size_t* length) = 0;
    // The paths (as DBNode::GetPath gives them) of the other nodes that the
    // last WriteEdits changed, or would change, by writing into a shared
    // file; null past the end. Owned as the names above.
    virtual std::uint32_t GetEditOtherNodeCount() = 0;
    virtual const char* GetEditOtherNode(std::uint32_t index) = 0;
    // Why the last WriteEdits wrote nothing or not everything; "" after one
    // that succeeded. Owned as the names above.
    virtual const char* GetEditRefusal() = 0;
};

#endif
