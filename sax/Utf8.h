// Conversion of the parser's UTF-16 text to the library's narrow strings.
// The library's narrow strings are UTF-8, which is what Xerces-C++'s own
// transcoding to the local code page yields on this platform; converting
// directly into a reused buffer gives the same bytes without an allocation
// and a converter call per text.
#ifndef TARGETDB_SAX_UTF8_H
#define TARGETDB_SAX_UTF8_H

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace utf8 {

// Replaces `out` with the UTF-8 form of the NUL-terminated `text` (a null
// text gives ""). An unpaired surrogate becomes U+FFFD.
void FromUtf16(const XMLCh* text, std::string& out);

} // namespace utf8

#endif
