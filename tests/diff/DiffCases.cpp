/*
 * Holds the expected results of comparing pairs of fixture databases, and turns the short site
 * notation used in them into full positions. Cases() hands out one table, built on the first call
 * and constant afterwards, which tests can walk or take as parameters. The sites in it stay in
 * their "FILE@MARKER" form until a test passes them to SiteOf(), which reads the fixture and works
 * out line and column. A fixture can therefore gain or lose lines without a change to the table,
 * as long as its markers still find the right tags.
 */
#include "DiffCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace difftest {

namespace fs = std::filesystem;

// The folder is fixed when the tests are compiled, through the DIFF_DATA_DIR macro. Callers put
// the slash before a file name themselves.
std::string DataDir() {
    return DIFF_DATA_DIR;
}

std::string SiteOf(const std::string& site) {
    if (site.empty())
        return "";
    // The first '@' divides the two parts, so a marker may contain another one but a file name may
    // not. A site that is not empty needs an '@'.
    std::size_t at = site.find('@');
    std::string file = DataDir() + "/" + site.substr(0, at);
    std::string marker = site.substr(at + 1);
    std::ifstream in(file);
    std::string line;
    // Lines count from 1. The increment sits in the loop header so that lines skipped by the
    // continue are counted too.
    for (int number = 1; std::getline(in, line); ++number) {
        // This is a plain text search that knows nothing of XML. A marker has to be spelled as the
        // file spells it, such as p&#10;q with its character reference, and must not occur on an
        // earlier line, where it would match first.
        std::size_t found = line.find(marker);
        if (found == std::string::npos)
            continue;
        // The parser reports the column just past the start tag's '>'.
        std::size_t end = line.find('>', found);
        // The index in `end` is zero-based: one is added to count from 1 and one more to step past
        // the '>'. The '>' is looked for on the marker's line only, so a marker must stand on the
        // line where its start tag ends. canonical() resolves ".." and symbolic links in the name.
        return fs::canonical(file).string() + ":" + std::to_string(number) + ":" +
               std::to_string(end + 2);
    }
    // Reached when no line matched, which includes a file that could not be opened. ADD_FAILURE
    // records the failure without leaving the function, as the fatal assertions cannot be used in
    // one that returns a value.
    ADD_FAILURE() << marker << " not in " << file;
    return "";
}

