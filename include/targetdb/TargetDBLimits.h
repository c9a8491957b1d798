// The former header of the extension interface, kept so that callers that
// include it still build: the interface is TargetDBExtension, in
// targetdb/TargetDBExtension.h, which also keeps its former name
// TargetDBLimits as an alias.
#ifndef TARGETDB_TARGETDBLIMITS_H
#define TARGETDB_TARGETDBLIMITS_H

#include "targetdb/TargetDBExtension.h"

#endif
