// The tool over the shared address table: find prints each node's address
// as its row has it, get takes every address back to its node, a path that
// names several nodes is refused with their addresses, one that names none
// with the nodes it would name if a step without an id matched any id, and
// a malformed path with the library's reason.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AddressTable.h"
#include "ToolRunner.h"

using testsupport::AddressRow;

namespace {

class ToolAddressTable : public ::testing::Test {
protected:
    void SetUp() override {
        rows = testsupport::ReadAddressTable(cli::SourceDir() + "/tests/data");
        for (const AddressRow& row : rows)
            if (row.kind == AddressRow::kNode)
                addresses[row.fixture][row.node] = row.address;
    }

    static std::string File(const std::string& fixture) {
        return cli::SourceDir() + "/tests/data/" + fixture;
    }

    static std::string FirstLine(const std::string& text) {
        return text.substr(0, text.find('\n'));
    }

    std::vector<AddressRow> rows;
    std::map<std::string, std::map<std::size_t, std::string>> addresses; // by fixture and node
};

TEST_F(ToolAddressTable, FindPrintsEveryNodeBelowTheRootAsItsRowHasIt) {
    for (const std::string& fixture : testsupport::AddressFixtures(rows)) {
        std::string expected;
        for (const auto& [node, address] : addresses[fixture])
            if (node != 0)
                expected += address + "\n";
        cli::RunResult run = cli::RunTool({"find", File(fixture)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected) << fixture;
    }
}

TEST_F(ToolAddressTable, GetTakesEachAddressToItsRowsNodes) {
    for (const AddressRow& row : rows) {
        if (row.kind == AddressRow::kError || row.kind == AddressRow::kNear)
            continue;
        SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
        const std::map<std::size_t, std::string>& known = addresses[row.fixture];
        std::vector<std::size_t> named = row.matches;
        if (row.kind == AddressRow::kNode)
            named = {row.node};
        const std::string file = File(row.fixture);
        cli::RunResult run = cli::RunTool({"get", file, row.address});
        if (named.size() == 1) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(FirstLine(run.out), known.at(named[0]));
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const std::string prefix = "targetdb: " + file + ": ";
        if (named.empty()) {
            // What follows is the suggestions' (the next test) or the line end.
            const std::string expected = prefix + "no node matches the path '" + row.address + "'";
            EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
            const char next = run.err.size() > expected.size() ? run.err[expected.size()] : '\0';
            EXPECT_TRUE(next == ';' || next == '\n') << run.err;
            continue;
        }
        std::string expected = prefix + "the path '" + row.address + "' matches " +
                               std::to_string(named.size()) +
                               " nodes (give one of these, or --first for the first):";
        for (std::size_t n : named)
            expected += "\n  " + known.at(n);
        EXPECT_EQ(run.err, expected + "\n");
    }
}

// The suggestions list up to three nodes, for a path that names none.
TEST_F(ToolAddressTable, APathThatNamesNothingSuggestsTheNodesWithIds) {
    for (const AddressRow& row : rows) {
        if (row.kind != AddressRow::kNear)
            continue;
        bool namesNothing = false;
        for (const AddressRow& other : rows)
            namesNothing =
                namesNothing || (other.kind == AddressRow::kNames && other.fixture == row.fixture &&
                                 other.address == row.address && other.matches.empty());
        if (!namesNothing)
            continue;
        SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
        const std::string file = File(row.fixture);
        std::string expected =
            "targetdb: " + file + ": no node matches the path '" + row.address + "'";
        for (std::size_t i = 0; i < row.matches.size() && i < 3; ++i)
            expected +=
                (i == 0 ? "; with ids: " : ", ") + addresses[row.fixture].at(row.matches[i]);
        if (row.matches.size() > 3)
            expected += ", ...";
        cli::RunResult run = cli::RunTool({"get", file, row.address});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, expected + "\n");
    }
}

TEST_F(ToolAddressTable, AMalformedPathIsAUsageErrorWithTheLibrarysReason) {
    for (const AddressRow& row : rows) {
        if (row.kind != AddressRow::kError)
            continue;
        SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.address);
        cli::RunResult run = cli::RunTool({"get", File("cli/addresses.xml"), row.address});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "targetdb: " + row.address + ": not a node path: " + row.error + "\n");
    }
}

} // namespace
