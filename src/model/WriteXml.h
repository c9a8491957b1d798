// The XML text of a subtree, and the check that this text is a document that
// loads back: every tag and attribute name a name with at most one colon,
// every prefix declared in the text itself, every value valid UTF-8 of
// characters the document's XML version holds, and exactly one outermost
// element. Both walk the same elements and attributes, so that what is
// checked is exactly what is written.
#ifndef TARGETDB_MODEL_WRITEXML_H
#define TARGETDB_MODEL_WRITEXML_H

#include <cstdint>
#include <ostream>

class CDBNode;

namespace targetdb {

namespace xmlout {

struct Format {
    std::uint32_t indent = 2; // blanks per level
    bool compact = true;      // attributes on their element's line
    // Include elements stay; of included content only the marked nodes
    // (saveRoot) are written, with their edited and merged-in attributes,
    // their "id" and their namespace declarations.
    bool keepIncludes = false;
    // XML 1.1: the controls it allows, U+007F to U+009F and U+2028 become
    // character references. XML 1.0 cannot hold the controls at all.
    bool xml11 = false;
    // The file is loaded following include elements: an ordinary element
    // named include or instance must not be written with an "href", which
    // would make it one.
    bool followIncludes = false;
};

// Whether the text Write gives for `top` (at depth 0) loads back.
bool Loadable(CDBNode* top, const Format& format);

// Writes `top` and its subtree, its tags `depth` blanks in.
void Write(std::ostream& out, CDBNode* top, std::int32_t depth, const Format& format);

} // namespace xmlout

} // namespace targetdb

#endif
