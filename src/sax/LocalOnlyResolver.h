// The entity resolver of every parser: a document, schema or entity named by
// a URL that is no local file is never fetched. The parser sees it as a
// local file of that name that does not exist, so a load never opens a
// network connection.
#ifndef TARGETDB_SAX_LOCALONLYRESOLVER_H
#define TARGETDB_SAX_LOCALONLYRESOLVER_H

#include <xercesc/util/XMLEntityResolver.hpp>

// One resolver serves every parser: it holds no state.
xercesc::XMLEntityResolver& LocalOnlyResolver();

#endif
