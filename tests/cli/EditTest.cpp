// set, add and flatten: what they write, read back with get on the saved
// file, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "Files.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// A copy of the example board in a fresh directory, removed afterwards.
class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        board_ = tmp_ + "/evalboard";
        cli::CopyTree(cli::ExamplesDir() + "/evalboard", board_);
        db_ = board_ + "/Default.xml";
    }

    // Runs the tool and expects success with nothing on standard error.
    std::string Ok(const std::vector<std::string>& args) {
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    std::string Get(const std::string& file, const std::string& path,
                    const std::string& attribute) {
        return Ok({"get", file, path, attribute});
    }

    // The element and attribute counts of a line of `check`.
    static std::pair<long, long> Counts(const std::string& line) {
        std::smatch m;
        EXPECT_TRUE(
            std::regex_search(line, m, std::regex("([0-9]+) elements?, ([0-9]+) attributes?")))
            << line;
        return m.empty() ? std::pair<long, long>{-1, -1}
                         : std::pair<long, long>{std::stol(m[1]), std::stol(m[2])};
    }

    testsupport::TempDir temp_;
    const std::string tmp_ = temp_.path();
    std::string board_, db_;
};

const char kUart1[] = "soc:soc0/peripheral:uart1";

TEST_F(EditTest, SetKeepsIncludesAndWritesOnlyTheEdit) {
    std::string includesBefore = Ok({"includes", db_});
    fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string uartBefore = testsupport::ReadFile(board_ + "/soc/peripherals/uart.xml");
    Ok({"set", db_, kUart1, "base=0x40005000", "irq=40", "-o", db_, "--force"});

    EXPECT_EQ(Get(db_, kUart1, "base"), "0x40005000\n");
    EXPECT_EQ(Get(db_, kUart1, "irq"), "40\n");
    // The other instances of the same file keep their values.
    EXPECT_EQ(Get(db_, "soc:soc0/peripheral:uart0", "base"), "0x40011000\n");
    EXPECT_EQ(Get(db_, "soc:soc0/peripheral:uart2", "base"), "0x40004800\n");
    EXPECT_EQ(Get(db_, "console:console", "uart"), "uart0\n");
    // Still split over the same files, which are untouched; the saved file
    // holds no included register.
    EXPECT_EQ(Ok({"includes", db_}), includesBefore);
    EXPECT_EQ(testsupport::ReadFile(board_ + "/soc/peripherals/uart.xml"), uartBefore);
    std::string saved = testsupport::ReadFile(db_);
    EXPECT_EQ(fs::status(db_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(saved.find("<instance"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<register"), std::string::npos) << saved;
}

TEST_F(EditTest, SetOnTheTopFile) {
    Ok({"set", db_, "board:evb3200", "revision=D", "assembly=lead-free", "-o", db_, "--force"});
    EXPECT_EQ(Get(db_, "board:evb3200", "revision"), "D\n");
    EXPECT_EQ(Get(db_, "board:evb3200", "assembly"), "lead-free\n");
    EXPECT_EQ(Get(db_, "board:evb3200", "name"), "EVB-3200 evaluation board\n");
}

TEST_F(EditTest, SetExpandWritesOneSelfContainedFile) {
    std::string out = tmp_ + "/flat.xml";
    Ok({"set", db_, kUart1, "base=0x40005000", "--expand", "-o", out});
    std::string saved = testsupport::ReadFile(out);
    EXPECT_EQ(saved.find("<instance"), std::string::npos);
    EXPECT_EQ(saved.find("<include"), std::string::npos);
    EXPECT_EQ(Get(out, kUart1, "base"), "0x40005000\n");
    EXPECT_EQ(Get(out, "soc:soc0/peripheral:uart1/register:BAUD", "reset"), "0x00000271\n");
    std::string check = Ok({"check", out});
    EXPECT_EQ(check.substr(check.rfind(", ")), ", 1 file\n") << check;
}

TEST_F(EditTest, AddThenGet) {
    std::string status = "soc:soc0/peripheral:uart2/register:STATUS";
    Ok({"add", db_, status, "field:BREAK", "bits=6", "access=write-1-to-clear", "-o", db_,
        "--force"});
    EXPECT_EQ(Get(db_, status + "/field:BREAK", "bits"), "6\n");
    EXPECT_EQ(Get(db_, status + "/field:BREAK", "access"), "write-1-to-clear\n");
    // Only the one instance gained the field.
    EXPECT_EQ(Ok({"find", db_, "field:BREAK"}),
              "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart2/register:STATUS/field:BREAK\n");
}

TEST_F(EditTest, AddExistingNodeOnlySetsAttributes) {
    std::pair<long, long> before = Counts(Ok({"check", db_}));
    std::string field = "soc:soc0/peripheral:uart0/register:STATUS/field:TXEMPTY";
    Ok({"add", db_, "soc:soc0/peripheral:uart0/register:STATUS", "field:TXEMPTY", "note=checked",
        "-o", db_, "--force"});
    EXPECT_EQ(Get(db_, field, "note"), "checked\n");
    EXPECT_EQ(Get(db_, field, "bits"), "0\n");
    std::pair<long, long> after = Counts(Ok({"check", db_}));
    // One attribute more, no element more.
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second, before.second + 1);
}

// Edits follow one another through saves that keep the include elements:
// what the first save wrote into included content, the second loads as the
// top file's own and writes again.
TEST_F(EditTest, SetThenAddOnTheSameFile) {
    Ok({"set", db_, kUart1, "base=0x40005000", "-o", db_, "--force"});
    Ok({"add", db_, "board:evb3200", "led:D1", "color=green", "-o", db_, "--force"});
    Ok({"add", db_, kUart1 + std::string("/register:BAUD"), "field:OVERSAMPLE", "bits=20",
        "--force", "-o", db_});
    EXPECT_EQ(Get(db_, kUart1, "base"), "0x40005000\n");
    EXPECT_EQ(Get(db_, "led:D1", "color"), "green\n");
    EXPECT_EQ(Get(db_, kUart1 + std::string("/register:BAUD/field:OVERSAMPLE"), "bits"), "20\n");
    EXPECT_EQ(Get(db_, kUart1 + std::string("/register:BAUD"), "reset"), "0x00000271\n");

    // What the top file merges into included content stays through a save.
    cli::CopyTree(cli::DataDir() + "/merge", tmp_ + "/merge");
    const std::string board = tmp_ + "/merge/board.xml";
    Ok({"set", board, "board:evb", "note=x", "-o", board, "--force"});
    Ok({"add", board, "peripheral:uart1", "register:BAUD", "offset=0x0C", "-o", board, "--force"});
    EXPECT_EQ(Get(board, "peripheral:uart1", "irq"), "38\n");
    EXPECT_EQ(Get(board, "board:evb", "note"), "x\n");
    EXPECT_EQ(Get(board, "peripheral:uart1/register:BAUD", "offset"), "0x0C\n");
}

// A save that keeps the include elements is refused, and nothing written,
// when the library cannot place an edit in the file, and, as a second guard,
// when the saved file would not load as the edited tree.
TEST_F(EditTest, KeepIncludesRefusesASaveThatWouldNotLoadTheSame) {
    cli::CopyTree(std::string(SOURCE_DIR) + "/tests/data/roundtrip/idless", tmp_ + "/idless");
    const std::string board = tmp_ + "/idless/board.xml";
    const std::string before = testsupport::ReadFile(board);
    struct Case {
        std::string file, path, out, cause;
    } cases[] = {
        // The register lies below an included element without an id.
        {board, "peripheral:p0/registers/register:A", board,
         "an edit in included content cannot be written so that a reload finds its node (an "
         "element on the way has no id or repeats an earlier sibling's tag and id, its id was "
         "edited, or it lies beside the top element), or a reload would read the file otherwise "
         "(content of an included file was removed, an element was merged into an include "
         "element, or siblings would merge)"},
        // The hrefs would be read from another folder.
        {db_, "board:evb3200", tmp_ + "/Default.xml",
         "its include soc/es3200.xml would not be found from " + tmp_},
    };
    for (const Case& c : cases) {
        cli::RunResult r = cli::RunTool({"set", c.file, c.path, "note=x", "-o", c.out, "--force"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, "targetdb: " + c.out + ": not written: with the include elements kept, " +
                             c.cause + "; --expand writes the fully expanded database\n");
    }
    EXPECT_EQ(testsupport::ReadFile(board), before);
    EXPECT_FALSE(fs::exists(tmp_ + "/Default.xml"));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_))
        files += entry.is_regular_file() && entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(files, 0u) << "a temporary file was left behind";

    // Fully expanded, the same edit is written.
    Ok({"set", board, "peripheral:p0/registers/register:A", "note=x", "--expand", "-o", board,
        "--force"});
    EXPECT_EQ(Get(board, "peripheral:p0/registers/register:A", "note"), "x\n");
    EXPECT_EQ(Get(board, "peripheral:p1/registers/register:A", "offset"), "0x0\n");
}

// Output formatting options reach the writer; attributes stay on the
// element's line and levels are indented by 2 unless told otherwise.
TEST(Flatten, IndentAndAttributeLines) {
    struct Case {
        std::vector<std::string> options;
        const char* expected;
    } cases[] = {
        {{},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<board id=\"b1\">\n"
         "  <cpu id=\"c0\"/>\n</board>\n"},
        {{"--attribute-lines"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<board\n  id = \"b1\">\n  <cpu\n"
         "    id = \"c0\"/>\n</board>\n"},
        {{"--indent", "4"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
         "<board id=\"b1\">\n    <cpu id=\"c0\"/>\n</board>\n"},
        {{"--attribute-lines", "--indent", "0"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<board\nid = \"b1\">\n"
         "<cpu\nid = \"c0\"/>\n</board>\n"},
    };
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    for (const Case& c : cases) {
        std::vector<std::string> args{"flatten", cli::DataDir() + "/valid.xml", "-o",
                                      tmp + "/flat.xml"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(testsupport::ReadFile(tmp + "/flat.xml"), c.expected);
    }
}

// A write that fails part way (the file-size limit is hit) says so and
// leaves the previous file as it was.
TEST_F(EditTest, FailedWriteKeepsThePreviousFile) {
    const std::string out = tmp_ + "/out";
    const std::vector<std::vector<std::string>> commands = {
        {"flatten", db_, "-o", out},
        {"set", db_, kUart1, "base=0", "-o", out},
        {"add", db_, "board:evb3200", "led:D1", "-o", out},
        {"export", db_, "-o", out},
    };
    for (const auto& args : commands) {
        testsupport::WriteFile(out, "previous content\n");
        cli::RunOptions options;
        options.fileSizeLimit = 64;
        cli::RunResult r = cli::RunTool(args, options);
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write the output file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("previous file is unchanged"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::ReadFile(out), "previous content\n") << args[0];
        // No temporary file is left beside it.
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(tmp_))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u) << args[0];
    }
}

// An output named through a symbolic link replaces the file the link names,
// with what the same command writes to a plain file; the link stays a link.
TEST_F(EditTest, OutputThroughASymbolicLinkReplacesTheLinkedFile) {
    const std::string target = board_ + "/saved.xml";
    const std::string plain = board_ + "/plain.xml";
    const std::string link = tmp_ + "/link.xml";
    const std::vector<std::vector<std::string>> commands = {
        {"set", db_, kUart1, "irq=41"},
        {"set", "--expand", db_, kUart1, "irq=41"},
        {"add", db_, "board:evb3200", "led:D9", "color=red"},
        {"flatten", db_},
        {"export", db_},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        std::vector<std::string> toPlain = command;
        toPlain.insert(toPlain.end(), {"-o", plain});
        Ok(toPlain);
        testsupport::WriteFile(target, "previous content\n");
        fs::remove(link);
        fs::create_symlink(target, link);
        std::vector<std::string> toLink = command;
        toLink.insert(toLink.end(), {"-o", link});
        Ok(toLink);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), target);
        EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(plain));
    }
}

// rm takes a node with its subtree, or attributes, out of the loaded file's
// own content; an include element goes with the content it loaded; with
// --expand, included content can go too. Each case is checked by what the
// saved file loads as.
TEST_F(EditTest, Remove) {
    const std::string out = board_ + "/out.xml";
    struct Case {
        const char* name;
        std::vector<std::string> rm; // after "rm FILE"; the output is appended
        std::string output;          // where it is written
        std::vector<std::string> query;
        std::string expected; // what the query prints on the saved file
    } cases[] = {
        {"node_of_the_top_file",
         {"connector:J3"},
         db_,
         {"find", db_, "connector"},
         "/DB_ROOT/board:evb3200/connector:J5\n"},
        {"attributes",
         {"console:console", "uart", "baudrate"},
         db_,
         {"get", db_, "console:console"},
         "/DB_ROOT/board:evb3200/console:console\n  id = console\n  connector = J5\n"},
        {"include_element_with_its_content",
         {"instance:soc0"},
         db_,
         {"check", db_},
         db_ + ": ok, 7 elements, 27 attributes, 1 file\n"},
        {"included_node_expanded",
         {"soc:soc0/peripheral:uart1", "--expand"},
         out,
         {"find", out, "peripheral"},
         "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart0\n"
         "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart2\n"},
        {"included_attribute_expanded",
         {"peripheral:uart2", "irq", "name", "--expand"},
         out,
         {"find", out, "peripheral", "--attr", "name"},
         "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart0\n"
         "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart1\n"},
        // Without its id the node is named by its tag alone.
        {"the_id",
         {"memory:ext-flash", "id"},
         out,
         {"get", out, "/board:evb3200/memory", "kind"},
         "qspi-nor\n"},
    };
    const std::string original = testsupport::ReadFile(db_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(db_, original);
        std::vector<std::string> args{"rm", db_};
        args.insert(args.end(), c.rm.begin(), c.rm.end());
        args.insert(args.end(), {"-o", c.output, "--force"});
        Ok(args);
        EXPECT_EQ(Ok(c.query), c.expected);
    }
}

// -o - writes to standard output what -o FILE writes to FILE, and leaves no
// temporary file behind.
TEST_F(EditTest, StandardOutputAsTarget) {
    const std::string file = board_ + "/written.xml";
    const std::vector<std::vector<std::string>> commands = {
        {"flatten", db_},
        {"export", db_},
        {"set", db_, kUart1, "irq=41"},
        {"set", db_, kUart1, "irq=41", "--expand"},
        {"add", db_, "board:evb3200", "led:D9", "color=red"},
        {"rm", db_, "connector:J3"},
        {"rm", db_, "peripheral:uart2", "--expand"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        std::vector<std::string> toFile = command;
        toFile.insert(toFile.end(), {"-o", file});
        Ok(toFile);
        std::vector<std::string> toStdout = command;
        toStdout.insert(toStdout.end(), {"-o", "-"});
        std::string written = Ok(toStdout);
        EXPECT_EQ(written, testsupport::ReadFile(file));
        EXPECT_NE(written.find("uart0"), std::string::npos) << written;
    }
    std::size_t hidden = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_))
        hidden += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(hidden, 0u) << "a temporary file was left behind";
}

