// Test support: databases that try to read a local file through an external
// DTD or entity, for the tests that check a load reads none by default.
#ifndef TARGETDB_TESTS_SUPPORT_ENTITYATTACK_H
#define TARGETDB_TESTS_SUPPORT_ENTITYATTACK_H

#include <string>

namespace testsupport {

// How the attack reaches the file: an attribute default built from it, its
// text put into an error message through a system id, a general entity
// holding markup, or a schema (named by a hint in the document, or by the
// schema setting) whose own DOCTYPE names an external DTD declaring an
// entity that holds the file, used as an attribute's default.
enum class EntityRoute { AttributeDefault, ErrorMessage, GeneralEntity, SchemaHint, SchemaSetting };

// Writes into `folder` the file `file`, whose element `element` (id "x")
// tries to read `secretText` through `route`, with the files the route
// needs: secret.txt (secret.xml as markup for a general entity), the
// external DTD or entity file, and for the schema routes s.xsd, whose own
// DTD is `schemaDtd`. The files name one another by absolute names with
// `absolute`, else by names relative to `folder`. Returns the name of the
// external DTD or entity file a default load must skip, as written.
std::string WriteEntityAttack(const std::string& folder, EntityRoute route, bool absolute,
                              const std::string& element, const std::string& file,
                              const std::string& secretText,
                              const std::string& schemaDtd = "es.dtd");

} // namespace testsupport

#endif
