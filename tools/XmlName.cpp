/*
 * Turns the library's XML text checks into sentences for the tool's messages, with an empty string
 * meaning that nothing is wrong. DeclarationProblem expects a name that IsDeclaration accepts. The
 * version flag it takes, like that of ValueProblem, says which XML version's rules apply, and
 * DeclaresXml11 reads that version from a file's first bytes.
 */
#include "XmlName.h"

#include <fstream>
#include <regex>

#include "XmlText.h"

namespace tool {

bool IsXmlName(std::string_view text) {
    return targetdb::xmltext::IsQName(text);
}

std::string NameProblem(std::string_view text) {
    std::string why = targetdb::xmltext::QNameProblem(text);
    return why.empty() ? why : "'" + std::string(text) + "' is not an XML name: " + why;
}

std::string ValueProblem(std::string_view name, std::string_view value, bool xml11) {
    std::string why = targetdb::xmltext::ValueProblem(value, xml11);
    return why.empty() ? why : "the value of '" + std::string(name) + "' " + why;
}

bool IsDeclaration(std::string_view name) {
    return name == "xmlns" || targetdb::xmltext::PrefixOf(name) == "xmlns";
}

std::string DeclarationProblem(std::string_view name, std::string_view value, bool xml11) {
    const std::string shown = "'" + std::string(name) + "'";
    if (name == "xmlns") {
        if (value == targetdb::xmltext::kXmlNamespace ||
            value == targetdb::xmltext::kXmlnsNamespace)
            return shown + " cannot make " + std::string(value) + " the default namespace";
        return "";
    }
    // Any name other than plain xmlns is taken as xmlns:P without a check; for 'xmlns:a' the
    // prefix is 'a'.
    std::string_view prefix = targetdb::xmltext::LocalPartOf(name);
    if (prefix == "xmlns")
        return "the prefix 'xmlns' is bound by XML itself and cannot be declared";
    if (prefix == "xml")
        return value == targetdb::xmltext::kXmlNamespace
                   ? ""
                   : "the prefix 'xml' can only be bound to " +
                         std::string(targetdb::xmltext::kXmlNamespace);
    if (value == targetdb::xmltext::kXmlNamespace || value == targetdb::xmltext::kXmlnsNamespace)
        return shown + " cannot bind a prefix to " + std::string(value) +
               ", which belongs to XML itself";
    // An empty value for plain xmlns has already returned as fine, so this concerns prefixes
    // alone.
    if (value.empty() && !xml11)
        return shown + " is empty: only XML 1.1 lets a declaration undo a prefix";
    return "";
}

bool DeclaresXml11(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char head[256] = {};
    in.read(head, sizeof head - 1);
    std::string text(head, static_cast<std::size_t>(in.gcount()));
    // A UTF-8 byte order mark would keep the pattern's ^ from meeting the declaration.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // The \1 asks for the same quote that opened the value.
    static const std::regex declaration(
        R"(^<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(["'])1\.1\1)");
    return std::regex_search(text, declaration);
}

} // namespace tool
