// The rules the source scanner and its splices keep for every input, checked
// by the libFuzzer target source_scan and by the tests over real documents.
#ifndef TARGETDB_FUZZ_SOURCESCANCHECK_H
#define TARGETDB_FUZZ_SOURCESCANCHECK_H

#include <string>
#include <string_view>

namespace fuzzharness {

// Scans `text`. A text the scanner refuses must refuse every lookup. Of a
// text it reads, every element must be found again at its site, with tags,
// attributes and element ends inside the text where the bytes say; and a
// changed value, an added and a cut attribute, an added child, an element
// inserted after another and a cut element (on a few elements) must each
// give a text the scanner reads, with the elements the change implies.
// Returns "" when every rule holds, else the first rule broken.
std::string CheckSourceScan(std::string_view text);

} // namespace fuzzharness

#endif
