// The width of the fixed fields in which the library holds file names,
// paths and text settings.
#ifndef TARGETDB_UTIL_TEXTFIELD_H
#define TARGETDB_UTIL_TEXTFIELD_H

#include <cstddef>

namespace targetdb {

// Bytes in one field: up to kMaxTextLength characters and the terminator.
constexpr std::size_t kTextFieldSize = 260;
constexpr std::size_t kMaxTextLength = kTextFieldSize - 1;

} // namespace targetdb

#endif
