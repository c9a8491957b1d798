// set, add and rm with -i: the edit written into the file that defines what
// it changes, --dry-run's diff, --shared, and the refusal of -o over a file
// whose comments or character data the rendered tree would drop.
#include <gtest/gtest.h>

#include <map>

#include "Files.h"
#include "ToolRunner.h"

namespace {

// A copy of the example board; the tool runs in its folder, so that the
// diff names the files relative to it.
class InPlaceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so every test starts from its own
    // fresh copy. Within one test the copy is shared by all runs of the tool.
    void SetUp() override {
        cli::CopyTree(cli::ExamplesDir() + "/evalboard", board_);
        // The snapshot has to be taken before the first run of the tool, since Changed() and
        // Original() treat it as the unedited state.
        for (const char* name : kFiles)
            original_[name] = testsupport::ReadFile(board_ + "/" + name);
    }

    // File arguments such as "Default.xml" resolve against board_. What one call writes is still
    // there for the next call in the same test.
    cli::RunResult Run(std::vector<std::string> args) {
        cli::RunOptions options;
        options.cwd = board_;
        return cli::RunTool(args, options);
    }
    // The files that differ from the copy's start.
    std::map<std::string, std::string> Changed() const {
        // Maps each differing file to its present text, so a test can check both which files
        // changed and what they now hold. Only names recorded in original_ are compared.
        std::map<std::string, std::string> changed;
        for (const auto& [name, text] : original_) {
            std::string now = testsupport::ReadFile(board_ + "/" + name);
            if (now != text)
                changed[name] = now;
        }
        return changed;
    }
    // The lookup uses operator[], so a name outside kFiles would give an empty text and also add
    // an entry that Changed() then compares. Pass only names from kFiles.
    std::string Original(const std::string& name) { return original_[name]; }

    // SetUp() records these files, Changed() compares them and EachCommandWritesOnlyItsEdit
    // restores them. A file has to be listed here for an edit to it to be noticed.
    static constexpr const char* kFiles[] = {"Default.xml", "soc/es3200.xml", "soc/core.xml",
                                             "soc/memory-map.xml", "soc/peripherals/uart.xml"};
    testsupport::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string board_ = temp_.path() + "/evalboard";
    std::map<std::string, std::string> original_;
};

// A path of tag:id steps that starts below the board element. It is a plain char pointer, so
// joining it to a literal needs a std::string on one side.
const char* const kUart1 = "soc:soc0/peripheral:uart1";

