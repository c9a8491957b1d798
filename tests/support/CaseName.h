// Test support: table cases printed by their names.
//
// gtest prints a test parameter it has no printer for as raw bytes, in
// failure messages and in the names ctest lists for parameterized tests. A
// file whose table cases have a `name` member says
//     using testsupport::operator<<;
// in the namespace of its case types, and gtest, which looks the operator up
// there, prints each case by its name. (A PrintTo template would be as good a
// match as gtest's own catch-all PrintTo, and the call would be ambiguous.)
#ifndef TARGETDB_TESTS_SUPPORT_CASENAME_H
#define TARGETDB_TESTS_SUPPORT_CASENAME_H

#include <ostream>
#include <utility>

namespace testsupport {

template <typename Case,
          typename = decltype(std::declval<std::ostream&>() << std::declval<const Case&>().name)>
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

} // namespace testsupport

#endif
