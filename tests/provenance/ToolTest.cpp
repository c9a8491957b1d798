// The tool's view of the records: where, find --where, dump --where, and the
// warnings of check. Expected sites are read off the fixture files: the
// line holding a marker, and the column just past the end of its tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// "FILE:LINE:COLUMN" of the start tag on the first line of `file` holding
// `marker`, with the column the parser reports: the one after its '>'.
std::string SiteOf(const std::string& file, const std::string& marker) {
    std::ifstream in(file);
    std::string line;
    // The number advances on skipped lines too, since `continue` still runs the increment.
    for (int number = 1; std::getline(in, line); ++number) {
        std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        // Searches from the marker onwards, so a tag that closes earlier on the same line is not
        // taken.
        std::size_t end = line.find('>', at);
        EXPECT_NE(end, std::string::npos) << marker << " ends its tag on another line";
        // `end` counts from 0 and columns from 1: a '>' at index 8 is column 9, and the place
        // after it is column 10, hence the 2. The canonical path matches the resolved names that
        // the tool prints.
        return fs::canonical(file).string() + ":" + std::to_string(number) + ":" +
               std::to_string(end + 2);
    }
    // The empty result can't equal a real site, so the caller's comparison fails as well.
    ADD_FAILURE() << marker << " not in " << file;
    return "";
}

std::string Board() {
    return cli::ExamplesDir() + "/evalboard/Default.xml";
}
std::string Soc() {
    return cli::ExamplesDir() + "/evalboard/soc/es3200.xml";
}
std::string Uart() {
    return cli::ExamplesDir() + "/evalboard/soc/peripherals/uart.xml";
}

// The peripheral element in uart.xml creates the node and the element with id "uart1" in
// es3200.xml is laid over it, so the included file is listed first.
TEST(Where, ListsTheCreatingElementThenEachMerge) {
    cli::RunResult r = cli::RunTool({"where", Board(), "soc:soc0/peripheral:uart1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, SiteOf(Uart(), "<peripheral") + "\n" + SiteOf(Soc(), "id=\"uart1\"") + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(Where, NamesTheSiteThatWroteAnAttribute) {
    struct Case {
        const char* attribute;
        // The two cases differ in their writer: `base` comes from the including element, while
        // `name` is left as uart.xml wrote it.
        std::string site;
    } cases[] = {{"base", SiteOf(Soc(), "id=\"uart1\"")}, {"name", SiteOf(Uart(), "<peripheral")}};
    for (const Case& c : cases) {
        cli::RunResult r =
            cli::RunTool({"where", Board(), "soc:soc0/peripheral:uart1", c.attribute});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.site + "\n") << c.attribute;
    }
    // The error opens with the creating site and gives the full path from the root, although the
    // argument was a shorter one.
    cli::RunResult missing =
        cli::RunTool({"where", Board(), "soc:soc0/peripheral:uart1", "nosuch"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(SiteOf(Uart(), "<peripheral") +
                               ": /DB_ROOT/board:evb3200/soc:soc0/peripheral:uart1 has no "
                               "attribute 'nosuch'"),
              std::string::npos)
        << missing.err;
    // With no node there is no site to name, so the message carries just the path as it was given.
    cli::RunResult nowhere = cli::RunTool({"where", Board(), "soc:soc0/gpu:g0"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_EQ(nowhere.out, "");
    EXPECT_NE(nowhere.err.find("no node matches the path 'soc:soc0/gpu:g0'"), std::string::npos);
}

TEST(Find, WhereAddsTheCreatingSite) {
    cli::RunResult r = cli::RunTool({"find", "--where", Board(), "register:BAUD"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string site = SiteOf(Uart(), "id=\"BAUD\"");
    std::string expected;
    // All three peripherals are copies of one file, so their BAUD registers share a single site
    // and only the paths differ.
    for (const char* uart : {"uart0", "uart1", "uart2"})
        expected += std::string("/DB_ROOT/board:evb3200/soc:soc0/peripheral:") + uart +
                    "/register:BAUD\t" + site + "\n";
    EXPECT_EQ(r.out, expected);
}

// The dump with sites is the library's dump with a tab and the site after
// each node's line.
TEST(Dump, WhereAddsTheCreatingSiteToEachNode) {
    cli::RunResult plain = cli::RunTool({"dump", Board()});
    cli::RunResult where = cli::RunTool({"dump", "--where", Board()});
    ASSERT_EQ(where.exitCode, 0) << where.err;
    std::istringstream lines(where.out);
    std::string line, stripped;
    std::size_t nodes = 0, sites = 0;
    while (std::getline(lines, line)) {
        // A node's line has nothing but spaces before "Tag: ". For "  Tag: board" both searches
        // give 2; text in front of the tag makes them differ.
        bool node = line.find_first_not_of(' ') == line.find("Tag: ");
        nodes += node;
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            EXPECT_TRUE(node) << line;
            // Cuts the tab and all that follows, which should leave the line as the plain dump has
            // it.
            line.erase(tab);
            ++sites;
        }
        stripped += line + "\n";
    }
    // Compares the whole text, so an added, lost or reordered line fails too.
    EXPECT_EQ(stripped, plain.out);
    // The leading newline and two spaces tie the match to a complete line at the board's depth,
    // directly below the root.
    EXPECT_NE(where.out.find("\n  Tag: board\t" + SiteOf(Board(), "<board") + "\n"),
              std::string::npos);
    // Every node but the root has a site.
    EXPECT_EQ(sites + 1, nodes);
}

// `note` and `cpu` hold text, while `gpu` holds a mere space and is not counted, which gives 2 of
// the 4 elements.
TEST(Check, WarnsOfCharacterDataItDoesNotKeep) {
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    testsupport::WriteFile(dir + "/text.xml", "<board>\n"
                                              "  <note>hello</note>\n"
                                              "  <cpu>x</cpu>\n"
                                              "  <gpu> </gpu>\n"
                                              "</board>\n");
    testsupport::WriteFile(dir + "/plain.xml", "<board>\n  <cpu/>\n</board>\n");
    cli::RunResult r = cli::RunTool({"check", dir + "/text.xml", dir + "/plain.xml"});
    // Dropped text is a warning: the exit code stays 0 and the file is still reported as ok.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, dir + "/text.xml: ok, 4 elements, 0 attributes, 1 file\n" + dir +
                         "/plain.xml: ok, 2 elements, 0 attributes, 1 file\n");
    // The whole error output is compared, so plain.xml must add nothing to it. `  <note>` fills 8
    // columns, which puts the first place at 2:9.
    EXPECT_EQ(r.err, dir +
                         "/text.xml: warning: character data of 2 elements is not kept; "
                         "first at " +
                         dir + "/text.xml:2:9\n");
}

} // namespace
