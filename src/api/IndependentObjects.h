// The table of independent database objects for plain-function callers,
// handed out through the function table's first reserved slot.
#ifndef TARGETDB_API_INDEPENDENTOBJECTS_H
#define TARGETDB_API_INDEPENDENTOBJECTS_H

#include "targetdb/TargetDBCApi.h"

class CTargetDB;

namespace targetdb {

// The library's one table; static, never freed.
const TargetDBCObjectApi* IndependentObjectTable();

// The function table's own object, null while no table is held.
CTargetDB* FunctionTableObject();

} // namespace targetdb

#endif