// In an expected change, the address of an added or removed node is its own, while an attribute or
// order change gives the node it happened in. The count is the size of an added or removed
// subtree, 3 for dma:d0, and 0 for the other kinds. An added or removed node carries its
// attributes as the value of the side it is on.
const std::vector<Case>& Cases() {
    // Short names that keep the rows readable, with the same underlying type as Expected::kind.
    enum : std::int32_t {
        kRemoved = TARGETDB_CHANGE_NODE_REMOVED,
        kAdded = TARGETDB_CHANGE_NODE_ADDED,
        kAttrRemoved = TARGETDB_CHANGE_ATTRIBUTE_REMOVED,
        kAttrAdded = TARGETDB_CHANGE_ATTRIBUTE_ADDED,
        kChanged = TARGETDB_CHANGE_ATTRIBUTE_CHANGED,
        kChildOrder = TARGETDB_CHANGE_CHILD_ORDER,
        kAttrOrder = TARGETDB_CHANGE_ATTRIBUTE_ORDER,
    };
    // With this flag, include and instance nodes and the href they leave on the included content
    // no longer count as differences. The dropped-include pair shows it: two removals without the
    // flag, one with it.
    const std::uint32_t includes = TARGETDB_COMPARE_IGNORE_INCLUDES;
    // Without this flag the reordered pair has no changes; with it the same pair has a child-order
    // and an attribute-order change.
    const std::uint32_t order = TARGETDB_COMPARE_ORDER;
    // Being local to the function, the table is built when first asked for, whatever the order in
    // which other files initialise their statics. In the expected text, an "@@" line names the
    // parent of an added or removed node but the node itself for other changes. It is written
    // again whenever that address differs from the one before, as SplitAgainstFlat shows by
    // returning to board:b1.
    static const std::vector<Case> cases = {
        {"Identical", "identical/a/board.xml", "identical/b/board.xml", 0, {}, {}, ""},
        {"OtherOrderIsTheSame", "reordered/a/board.xml", "reordered/b/board.xml", 0, {}, {}, ""},
        {"OtherOrderWhenAsked",
         "reordered/a/board.xml",
         "reordered/b/board.xml",
         order,
         {},
         {{kChildOrder, "/DB_ROOT/board:b1", "uart:u0", "2", "1", 0, "reordered/a/board.xml@<uart",
           "reordered/b/board.xml@<uart"},
          {kAttrOrder, "/DB_ROOT/board:b1/cpu:c0", "", "id clock cache", "id cache clock", 0,
           "reordered/a/board.xml@<cpu", "reordered/b/board.xml@<cpu"}},
         "@@ /DB_ROOT/board:b1 @@\n"
         "- child uart:u0 at 2\n"
         "+ child uart:u0 at 1\n"
         "@@ /DB_ROOT/board:b1/cpu:c0 @@\n"
         "- attribute order: id clock cache\n"
         "+ attribute order: id cache clock\n"},
        {"ValueChangedInIncludedFile",
         "included-value/a/board.xml",
         "included-value/b/board.xml",
         0,
         {},
         {{kChanged, "/DB_ROOT/board:b1/uart:u0", "baud", "9600", "115200", 0,
           "included-value/a/uart.xml@<uart", "included-value/b/uart.xml@<uart"}},
         "@@ /DB_ROOT/board:b1/uart:u0 @@\n"
         "- baud = 9600\n"
         "+ baud = 115200\n"},
        {"NodeAddedSubtreeRemoved",
         "node-added/a/board.xml",
         "node-added/b/board.xml",
         0,
         {},
         {{kRemoved, "/DB_ROOT/board:b1/dma:d0", "dma:d0", "", "", 3, "node-added/a/board.xml@<dma",
           ""},
          {kAdded, "/DB_ROOT/board:b1/timer:t0", "timer:t0", "", "base=0x2000", 1, "",
           "node-added/b/board.xml@<timer"}},
         "@@ /DB_ROOT/board:b1 @@\n"
         "- dma:d0 (3 nodes)\n"
         "+ timer:t0 base=0x2000\n"},
        {"IncludeDropped",
         "dropped-include/a/board.xml",
         "dropped-include/b/board.xml",
         0,
         {},
         {{kRemoved, "/DB_ROOT/board:b1/include", "include", "href=timer.xml", "", 1,
           "dropped-include/a/board.xml@<include", ""},
          {kRemoved, "/DB_ROOT/board:b1/timer:t0", "timer:t0", "href=timer.xml", "", 3,
           "dropped-include/a/timer.xml@<timer", ""}},
         "@@ /DB_ROOT/board:b1 @@\n"
         "- include href=timer.xml\n"
         "- timer:t0 href=timer.xml (3 nodes)\n"},
        {"IncludeDroppedIgnoringIncludes",
         "dropped-include/a/board.xml",
         "dropped-include/b/board.xml",
         includes,
         {},
         {{kRemoved, "/DB_ROOT/board:b1/timer:t0", "timer:t0", "", "", 3,
           "dropped-include/a/timer.xml@<timer", ""}},
         "@@ /DB_ROOT/board:b1 @@\n"
         "- timer:t0 (3 nodes)\n"},
        {"SplitEqualsFlatIgnoringIncludes",
         "split/a/board.xml",
         "split/b/board.xml",
         includes,
         {},
         {},
         ""},
        {"SplitAgainstFlat",
         "split/a/board.xml",
         "split/b/board.xml",
         0,
         {},
         {{kAdded, "/DB_ROOT/board:b1/instance:soc0", "instance:soc0", "", "href=soc.xml", 1, "",
           "split/b/board.xml@\"soc.xml"},
          {kAttrAdded, "/DB_ROOT/board:b1/soc:soc0", "href", "", "soc.xml", 0,
           "split/a/board.xml@<soc", "split/b/board.xml@\"soc.xml"},
          {kAdded, "/DB_ROOT/board:b1/instance:u0", "instance:u0", "",
           "href=parts/uart.xml base=0x1000", 1, "", "split/b/board.xml@uart.xml"},
          {kAttrAdded, "/DB_ROOT/board:b1/uart:u0", "href", "", "parts/uart.xml", 0,
           "split/a/board.xml@<uart", "split/b/board.xml@uart.xml"}},
         "@@ /DB_ROOT/board:b1 @@\n"
         "+ instance:soc0 href=soc.xml\n"
         "@@ /DB_ROOT/board:b1/soc:soc0 @@\n"
         "+ href = soc.xml\n"
         "@@ /DB_ROOT/board:b1 @@\n"
         "+ instance:u0 href=parts/uart.xml base=0x1000\n"
         "@@ /DB_ROOT/board:b1/uart:u0 @@\n"
         "+ href = parts/uart.xml\n"},
        // What an instance lays over its content is compared all the same.
        {"InstanceValueChangedIgnoringIncludes",
         "split/b/board.xml",
         "split/c/board.xml",
         includes,
         {},
         {{kChanged, "/DB_ROOT/board:b1/uart:u0", "base", "0x1000", "0x2000", 0,
           "split/b/board.xml@uart.xml", "split/c/board.xml@uart.xml"}},
         "@@ /DB_ROOT/board:b1/uart:u0 @@\n"
         "- base = 0x1000\n"
         "+ base = 0x2000\n"},
        // A fully expanded save keeps each href as a plain attribute.
        {"ExpandedSaveEqualsSplitLeavingOutHref",
         "../golden/flat.xml",
         "../golden/split/board.xml",
         includes,
         {"href"},
         {},
         ""},
        {"IdlessSiblingInserted",
         "idless/a/device.xml",
         "idless/inserted/device.xml",
         0,
         {},
         {{kAdded, "/DB_ROOT/device:d/peripheral:UART/register[3]", "register", "",
           "name=GTPR offset=0x10", 1, "", "idless/inserted/device.xml@GTPR"}},
         "@@ /DB_ROOT/device:d/peripheral:UART @@\n"
         "+ register name=GTPR offset=0x10\n"},
        {"IdlessSiblingEdited",
         "idless/a/device.xml",
         "idless/edited/device.xml",
         0,
         {},
         {{kChanged, "/DB_ROOT/device:d/peripheral:UART/register[3]", "offset", "0x08", "0x09", 0,
           "idless/a/device.xml@CR3", "idless/edited/device.xml@CR3"}},
         "@@ /DB_ROOT/device:d/peripheral:UART/register[3] @@\n"
         "- offset = 0x08\n"
         "+ offset = 0x09\n"},
        {"AttributeAddedAndRemoved",
         "attributes/a/board.xml",
         "attributes/b/board.xml",
         0,
         {},
         {{kAttrRemoved, "/DB_ROOT/board:b1/cpu:c0", "cache", "on", "", 0,
           "attributes/a/board.xml@<cpu", "attributes/b/board.xml@<cpu"},
          {kAttrAdded, "/DB_ROOT/board:b1/cpu:c0", "fpu", "", "yes", 0,
           "attributes/a/board.xml@<cpu", "attributes/b/board.xml@<cpu"}},
         "@@ /DB_ROOT/board:b1/cpu:c0 @@\n"
         "- cache = on\n"
         "+ fpu = yes\n"},
        {"IdsWithEscapes",
         "escapes/a/board.xml",
         "escapes/b/board.xml",
         0,
         {},
         {{kChanged, "/DB_ROOT/board:b1/uart:a\\/b", "baud", "1", "2", 0, "escapes/a/board.xml@a/b",
           "escapes/b/board.xml@a/b"},
          {kChanged, "/DB_ROOT/board:b1/uart:x\\[1\\]", "baud", "1", "2", 0,
           "escapes/a/board.xml@x[1]", "escapes/b/board.xml@x[1]"},
          {kChanged, "/DB_ROOT/board:b1/port:p\\nq", "v", "1", "2", 0,
           "escapes/a/board.xml@p&#10;q", "escapes/b/board.xml@p&#10;q"}},
         "@@ /DB_ROOT/board:b1/uart:a\\/b @@\n"
         "- baud = 1\n"
         "+ baud = 2\n"
         "@@ /DB_ROOT/board:b1/uart:x\\[1\\] @@\n"
         "- baud = 1\n"
         "+ baud = 2\n"
         "@@ /DB_ROOT/board:b1/port:p\\nq @@\n"
         "- v = 1\n"
         "+ v = 2\n"},
        {"MergedNodeNamesTheWritingElement",
         "merged/a/board.xml",
         "merged/b/board.xml",
         0,
         {},
         {{kChanged, "/DB_ROOT/board:b1/cpu:c0", "clock", "2", "3", 0,
           "merged/a/board.xml@clock=\"2\"", "merged/b/board.xml@clock=\"3\""},
          {kChanged, "/DB_ROOT/board:b1/cpu:c0", "rev", "A", "B", 0, "merged/a/board.xml@rev=\"A\"",
           "merged/b/board.xml@rev=\"B\""}},
         "@@ /DB_ROOT/board:b1/cpu:c0 @@\n"
         "- clock = 2\n"
         "+ clock = 3\n"
         "- rev = A\n"
         "+ rev = B\n"},
        {"IgnoredAttribute",
         "merged/a/board.xml",
         "merged/b/board.xml",
         0,
         {"rev"},
         {{kChanged, "/DB_ROOT/board:b1/cpu:c0", "clock", "2", "3", 0,
           "merged/a/board.xml@clock=\"2\"", "merged/b/board.xml@clock=\"3\""}},
         "@@ /DB_ROOT/board:b1/cpu:c0 @@\n"
         "- clock = 2\n"
         "+ clock = 3\n"},
        {"EveryDifferenceIgnored",
         "merged/a/board.xml",
         "merged/b/board.xml",
         0,
         {"rev", "clock"},
         {},
         ""},
    };
    return cases;
}

} // namespace difftest
