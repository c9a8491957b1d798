// How the tree builder has the file of an include or instance element
// loaded. The database layer implements it; the builder only grafts what
// comes back.
#ifndef TARGETDB_SAX_INCLUDEDFILELOADER_H
#define TARGETDB_SAX_INCLUDEDFILELOADER_H

#include <cstdint>
#include <memory>

#include "model/CDBNode.h"
#include "sax/ParseSettings.h"
#include "util/Diagnostics.h"

namespace targetdb {

class IncludedFileLoader {
public:
    struct Loaded {
        // The top nodes of the loaded file's tree, a sibling chain that the
        // first one owns; null when nothing was loaded. Their parent links
        // are left for the receiver to set.
        std::unique_ptr<CDBNode> top;
        // 0, or not 0 when the file was refused, not found or not loaded
        // without errors.
        std::int32_t status = 0;
        // The deepest level of the tree an element of the file, or of a file
        // it includes, opened; the `depth` Load was given when none did.
        std::uint32_t deepest = 0;
        // An element of the file, or of a file it includes, was nested
        // deeper than the depth limit: its parse ended there, as the
        // includer's must.
        bool depthLimitReached = false;
    };

    // Loads the file that `href` (null when the element has none) names, as
    // seen from the file being parsed, with the includer's settings; prints
    // and records what the include processing reports, at `element`, the
    // include element's place. One loader serves every include of one outer
    // parse, including those of included files, each call inside the one
    // that loads its includer, so it may keep what it set up for one include
    // for the next at the same depth. `depth` is the level of the tree of
    // the node the file's top element goes under (see SAXHandler::depth_).
    // The loaded nodes are made in `storage`, the includer's, so that they
    // can hang in its tree.
    virtual Loaded Load(const char* href, const ParseSettings& includer, const diag::Place& element,
                        std::uint32_t depth, TreeStorage& storage) = 0;

protected:
    ~IncludedFileLoader() = default;
};

} // namespace targetdb

#endif