// Editing a file in place through a symbolic link replaces the file the link
// points to and keeps the link.
TEST_F(EditTest, InPlaceThroughASymbolicLink) {
    const std::string link = board_ + "/link.xml";
    fs::create_symlink("Default.xml", link);
    Ok({"set", link, "board:evb3200", "revision=D", "-o", link, "--force"});
    Ok({"rm", link, "connector:J3", "-o", link, "--force"});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), "Default.xml");
    EXPECT_EQ(Get(db_, "board:evb3200", "revision"), "D\n");
    EXPECT_EQ(Ok({"find", db_, "connector"}), "/DB_ROOT/board:evb3200/connector:J5\n");
}

// A load that fails writes nothing.
TEST(Edit, FailedLoadWritesNothing) {
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    for (const char* sub : {"set", "flatten"}) {
        std::vector<std::string> args{sub, cli::DataDir() + "/missing-include.xml"};
        if (std::string(sub) == "set")
            args.insert(args.end(), {"board:b1", "a=1"});
        args.insert(args.end(), {"-o", tmp + "/out.xml"});
        cli::RunResult r = cli::RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << sub;
        EXPECT_FALSE(fs::exists(tmp + "/out.xml")) << sub;
    }
}

} // namespace

namespace {

// Include and instance elements edited as a load of the saved file reads
// them, each kept in the saved file with its include elements: a value set
// on an instance element reaches its content, an instance element added with
// its href loads the file, and rm takes the loaded file's own elements also
// where they lie below included content, but not the content of an included
// file, which it names.
TEST(IncludeElementEdit, KeptSavesLoadAsTheEditSays) {
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    cli::CopyTree(cli::ExamplesDir() + "/evalboard", dir + "/evalboard");
    const std::string board = dir + "/evalboard/Default.xml";
    testsupport::WriteFile(dir + "/evalboard/chip.xml", "<chip id=\"chipX\"><reg id=\"R0\"/></chip>");
    testsupport::WriteFile(dir + "/own.xml",
                           "<board id=\"b\"><include href=\"chip.xml\"/>"
                           "<chip id=\"chipA\"><reg id=\"MINE\"/></chip></board>");
    testsupport::WriteFile(dir + "/chip.xml", "<chip id=\"chipA\"><reg id=\"R0\"/></chip>");
    // Written beside the file loaded, where its include elements resolve.
    const std::string out = dir + "/evalboard/out.xml";
    const std::string ownOut = dir + "/own-out.xml";
    struct Case {
        std::string name;
        std::vector<std::string> edit; // the output is appended
        std::string output;
        std::string kept;              // an include element the saved file keeps
        std::vector<std::string> query;
        std::string expected;
    } cases[] = {
        {"set_on_an_instance_element", {"set", board, "instance:soc0", "hse=x"}, out,
         "<instance href=\"soc/es3200.xml\"", {"get", out, "soc:soc0", "hse"}, "x\n"},
        {"add_an_instance_element_with_its_href",
         {"add", board, "board:evb3200", "instance:chipC", "href=chip.xml", "note=n"}, out,
         "<instance id=\"chipC\" href=\"chip.xml\" note=\"n\"/>", {"find", out, "reg"},
         "/DB_ROOT/board:evb3200/chip:chipC/reg:R0\n"},
        {"rm_of_own_content_below_included_content",
         {"rm", dir + "/own.xml", "board:b/chip:chipA/reg:MINE"}, ownOut,
         "<include href=\"chip.xml\"/>", {"find", ownOut, "reg"}, "/DB_ROOT/board:b/chip:chipA/reg:R0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.edit;
        args.insert(args.end(), {"-o", c.output});
        cli::RunResult r = cli::RunTool(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, testsupport::ReadFile(c.output).find(c.kept))
            << testsupport::ReadFile(c.output);
        cli::RunResult q = cli::RunTool(c.query);
        EXPECT_EQ(0, q.exitCode) << q.err;
        EXPECT_EQ(c.expected, q.out);
    }
    // An included file's own content cannot be removed from a file that
    // keeps the include elements: the refusal names the file it comes from.
    cli::RunResult r = cli::RunTool({"rm", dir + "/own.xml", "board:b/chip:chipA/reg:R0", "-o",
                                     dir + "/refused.xml"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("chip.xml")) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/refused.xml"));
}

} // namespace
