// The library's dynamic symbol table defines the four exports, under their
// plain C names, and nothing else.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "LoadFixture.h"

namespace loadtest {
namespace {

TEST(Exports, DynamicSymbolTableDefinesExactlyTheFourExports) {
    const std::string command =
        std::string("nm -D --defined-only '") + TARGETDB_LIBRARY_PATH + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        listing.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << listing;

    // Lines read "<address> <type> <name>". Symbols of type A name version
    // definitions, not code or data, and a version suffix is not part of
    // the name.
    std::set<std::string> defined;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) {
            ADD_FAILURE() << "unexpected line from nm: " << line;
            continue;
        }
        if (type == "A")
            continue;
        defined.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(defined, (std::set<std::string>{"CreateParserC", "CreateParserCPP", "DestroyParserC",
                                              "DestroyParserCPP"}))
        << listing;
}

} // namespace
} // namespace loadtest
