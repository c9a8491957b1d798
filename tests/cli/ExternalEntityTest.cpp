// External DTDs and entities that would read a local file: by default the
// tool shows nothing of that file in any command's output, on either stream,
// and warns about the skipped reference on standard error (not under -q);
// with --allow-external-entities the file is read.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "EntityAttack.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

using testsupport::WriteFile;

const char kSecret[] = "SECRET-8e21b5f3-not-to-be-read";

using Route = testsupport::EntityRoute;

struct Database {
    const char* name;
    Route route;
    bool included; // the attack is in sub/part.xml, which top.xml includes
};

const Database kDatabases[] = {
    {"attribute_default", Route::AttributeDefault, false},
    {"attribute_default_included", Route::AttributeDefault, true},
    {"error_message", Route::ErrorMessage, false},
    {"error_message_included", Route::ErrorMessage, true},
    {"schema_hint", Route::SchemaHint, false},
    {"schema_hint_included", Route::SchemaHint, true},
    {"schema_setting", Route::SchemaSetting, false},
    {"schema_setting_included", Route::SchemaSetting, true},
};

std::ostream& operator<<(std::ostream& os, const Database& d) {
    return os << d.name;
}

// Writes the database into `dir`; the attacking element is `element`:x, its
// files name one another relative to their folder.
void WriteDatabase(const std::string& dir, const Database& d) {
    std::string folder = d.included ? dir + "/sub" : dir;
    testsupport::WriteEntityAttack(folder, d.route, false, d.included ? "part" : "board",
                                   d.included ? "part.xml" : "top.xml", kSecret, "evil.dtd");
    if (d.included)
        WriteFile(dir + "/top.xml", "<?xml version=\"1.0\"?>\n<board id=\"b\">\n"
                                    "  <include href=\"sub/part.xml\"/>\n</board>\n");
}

class ExternalEntities : public ::testing::TestWithParam<Database> {
protected:
    void SetUp() override { WriteDatabase(temp_.path(), GetParam()); }

    // Runs the tool in the database's folder with the load options of the
    // database and `extra` after the command and file.
    cli::RunResult Run(const std::string& command, std::vector<std::string> extra) {
        std::vector<std::string> args{command, "top.xml"};
        if (GetParam().route == Route::SchemaSetting) {
            args.push_back("--schema");
            args.push_back(GetParam().included ? "sub/s.xsd" : "s.xsd");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        cli::RunOptions options;
        options.cwd = temp_.path();
        options.captureOutput = true;
        return cli::RunTool(args, options);
    }
    std::string Attacked() const { return GetParam().included ? "part:x" : "board:x"; }

    testsupport::TempDir temp_;
};

// Every command that shows or writes the tree, by default: nothing of the
// secret on either stream, the element loaded, and a warning naming the
// skipped file at a place in the file that names it.
TEST_P(ExternalEntities, NothingOfTheFileIsShown) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"dump", {}},
        {"export", {}},
        {"flatten", {"-o", "-"}},
        {"get", {Attacked()}},
        {"where", {Attacked()}},
        {"set", {Attacked(), "id=x", "--expand", "-o", "-"}},
        {"check", {}},
    };
    for (const auto& [command, extra] : commands) {
        SCOPED_TRACE(command);
        cli::RunResult r = Run(command, extra);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find(kSecret)) << r.out;
        EXPECT_EQ(std::string::npos, r.err.find(kSecret)) << r.err;
        // The attacking element is there, by its id or in a path.
        static const std::regex loaded(R"(id\W{1,4}x\b|:x\b)");
        if (command != "check" && command != "where") {
            EXPECT_TRUE(std::regex_search(r.out, loaded)) << r.out;
        }
        std::string file =
            GetParam().route == Route::SchemaHint || GetParam().route == Route::SchemaSetting
                ? (GetParam().included ? "/sub/s.xsd" : "/s.xsd")
                : (GetParam().included ? "/sub/part.xml" : "/top.xml");
        // check prints the warning once, in its own line; the other commands
        // as the library reports it.
        if (command == "check") {
            EXPECT_NE(std::string::npos,
                      r.err.find("top.xml: warning: " + temp_.path() + file + ":"))
                << r.err;
            EXPECT_NE(std::string::npos, r.err.find(": external entity 'evil.dtd' not read ("))
                << r.err;
            EXPECT_EQ(std::string::npos, r.err.find("Warning: in file")) << r.err;
            continue;
        }
        EXPECT_NE(std::string::npos,
                  r.err.find("Warning: in file " + temp_.path() + file + ", line "))
            << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Message: external entity 'evil.dtd' not read ("))
            << r.err;
    }
    // The attribute the routes would fill is not there.
    cli::RunResult leak = Run("get", {Attacked(), "leak"});
    EXPECT_EQ(std::string::npos, (leak.out + leak.err).find(kSecret)) << leak.out << leak.err;
}

// -q leaves the warning out, as it leaves out the parser's.
TEST_P(ExternalEntities, QuietLeavesTheWarningOut) {
    for (const char* command : {"dump", "check"}) {
        SCOPED_TRACE(command);
        cli::RunResult r = Run(command, {"-q"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        // Nothing of the load (the sanitizer build's leak checker may add
        // its summary of Xerces-C++'s own leaks).
        EXPECT_EQ(std::string::npos, r.err.find("external entity")) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("arning")) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("targetdb")) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find(kSecret)) << r.out;
    }
}

// Allowed, the file is read: into the tree, or for the error route into the
// parser's message, which fails the load.
TEST_P(ExternalEntities, AllowedTheFileIsRead) {
    if (GetParam().route == Route::ErrorMessage) {
        cli::RunResult r = Run("dump", {"--allow-external-entities"});
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(kSecret)) << r.err;
        return;
    }
    cli::RunResult r = Run("get", {Attacked(), "leak", "--allow-external-entities"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::string(kSecret) + "\n", r.out);
    EXPECT_EQ(std::string::npos, r.err.find("not read")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Routes, ExternalEntities, ::testing::ValuesIn(kDatabases),
                         [](const ::testing::TestParamInfo<Database>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
