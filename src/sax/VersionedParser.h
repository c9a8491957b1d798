// The SAX parser, telling which XML version the document it read last
// declared: a file read as XML 1.1 is saved as XML 1.1, so that the
// characters only 1.1 holds are written back.
#ifndef TARGETDB_SAX_VERSIONEDPARSER_H
#define TARGETDB_SAX_VERSIONEDPARSER_H

#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>

namespace targetdb {

class VersionedParser : public xercesc::SAXParser {
public:
    using SAXParser::SAXParser;
    // Whether the document of the last parse declared version="1.1".
    bool ReadAsXml11() const { return getScanner().getXMLVersion() == xercesc::XMLReader::XMLV1_1; }
};

} // namespace targetdb

#endif
