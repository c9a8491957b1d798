// targetdb: look inside a target database from the shell. Loads a database
// with its included files and dumps, queries, edits, flattens or exports it.
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "util/TextField.h"

#ifndef TARGETDB_VERSION
#error "TARGETDB_VERSION must be defined by the build"
#endif

namespace {

using tool::Settings;

// Options that change how a database is loaded.
void AddLoadOptions(CLI::App* app, Settings& s) {
    static const CLI::Validator fitsLibrary(
        [](std::string& text) {
            return tool::FitsLibrary(text)
                       ? std::string()
                       : "at most " + std::to_string(kMaxTextLength) + " characters allowed";
        },
        "");
    app->add_flag("--verbose", s.load.verbose, "Show the library's progress lines while loading");
    app->add_flag("--no-includes", s.load.noIncludes,
                  "Keep include and instance elements as plain elements; load no other file");
    app->add_option("--root-filter", s.load.rootFilter,
                    "Accepted tags for a document's first element, each followed by '/' "
                    "(e.g. board/soc/)")
        ->type_name("LIST")
        ->check(fitsLibrary);
    app->add_option("--schema", s.load.schema, "Validate against this XML schema")
        ->type_name("FILE")
        ->check(fitsLibrary);
}

// Options that change how output is written.
void AddOutputOptions(CLI::App* app, Settings& s) {
    app->add_option("--indent", s.indent, "Blanks per level in written XML or JSON (0 to 64)")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(0u, 64u).description(""));
    app->add_flag("--compact", s.compact,
                  "XML: attributes on the element's line; JSON: no whitespace");
}

const CLI::Validator& Assignment() {
    static const CLI::Validator v(
        [](std::string& text) {
            std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
                return "expected NAME=VALUE, got '" + text + "'";
            return std::string();
        },
        "");
    return v;
}

const CLI::Validator& NodeSpec() {
    static const CLI::Validator v(
        [](std::string& text) {
            if (text.empty() || text[0] == ':')
                return "expected TAG or TAG:ID with a non-empty TAG, got '" + text + "'";
            return std::string();
        },
        "");
    return v;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    CLI::App app{"Look inside a target database: a set of XML files tied together by include "
                 "and instance elements.",
                 "targetdb"};
    app.set_version_flag("--version", "targetdb " TARGETDB_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 on success, 1 when an operation fails, 2 for a usage error.\n"
               "Run 'targetdb SUBCOMMAND --help' for the options of a subcommand.");
    AddLoadOptions(&app, s);
    AddOutputOptions(&app, s);

    std::map<std::string, std::function<int(const Settings&)>> run;
    auto subcommand = [&](const char* name, const char* description, auto function) {
        CLI::App* sub = app.add_subcommand(name, description);
        AddLoadOptions(sub, s);
        run[name] = function;
        return sub;
    };

    CLI::App* check =
        subcommand("check", "Load each file and say whether it loads", tool::RunCheck);
    check->add_option("FILE", s.files, "Database files")->required();

    CLI::App* dump = subcommand("dump", "Print the loaded tree", tool::RunDump);
    dump->add_option("FILE", s.file, "Database file")->required();

    CLI::App* find =
        subcommand("find", "Print the path of every node with this tag and id", tool::RunFind);
    find->add_option("FILE", s.file, "Database file")->required();
    find->add_option("QUERY", s.query, "[TAG][:ID]; an empty TAG or ID matches any");

    CLI::App* get =
        subcommand("get", "Print a node's path and attributes, or one attribute", tool::RunGet);
    get->add_option("FILE", s.file, "Database file")->required();
    get->add_option("PATH", s.path, "Node path, e.g. soc:soc0/peripheral:uart1")->required();
    get->add_option("ATTRIBUTE", s.attribute, "Print only this attribute's value");

    CLI::App* set = subcommand("set", "Set attributes of a node and save", tool::RunSet);
    set->add_option("FILE", s.file, "Database file")->required();
    set->add_option("PATH", s.path, "Node path")->required();
    set->add_option("ASSIGNMENT", s.assignments, "Attribute to set")
        ->type_name("NAME=VALUE")
        ->required()
        ->check(Assignment());
    set->add_option("-o,--output", s.output, "File to write")->type_name("FILE")->required();
    set->add_flag("--expand", s.expand, "Write the fully expanded database");
    AddOutputOptions(set, s);

    CLI::App* add = subcommand("add", "Add a child node (with attributes) and save", tool::RunAdd);
    add->add_option("FILE", s.file, "Database file")->required();
    add->add_option("PATH", s.path, "Path of the parent node")->required();
    add->add_option("NODE", s.node, "Tag and id of the new node")
        ->type_name("TAG[:ID]")
        ->required()
        ->check(NodeSpec());
    add->add_option("ASSIGNMENT", s.assignments, "Attribute to set on the new node")
        ->type_name("NAME=VALUE")
        ->check(Assignment());
    add->add_option("-o,--output", s.output, "File to write")->type_name("FILE")->required();
    add->add_flag("--expand", s.expand, "Write the fully expanded database");
    AddOutputOptions(add, s);

    CLI::App* flatten =
        subcommand("flatten", "Write the fully expanded database", tool::RunFlatten);
    flatten->add_option("FILE", s.file, "Database file")->required();
    flatten->add_option("-o,--output", s.output, "File to write")->type_name("FILE")->required();
    AddOutputOptions(flatten, s);

    CLI::App* includes =
        subcommand("includes", "Show which file includes which", tool::RunIncludes);
    includes->add_option("FILE", s.file, "Database file")->required();
    includes->add_flag("--dot", s.dot, "Write a Graphviz dot graph");

    CLI::App* exportJson = subcommand("export", "Write the tree as JSON", tool::RunExport);
    exportJson->add_option("FILE", s.file, "Database file")->required();
    exportJson->add_option("-o,--output", s.output, "File to write instead of standard output")
        ->type_name("FILE");
    AddOutputOptions(exportJson, s);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A word where the subcommand belongs is reported as such, rather
        // than as a missing subcommand.
        if (app.get_subcommands().empty() && !app.remaining().empty() &&
            dynamic_cast<const CLI::RequiredError*>(&e)) {
            std::cerr << "targetdb: unknown subcommand '" << app.remaining().front() << "'\n"
                      << "Run with --help for the list of subcommands.\n";
            return tool::kUsage;
        }
        int code = app.exit(e);
        return code == 0 ? tool::kOk : tool::kUsage;
    }
    for (CLI::App* sub : app.get_subcommands())
        return run.at(sub->get_name())(s);
    return tool::kUsage;
}
