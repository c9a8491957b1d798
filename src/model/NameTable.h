// Process-wide table of tag and attribute names. Names repeat thousands of
// times in a database, so each distinct name is stored once and nodes and
// attributes point at the shared copy. Entries live until the library is
// unloaded, so a pointer handed out stays valid for as long as any tree can
// use it.
#ifndef TARGETDB_MODEL_NAMETABLE_H
#define TARGETDB_MODEL_NAMETABLE_H

#include <cstddef>
#include <string_view>

namespace names {

// The shared, NUL-terminated copy of `name`, created on first use.
const char* Intern(std::string_view name);
// The shared copy of `name` when it was interned before, else null.
const char* Find(std::string_view name);
// The shared copy of "id", the identifying attribute.
const char* Id();

} // namespace names

#endif
