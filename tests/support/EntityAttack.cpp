#include "EntityAttack.h"

#include "Files.h"

namespace testsupport {
namespace {

// The schema of both routes through a schema: `board` and `part` take any
// content and an attribute `leak` whose default is the entity `leak`, which
// only the external DTD declares.
std::string Schema(const std::string& dtd) {
    std::string element;
    for (const char* name : {"board", "part"})
        element += std::string("  <xs:element name=\"") + name +
                   "\"><xs:complexType>\n"
                   "    <xs:sequence><xs:any processContents=\"skip\" minOccurs=\"0\" "
                   "maxOccurs=\"unbounded\"/></xs:sequence>\n"
                   "    <xs:attribute name=\"id\" type=\"xs:string\"/>\n"
                   "    <xs:attribute name=\"leak\" type=\"xs:string\" default=\"&leak;\"/>\n"
                   "  </xs:complexType></xs:element>\n";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE xs:schema SYSTEM \"" + dtd +
           "\">\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n" + element +
           "</xs:schema>\n";
}

} // namespace

std::string WriteEntityAttack(const std::string& folder, EntityRoute route, bool absolute,
                              const std::string& element, const std::string& file,
                              const std::string& secretText, const std::string& schemaDtd) {
    auto Name = [&](const std::string& name) { return absolute ? folder + "/" + name : name; };
    WriteFile(folder + "/secret.txt", secretText);
    const std::string secret = Name("secret.txt");
    const std::string decl = "<!DOCTYPE " + element;
    const std::string ownDecls =
        "<!ELEMENT " + element + " ANY><!ATTLIST " + element + " id CDATA #IMPLIED>";
    std::string doc;
    std::string skipped;
    switch (route) {
    case EntityRoute::AttributeDefault:
        WriteFile(folder + "/evil.dtd", "<!ENTITY % file SYSTEM \"" + secret +
                                            "\">\n<!ENTITY % eval \"<!ATTLIST " + element +
                                            " leak CDATA '%file;'>\">\n%eval;\n");
        skipped = Name("evil.dtd");
        doc = decl + " [<!ENTITY % ext SYSTEM \"" + skipped + "\"> %ext;\n" + ownDecls + "]>\n<" +
              element + " id=\"x\"/>\n";
        break;
    case EntityRoute::ErrorMessage:
        WriteFile(folder + "/evil.dtd", "<!ENTITY % file SYSTEM \"" + secret +
                                            "\">\n<!ENTITY % eval \"<!ENTITY &#x25; err SYSTEM "
                                            "'file:///nonexistent/%file;'>\">\n%eval;\n%err;\n");
        skipped = Name("evil.dtd");
        doc = decl + " [<!ENTITY % ext SYSTEM \"" + skipped + "\"> %ext;\n" + ownDecls + "]>\n<" +
              element + " id=\"x\"/>\n";
        break;
    case EntityRoute::GeneralEntity:
        // The file is markup whose attribute would enter the tree.
        WriteFile(folder + "/secret.xml", "<leaf leak=\"" + secretText + "\"/>");
        skipped = Name("secret.xml");
        doc = decl + " [<!ENTITY ext SYSTEM \"" + skipped + "\">\n" + ownDecls +
              "<!ELEMENT leaf EMPTY><!ATTLIST leaf leak CDATA #IMPLIED>]>\n<" + element +
              " id=\"x\">&ext;</" + element + ">\n";
        break;
    case EntityRoute::SchemaHint:
    case EntityRoute::SchemaSetting:
        WriteFile(folder + "/" + schemaDtd, "<!ENTITY % file SYSTEM \"" + secret +
                                          "\">\n<!ENTITY % eval \"<!ENTITY leak '%file;'>\">\n"
                                          "%eval;\n");
        skipped = Name(schemaDtd);
        WriteFile(folder + "/s.xsd", Schema(skipped));
        doc = "<" + element +
              (route == EntityRoute::SchemaHint
                   ? " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xsi:noNamespaceSchemaLocation=\"" +
                         Name("s.xsd") + "\""
                   : std::string()) +
              " id=\"x\"/>\n";
        break;
    }
    WriteFile(folder + "/" + file, "<?xml version=\"1.0\"?>\n" + doc);
    return skipped;
}

} // namespace testsupport
