// The rules the source scanner and its splices keep for every input, checked
// by the libFuzzer target source_scan and by the tests over real documents.
#ifndef TARGETDB_FUZZ_SOURCESCANCHECK_H
#define TARGETDB_FUZZ_SOURCESCANCHECK_H

#include <string>
#include <string_view>

#include "ParserSites.h"

namespace fuzzharness {

// Scans `text`. A text the scanner refuses must refuse every lookup. Of a
// text it reads, every element must be found again at its site, with tags,
// attributes and element ends inside the text where the bytes say; and a
// changed value, an added and a cut attribute, an added child, an element
// inserted after another and a cut element (on a few elements) must each
// give a text the scanner reads, with the elements the change implies.
// Returns "" when every rule holds, else the first rule broken.
std::string CheckSourceScan(std::string_view text);

// When Xerces-C++ reads `text` (as ParseSites does in `mode`, or in both
// modes) and it is in UTF-8 or ASCII, the scanner must read it too, find
// each element the parser reports at its site with its name, refuse each
// element that comes from an entity's replacement text, and record no other
// element. Returns "" when that holds (or the parser refuses the text),
// else what differs.
std::string CheckAgainstParser(std::string_view text);
std::string CheckAgainstParser(std::string_view text, ParseMode mode);

} // namespace fuzzharness

#endif
