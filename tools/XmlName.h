// XML's rules for element and attribute names, so that an edit never writes a
// file that no parser reads back.
#ifndef TARGETDB_TOOLS_XMLNAME_H
#define TARGETDB_TOOLS_XMLNAME_H

#include <string_view>

namespace tool {

// Whether `text`, in UTF-8, is an XML 1.0 Name: a NameStartChar (a letter,
// "_", ":" or another character of the ranges XML allows) followed by
// NameChars (those, digits, "-", "." and the combining ranges).
bool IsXmlName(std::string_view text);

} // namespace tool

#endif
