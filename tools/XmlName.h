// What the tool lets an edit write: names, values and namespace prefixes that
// an XML file holds and the library reads back. The rules are the library's
// own (util/XmlText), compiled into the tool; here they are put in words for
// the messages of usage errors.
#ifndef TARGETDB_TOOLS_XMLNAME_H
#define TARGETDB_TOOLS_XMLNAME_H

#include <string>
#include <string_view>

namespace tool {

// Whether `text`, in UTF-8, is an XML name as a namespace-aware parser reads
// it: a name without a colon, or two such names joined by one.
bool IsXmlName(std::string_view text);

// "" when `text` is such a name, else "'TEXT' is not an XML name: " and why,
// naming the character or the rule.
std::string NameProblem(std::string_view text);

// "" when `value` can be written as the value of attribute `name` in an XML
// file of that version (XML 1.1 when `xml11`), else why not, naming the
// character as U+XXXX or the offending byte.
std::string ValueProblem(std::string_view name, std::string_view value, bool xml11);

// "" when the namespace declaration `name`="`value`" (xmlns or xmlns:P) is
// one a parser accepts in a file of that version, else why not.
std::string DeclarationProblem(std::string_view name, std::string_view value, bool xml11);

// Whether `name` declares a namespace: "xmlns" or "xmlns:P".
bool IsDeclaration(std::string_view name);

// Whether the file starts with an XML declaration that says version="1.1",
// as the library then writes it back; false for a file that cannot be read.
bool DeclaresXml11(const std::string& file);

} // namespace tool

#endif
