// Test support: the table of exact addresses in tests/data/addresses/table.tsv,
// which the tests of every route (the library's C++ and C interfaces, the
// tool and the Python package) read, so that they are held to one answer.
#ifndef TARGETDB_TESTS_SUPPORT_ADDRESSTABLE_H
#define TARGETDB_TESTS_SUPPORT_ADDRESSTABLE_H

#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct AddressRow {
    enum Kind { kNode, kNames, kNear, kError } kind = kNode;
    std::size_t line = 0; // in the table, for messages
    std::string fixture;  // from tests/data; "" for an error row
    std::string address;
    std::size_t node = 0;             // kNode: the node's number in document order
    std::vector<std::size_t> matches; // kNames, kNear: the numbers of the nodes named
    std::string error;                // kError: the message
};

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The rows of the table under `dataDir` (tests/data); throws when the table
// cannot be read or a row is not one of the kinds it describes.
inline std::vector<AddressRow> ReadAddressTable(const std::string& dataDir) {
    const std::string path = dataDir + "/addresses/table.tsv";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<AddressRow> rows;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = SplitTabs(line);
        AddressRow row;
        row.line = number;
        const std::string bad = path + ":" + std::to_string(number) + ": malformed row";
        if (f[0] == "node" && f.size() == 4) {
            row.kind = AddressRow::kNode;
            row.fixture = f[1];
            row.node = std::stoul(f[2]);
            row.address = f[3];
        } else if ((f[0] == "names" || f[0] == "near") && f.size() == 4) {
            row.kind = f[0] == "names" ? AddressRow::kNames : AddressRow::kNear;
            row.fixture = f[1];
            row.address = f[2];
            std::istringstream numbers(f[3]);
            for (std::size_t n; numbers >> n;)
                row.matches.push_back(n);
        } else if (f[0] == "error" && f.size() == 3) {
            row.kind = AddressRow::kError;
            row.address = f[1];
            row.error = f[2];
        } else {
            throw std::runtime_error(bad);
        }
        rows.push_back(row);
    }
    return rows;
}

// The fixtures the table names, each once, in the order of first mention.
inline std::vector<std::string> AddressFixtures(const std::vector<AddressRow>& rows) {
    std::vector<std::string> fixtures;
    for (const AddressRow& row : rows) {
        if (row.fixture.empty())
            continue;
        bool known = false;
        for (const std::string& f : fixtures)
            known = known || f == row.fixture;
        if (!known)
            fixtures.push_back(row.fixture);
    }
    return fixtures;
}

} // namespace testsupport

#endif