TEST_F(InPlaceTest, DryRunPrintsTheOneLineChangeAndWritesNothing) {
    cli::RunResult r = Run({"set", "Default.xml", kUart1, "base=0x40005000", "-i", "--dry-run"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("--- soc/es3200.xml\n"
              "+++ soc/es3200.xml\n"
              "@@ -7,6 +7,6 @@\n"
              "   <instance href=\"core.xml\" id=\"cpu1\" hartid=\"1\" role=\"realtime\"/>\n"
              "   <include href=\"memory-map.xml\"/>\n"
              "   <instance href=\"peripherals/uart.xml\" id=\"uart0\" base=\"0x40011000\" "
              "irq=\"37\" clock=\"apb2\"/>\n"
              "-  <instance href=\"peripherals/uart.xml\" id=\"uart1\" base=\"0x40004400\" "
              "irq=\"38\" clock=\"apb1\"/>\n"
              "+  <instance href=\"peripherals/uart.xml\" id=\"uart1\" base=\"0x40005000\" "
              "irq=\"38\" clock=\"apb1\"/>\n"
              "   <instance href=\"peripherals/uart.xml\" id=\"uart2\" base=\"0x40004800\" "
              "irq=\"39\" clock=\"apb1\"/>\n"
              " </soc>\n",
              r.out);
    EXPECT_TRUE(Changed().empty());
}

TEST_F(InPlaceTest, EachCommandWritesOnlyItsEdit) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file; // the one file that changes
        // The edit as text: the first occurrence of `from` becomes `to`, and an empty `to` means a
        // removal. `from` must be long enough to hit the right place, as where "</memoryMap>" ties
        // the match to the last region.
        std::string from, to;
    } cases[] = {
        {"set_value_of_the_top_file",
         {"set", "Default.xml", "board:evb3200", "revision=D", "-i"},
         "Default.xml",
         "revision=\"C\"",
         "revision=\"D\""},
        {"add_under_a_file_included_once",
         {"add", "Default.xml", "soc:soc0/memoryMap:es3200-map", "region:ext", "base=0x60000000",
          "-i"},
         "soc/memory-map.xml",
         "read-execute\"/>\n</memoryMap>",
         "read-execute\"/>\n  <region id=\"ext\" base=\"0x60000000\"/>\n</memoryMap>"},
        {"rm_an_instanced_node_with_its_instance_element",
         {"rm", "Default.xml", "soc:soc0/peripheral:uart2", "-i"},
         "soc/es3200.xml",
         "  <instance href=\"peripherals/uart.xml\" id=\"uart2\" base=\"0x40004800\" irq=\"39\" "
         "clock=\"apb1\"/>\n",
         ""},
        {"rm_attributes",
         {"rm", "Default.xml", "console:console", "baudrate", "-i"},
         "Default.xml",
         " baudrate=\"115200\"",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one board, so the previous case's edit is undone first; otherwise it
        // would show up in Changed() again.
        for (const char* name : kFiles)
            testsupport::WriteFile(board_ + "/" + name, Original(name));
        cli::RunResult r = Run(c.args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("", r.err);
        std::string expected = Original(c.file);
        std::size_t at = expected.find(c.from);
        // Stops here if the example no longer holds the text, because replace() at npos would
        // throw.
        ASSERT_NE(std::string::npos, at);
        expected.replace(at, c.from.size(), c.to);
        std::map<std::string, std::string> changed = Changed();
        // Comparing whole maps proves two things at once: no other listed file changed, and the
        // edited one matches byte for byte outside the edit too.
        EXPECT_EQ((std::map<std::string, std::string>{{c.file, expected}}), changed);
    }
}

TEST_F(InPlaceTest, SharedFileNeedsTheFlag) {
    // Every UART is built by uart.xml: without --shared the value goes on
    // the instance element; with it into uart.xml, naming the others.
    const std::string reg = std::string(kUart1) + "/register:BAUD";
    // A dry run, so the --shared run below still starts from unedited files.
    cli::RunResult r = Run({"set", "Default.xml", reg, "reset=0x1", "-i", "--dry-run"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("+++ soc/es3200.xml\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("+  <peripheral id=\"uart1\">\n")) << r.out;
    // A diff of uart.xml would have its "---" line ending in that name directly before "+++", so
    // finding no such pair shows the shared file is left alone.
    EXPECT_EQ(std::string::npos, r.out.find("uart.xml\n+++")) << r.out;

    r = Run({"set", "Default.xml", reg, "reset=0x1", "-i", "--shared"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The notice goes to standard error while the command still succeeds. uart0 stands for the
    // other nodes built from the same file.
    EXPECT_NE(std::string::npos,
              r.err.find("also changes /DB_ROOT/board:evb3200/soc:soc0/peripheral:uart0/"
                         "register:BAUD"))
        << r.err;
    // Together with the size check below, this shows that uart.xml changed and es3200.xml did not.
    EXPECT_EQ(1u, Changed().count("soc/peripherals/uart.xml"));
    EXPECT_EQ(1u, Changed().size());
}

TEST_F(InPlaceTest, RefusedEditLeavesEveryFile) {
    // The top element of a file loaded three times cannot be cut there.
    cli::RunResult r = Run({"rm", "Default.xml", kUart1 + std::string("/register:BAUD"), "-i"});
    // A refused edit exits with 1, while the wrong option combinations in OptionRules exit with 2.
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("not written: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("uart.xml")) << r.err;
    // The command ran without --dry-run, so this shows that the refusal itself kept the files as
    // they were.
    EXPECT_TRUE(Changed().empty());
}

TEST_F(InPlaceTest, OptionRules) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error; // a part of standard error
    } cases[] = {
        {{"set", "Default.xml", kUart1, "irq=1", "-i", "-o", "x.xml"}, 2, "excludes"},
        {{"set", "Default.xml", kUart1, "irq=1", "--dry-run", "-o", "x.xml"}, 2, "requires"},
        {{"set", "Default.xml", kUart1, "irq=1", "--shared", "-o", "x.xml"}, 2, "requires"},
        {{"set", "Default.xml", kUart1, "irq=1", "-i", "--force"}, 2, "requires"},
        {{"rm", "Default.xml", kUart1}, 2, "give -o FILE to write the rendered tree, or -i"},
        // The rendered tree would drop the header comment of Default.xml.
        {{"set", "Default.xml", kUart1, "irq=1", "-o", "Default.xml"},
         1,
         "Default.xml: not written: the rendered tree would drop its 1 comment; give -i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        cli::RunResult r = Run(c.args);
        EXPECT_EQ(c.status, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        // No restoring is needed between these cases, since each one must leave the board
        // untouched.
        EXPECT_TRUE(Changed().empty());
    }
    // --force writes the rendered tree anyway.
    cli::RunResult r =
        Run({"set", "Default.xml", "board:evb3200", "revision=D", "-o", "Default.xml", "--force"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // With the comment gone, the file is known to hold the rendered tree and not an in-place edit.
    // This run overwrites Default.xml, so it has to follow the loop.
    EXPECT_EQ(std::string::npos, testsupport::ReadFile(board_ + "/Default.xml").find("<!--"));
}

} // namespace
