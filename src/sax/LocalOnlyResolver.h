// The entity resolver of every parser. A document, schema or entity named by
// a URL that is no local file is never fetched: the parser sees it as a
// local file of that name that does not exist, so a load never opens a
// network connection. An external DTD subset or external entity, general or
// parameter, in a database file or in a schema file it names, is read only
// when the parse's settings allow external entities: otherwise its text is
// empty and a warning names it. Schema documents (the schema, include,
// import and redefine resources) are read from local files as always.
#ifndef TARGETDB_SAX_LOCALONLYRESOLVER_H
#define TARGETDB_SAX_LOCALONLYRESOLVER_H

#include <xercesc/util/XMLEntityResolver.hpp>

class SAXHandler;

namespace targetdb {

// One resolver per parser, beside that parser's handler: it reads the
// settings of the parse under way from the handler and keeps its warnings
// in the handler's records, so no state is shared between parsers.
class LocalOnlyResolver : public xercesc::XMLEntityResolver {
public:
    explicit LocalOnlyResolver(const SAXHandler& parse) : parse_(parse) {}
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* id) override;

private:
    // A text that stands in memory for the local file the parser would open
    // (null: the parser opens the file); the file is recorded as read.
    xercesc::InputSource* readLocal(const xercesc::XMLResourceIdentifier& id) const;
    // The warning for a skipped external subset or entity, printed and kept.
    void reportSkipped(const xercesc::XMLResourceIdentifier& id) const;

    const SAXHandler& parse_;
};

} // namespace targetdb

#endif
