// targetdb: look inside a target database from the shell. Loads a database
// with its included files and dumps, queries, edits, flattens or exports it.
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Output.h"
#include "XmlName.h"

#ifndef TARGETDB_VERSION
#error "TARGETDB_VERSION must be defined by the build"
#endif

namespace {

using tool::Settings;

// The root filter as the library reads it, each tag followed by "/", from
// tags separated by commas, slashes or blanks ("board,cpu", "board/cpu").
std::string NormalizeRootFilter(const std::string& text) {
    std::string filter, tag;
    // Ends the tag collected so far. An empty tag adds nothing, so leading, trailing and repeated
    // separators vanish: ",board//cpu" becomes "board/cpu/".
    auto flush = [&] {
        if (!tag.empty())
            filter += tag + "/";
        tag.clear();
    };
    for (char c : text) {
        if (c == ',' || c == '/' || c == ' ' || c == '\t')
            flush();
        else
            tag += c;
    }
    // The last tag has no separator after it; without this call "board,cpu" would give only
    // "board/".
    flush();
    return filter;
}

// Length check for option texts that are handed to the library. CLI11 reads an empty result as a
// pass and any other as the error message. The validator is built on the first call and shared by
// the options that use it, and its empty description adds nothing to their help.
const CLI::Validator& FitsLibrary() {
    static const CLI::Validator v(
        [](std::string& text) {
            return tool::FitsLibrary(text)
                       ? std::string()
                       : "at most " + std::to_string(tool::kLibraryTextLimit) +
                             " characters allowed, got " + std::to_string(text.size());
        },
        "");
    return v;
}

// Options that change how a database is loaded, and where diagnostics go.
void AddLoadOptions(CLI::App* app, Settings& s) {
    // Each option stores straight into a field of `s`. The program and every subcommand register
    // this set with the same `s`, so an option has one effect whether it stands before or after
    // the subcommand's name.
    app->add_flag("--verbose", s.load.verbose,
                  "Show the library's progress lines while loading (on standard error)");
    app->add_flag("-q,--quiet", s.load.quiet,
                  "Leave out the library's own reports and warnings; errors are still given");
    app->add_flag("--no-includes", s.load.noIncludes,
                  "Keep include and instance elements as plain elements; load no other file");
    app->add_option("--root-filter", s.load.rootFilter,
                    "Accepted tags for a document's first element (board,cpu or board/cpu)")
        ->type_name("LIST")
        ->transform(CLI::Validator(
            [](std::string& text) {
                // Rewrites the argument in place, and CLI11 runs a transform ahead of the checks.
                // The length limit therefore applies to the normalized text, which can be longer
                // than what was typed: "board,cpu" has 9 characters, "board/cpu/" has 10.
                text = NormalizeRootFilter(text);
                return std::string();
            },
            ""))
        ->check(FitsLibrary());
    app->add_option("--schema", s.load.schema, "Validate against this XML schema")
        ->type_name("FILE")
        ->check(FitsLibrary());
    app->add_flag("--allow-external-entities", s.load.allowExternalEntities,
                  "Read external DTDs and entities from local files (only for files you trust)");
    app->add_option("--max-depth", s.load.maxDepth,
                    "Deepest nesting of elements a load accepts, through included files "
                    "(default 10000)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4294967295u).description(""));
}

// Options that change how output is written: XML, JSON or both.
enum Written { kXml = 1, kJson = 2 };
// `written` is a set of bits: the program itself passes kXml | kJson, which is 3, and so gets the
// options of both formats, while a subcommand passes only the format it writes. That decides what
// its --help lists; through fallthrough the program's own options are accepted there as well.
void AddOutputOptions(CLI::App* app, Settings& s, int written) {
    // capture_default_str copies the value `s.indent` has at this moment into the help text, so a
    // default has to be in place before the options are added.
    app->add_option("--indent", s.indent, "Blanks per level in written XML or JSON (0 to 64)")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(0u, 64u).description(""));
    if (written & kXml)
        app->add_flag("--attribute-lines", s.attributeLines,
                      "XML: each attribute on a line of its own (default: all on the element's "
                      "line)");
    if (written & kJson)
        app->add_flag("--compact", s.compact, "JSON: no whitespace at all");
}

// NAME=VALUE with NAME an XML name and VALUE text that an XML file can hold
// (whether it needs XML 1.1 is checked once the file is loaded).
const CLI::Validator& Assignment() {
    static const CLI::Validator v(
        [](std::string& text) {
            // Splitting at the first '=' leaves later ones to the value: "expr=a=b" is the name
            // "expr" with the value "a=b". "=x" is refused for its missing name, while "x=" goes
            // on with an empty value.
            std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
                return "expected NAME=VALUE, got '" + text + "'";
            std::string name = text.substr(0, eq);
            if (std::string problem = tool::NameProblem(name); !problem.empty())
                return problem + ", so no file could hold it";
            return tool::ValueProblem(name, text.substr(eq + 1), true);
        },
        "");
    return v;
}

// TAG or TAG:ID with TAG an XML name.
const CLI::Validator& NodeSpec() {
    static const CLI::Validator v(
        [](std::string& text) {
            // Without a colon, find gives npos and the whole text is the tag. The first colon
            // always ends the tag, so "a:b" is tag "a" with id "b", never a tag with a namespace
            // prefix. Only the tag is checked here; the id passes as it is.
            std::string tag = text.substr(0, text.find(':'));
            if (tag.empty())
                return "expected TAG or TAG:ID with a non-empty TAG, got '" + text + "'";
            if (std::string problem = tool::NameProblem(tag); !problem.empty())
                return problem + ", so no file could hold it";
            return std::string();
        },
        "");
    return v;
}

// For arguments that are a bare attribute name. The whole text has to be the name, so "irq=3" is
// refused, unlike in AttributeTest.
const CLI::Validator& AttributeName() {
    static const CLI::Validator v(
        [](std::string& text) {
            return tool::IsXmlName(text) ? std::string()
                                         : "'" + text + "' is not an XML attribute name";
        },
        "");
    return v;
}

// Accepts both forms of a filter on attributes by checking just the part before the first '=':
// "irq=3" and "irq" both come down to the name "irq". The value is not looked at.
const CLI::Validator& AttributeTest() {
    static const CLI::Validator v(
        [](std::string& text) {
            std::string name = text.substr(0, text.find('='));
            return tool::IsXmlName(name)
                       ? std::string()
                       : "expected NAME=VALUE or NAME with NAME an XML name, got '" + text + "'";
        },
        "");
    return v;
}

// Relies on kFooter, which explains PATH, being set on every subcommand that shows this text.
const char kPathHelp[] = "Node path: see PATH below";

// Printed below the help of the program and of each subcommand. The pieces are joined into one
// string by the compiler, and each doubled backslash prints as a single one.
const char kFooter[] =
    "PATH names one node by steps TAG (a node without an id), TAG:ID, and TAG[N] or TAG:ID[N] "
    "for the N-th of siblings with the same tag and id:\n"
    "  /DB_ROOT/board:b1/cpu:c0  from the root, as find prints it\n"
    "  /board:b1/cpu:c0          from the document element\n"
    "  cpu:c0, board:b1/cpu:c0   every node whose last steps these are\n"
    "A backslash goes before \\, /, [ and ] in an id, and also before : in a tag. A PATH that "
    "names several nodes is an error unless --first is given.\n\n"
    "Results go to standard output, every message to standard error; -o - writes to standard "
    "output. Options may come before or after the arguments.\n"
    "Exit status: 0 on success, 1 when an operation fails, 2 for a usage error.\n"
    "Run 'targetdb SUBCOMMAND --help' for the options of a subcommand.";

} // namespace

// Declares the command line, parses it into one Settings object and runs the function of the
// chosen subcommand, whose result becomes the exit status. The options hold references to fields
// of `s`, so `s` has to stay alive through the parse, and it is all that the function receives.
int main(int argc, char** argv) {
    // Comes before the parse because help texts and usage errors are already written to the
    // standard streams there.
    tool::PrepareStandardStreams();
    Settings s;
    CLI::App app{"Look inside a target database: a set of XML files tied together by include "
                 "and instance elements. Results go to standard output, every message to "
                 "standard error.",
                 "targetdb"};
    // The version macro has to expand to a quoted string, since it is joined to the literal before
    // it at compile time.
    app.set_version_flag("--version", "targetdb " TARGETDB_VERSION);
    // Exactly one subcommand has to be given; none, or a second one, is a usage error. The loop at
    // the end of main relies on this.
    app.require_subcommand(1);
    app.footer(kFooter);
    // A usage error starts like the tool's own messages.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return "targetdb: " + CLI::FailureMessage::simple(failed, e);
    });
    AddLoadOptions(&app, s);
    AddOutputOptions(&app, s, kXml | kJson);

    // Maps a subcommand's name to the function that carries it out, looked up after the parse.
    std::map<std::string, std::function<int(const Settings&)>> run;
    // Adds a subcommand with the parts that all of them share and records its function under the
    // same name. The caller then adds the arguments, and their order matters: positional words are
    // filled in the order of declaration, so FILE has to be added before PATH.
    auto subcommand = [&](const char* name, const char* description, auto function) {
        CLI::App* sub = app.add_subcommand(name, description);
        // Options of the tool that a subcommand does not list are still
        // taken wherever they stand.
        sub->fallthrough();
        sub->footer(kFooter);
        AddLoadOptions(sub, s);
        run[name] = function;
        return sub;
    };
    // Returns the option so that the caller can tie rules to it, such as required() or excludes().
    auto output = [&](CLI::App* sub, const char* description) {
        return sub->add_option("-o,--output", s.output, description)->type_name("FILE");
    };
    // How set, add and rm write their edit: the rendered tree to -o, or the
    // edit into the files that define what it changes with -i.
    auto editOutput = [&](CLI::App* sub) {
        CLI::Option* out =
            output(sub, "File to write the rendered tree to, - for standard output");
        CLI::Option* inPlace =
            sub->add_flag("-i,--in-place", s.inPlace,
                          "Write the edit into the files that define what it changes, "
                          "changing nothing else");
        // Giving both -o and -i is a usage error. The parser lets a command line with neither
        // through. Because --shared and --dry-run need -i while --force needs -o, this line also
        // keeps --force from being combined with those two.
        out->excludes(inPlace);
        sub->add_flag("--shared", s.shared,
                      "With -i: also write into a file the database loads more than once, "
                      "changing every node it builds")
            ->needs(inPlace);
        sub->add_flag("--dry-run", s.dryRun,
                      "With -i: print the change as a unified diff and write nothing")
            ->needs(inPlace);
        sub->add_flag("--force", s.force,
                      "With -o: write anyway over a file whose comments or character data "
                      "the rendered tree drops, and (fully expanded) siblings with one tag "
                      "and id, which a reload merges")
            ->needs(out);
    };
    // Belongs to the subcommands whose PATH has to come down to a single node: get, where, set,
    // add and rm.
    auto first = [&](CLI::App* sub) {
        sub->add_flag("--first", s.first,
                      "When PATH names several nodes, take the first instead of failing");
    };

    CLI::App* check =
        subcommand("check", "Load each file and say whether it loads", tool::RunCheck);
    // Fills `s.files`, as this subcommand accepts several databases; the ones that work on a
    // single database use `s.file`.
    check->add_option("FILE", s.files, "Database files")->required();

    CLI::App* dump = subcommand("dump", "Print the loaded tree", tool::RunDump);
    dump->add_option("FILE", s.file, "Database file")->required();
    dump->add_flag("--where", s.where, "Add each node's creating site, FILE:LINE:COLUMN");

    CLI::App* find = subcommand(
        "find", "Print the path of every node with this tag, id and attributes", tool::RunFind);
    find->add_option("FILE", s.file, "Database file")->required();
    // Optional: without a QUERY the field keeps the value Settings gave it.
    find->add_option("QUERY", s.query, "[TAG][:ID]; an empty TAG or ID matches any");
    find->add_flag("--where", s.where, "Add each node's creating site, FILE:LINE:COLUMN");
    find->add_option("--attr", s.attributes,
                     "Only nodes with this attribute value (NAME=VALUE) or attribute (NAME); "
                     "may be repeated")
        ->type_name("NAME[=VALUE]")
        ->check(AttributeTest());

    CLI::App* get =
        subcommand("get", "Print a node's path and attributes, or one attribute", tool::RunGet);
    get->add_option("FILE", s.file, "Database file")->required();
    get->add_option("PATH", s.path, kPathHelp)->required();
    // The third word after the subcommand, as in "get db.xml cpu:c0 irq". When it is left out,
    // `s.attribute` keeps its initial value.
    get->add_option("ATTRIBUTE", s.attribute, "Print only this attribute's value");
    first(get);

    // Not to be confused with the --where flag of dump, find and diff, which sets `s.where`; this
    // subcommand fills `s.path` and `s.attribute`.
    CLI::App* where = subcommand(
        "where", "Print where a node came from: its creating element, then each merged one",
        tool::RunWhere);
    where->add_option("FILE", s.file, "Database file")->required();
    where->add_option("PATH", s.path, kPathHelp)->required();
    where->add_option("ATTRIBUTE", s.attribute, "Print only the site that wrote this attribute");
    first(where);

    CLI::App* set = subcommand("set", "Set attributes of a node and save", tool::RunSet);
    set->add_option("FILE", s.file, "Database file")->required();
    set->add_option("PATH", s.path, kPathHelp)->required();
    // Takes the words after FILE and PATH, at least one of them, and each has to pass the check:
    // "set db.xml cpu:c0 a=1 b=2" makes two assignments.
    set->add_option("ASSIGNMENT", s.assignments, "Attribute to set")
        ->type_name("NAME=VALUE")
        ->required()
        ->check(Assignment());
    editOutput(set);
    set->add_flag("--expand", s.expand, "Write the fully expanded database");
    first(set);
    AddOutputOptions(set, s, kXml);

    CLI::App* add = subcommand("add", "Add a child node (with attributes) and save", tool::RunAdd);
    add->add_option("FILE", s.file, "Database file")->required();
    // PATH names the node that will hold the new one, hence a help text of its own: in "add db.xml
    // /board:b1 cpu:c1 freq=100" the parent is /board:b1 and NODE is cpu:c1.
    add->add_option("PATH", s.path, "Path of the parent node")->required();
    add->add_option("NODE", s.node, "Tag and id of the new node")
        ->type_name("TAG[:ID]")
        ->required()
        ->check(NodeSpec());
    // Unlike in set, assignments are not required, because a new node may have no attributes.
    add->add_option("ASSIGNMENT", s.assignments, "Attribute to set on the new node")
        ->type_name("NAME=VALUE")
        ->check(Assignment());
    editOutput(add);
    add->add_flag("--expand", s.expand, "Write the fully expanded database");
    first(add);
    AddOutputOptions(add, s, kXml);

    CLI::App* rm =
        subcommand("rm", "Remove a node with its subtree, or some of its attributes, and save",
                   tool::RunRemove);
    rm->add_option("FILE", s.file, "Database file")->required();
    rm->add_option("PATH", s.path, kPathHelp)->required();
    // Names after PATH narrow the removal: "rm db.xml cpu:c0" asks for the node with its subtree,
    // "rm db.xml cpu:c0 irq" for that one attribute.
    rm->add_option("ATTRIBUTE", s.names, "Remove only these attributes of the node")
        ->check(AttributeName());
    editOutput(rm);
    rm->add_flag("--expand", s.expand,
                 "Write the fully expanded database; needed to remove content that "
                 "came from an included file");
    first(rm);
    AddOutputOptions(rm, s, kXml);

    CLI::App* flatten =
        subcommand("flatten", "Write the fully expanded database", tool::RunFlatten);
    flatten->add_option("FILE", s.file, "Database file")->required();
    // Required here because there is no -i as an alternative and, unlike export, no default of
    // standard output; "-o -" has to be written out.
    output(flatten, "File to write, - for standard output")->required();
    // Sets the same field as the --force of the edits. It needs no tie to -o, which is mandatory
    // for this subcommand.
    flatten->add_flag("--force", s.force,
                  "Fully expanded, write siblings with one tag and id, which a reload merges");
    AddOutputOptions(flatten, s, kXml);

    CLI::App* includes =
        subcommand("includes", "Show which file includes which", tool::RunIncludes);
    includes->add_option("FILE", s.file, "Database file")->required();
    includes->add_flag("--dot", s.dot, "Write a Graphviz dot graph");

    CLI::App* exportJson = subcommand("export", "Write the tree as JSON", tool::RunExport);
    exportJson->add_option("FILE", s.file, "Database file")->required();
    output(exportJson, "File to write (default and -: standard output)");
    exportJson->add_flag("--no-path", s.noPaths,
                         "Leave out each node's path (for very deep trees, whose paths are long)");
    AddOutputOptions(exportJson, s, kJson);

    CLI::App* diff = subcommand(
        "diff",
        "Show what changed between two databases, node by node. Exit status: 0 when they are "
        "the same, 1 when they differ, 2 for trouble (a side that does not load completely, "
        "unless --allow-errors, or a usage error)",
        tool::RunDiff);
    // Exactly two words in a fixed order: the old file and then the new one, or with --git the
    // revision and then the file.
    diff->add_option("A B", s.diff.files,
                     "The old and the new database file; with --git, REV[..REV] and FILE")
        ->expected(2)
        ->required();
    diff->add_flag("--git", s.diff.git,
                   "Compare FILE in revision REV with the work tree, or in REV..REV2 (taken out "
                   "with git archive)");
    diff->add_flag("--ignore-includes", s.diff.ignoreIncludes,
                   "Leave out include and instance nodes and the href each laid over what it "
                   "loaded: a database split into files equals its flat twin");
    diff->add_flag("--order", s.diff.order,
                   "Also report changed orders of children and of attributes");
    diff->add_option("--ignore-attr", s.diff.ignored, "Leave out this attribute; may be repeated")
        ->type_name("NAME");
    // Kept in a variable so that --stat can exclude it: the two choose different forms of output
    // and cannot be given together.
    CLI::Option* json = diff->add_flag("--json", s.diff.json, "Write the changes as JSON records");
    diff->add_flag("--stat", s.diff.stat,
                   "One line per top-level subtree with its counts of changes")
        ->excludes(json);
    // Stored in the `s.where` that dump and find also use, not in `s.diff` like most of the
    // options around it.
    diff->add_flag("--where", s.where,
                   "Follow each line with the site that defines it, FILE:LINE:COLUMN");
    diff->add_flag("--allow-errors", s.diff.allowErrors,
                   "Compare a side that loaded with errors as far as it loaded");

    try {
        // CLI11 also throws for --help and --version, so the handler below serves successful runs
        // as well as usage errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A word where the subcommand belongs is reported as such, rather
        // than as a missing subcommand.
        if (app.get_subcommands().empty() && !app.remaining().empty() &&
            dynamic_cast<const CLI::RequiredError*>(&e)) {
            // For "targetdb frob db.xml" the first word that was not recognized is "frob", and
            // that is the one reported.
            std::cerr << "targetdb: unknown subcommand '" << app.remaining().front() << "'\n"
                      << "Run with --help for the list of subcommands.\n";
            return tool::kUsage;
        }
        // exit() prints the help, version or error text and returns 0 for the first two. CLI11 has
        // many nonzero codes of its own, and they all become kUsage. Standard output is finished
        // here too, since a help text may have gone there.
        int code = app.exit(e);
        return tool::FinishStandardOutput(code == 0 ? tool::kOk : tool::kUsage);
    }
    // Stands only if the loop has no subcommand to run, which the parse has already ruled out.
    int status = tool::kUsage;
    bool diffStatus = false; // 1 means "different" there: a failed write is trouble
    for (CLI::App* sub : app.get_subcommands()) {
        // get_subcommands() lists those found on the command line. at() finds the name because
        // every subcommand was added through the lambda that also fills `run`.
        status = run.at(sub->get_name())(s);
        diffStatus = sub == diff;
        break;
    }
    // Has to come before StandardOutputGood is asked, so that a failure while finishing the output
    // counts as well. If diff finds differences but its report cannot be written, the result is
    // kTrouble, not the 1 that a script would read as "different".
    int finished = tool::FinishStandardOutput(status);
    return diffStatus && !tool::StandardOutputGood() ? tool::kTrouble : finished;
}
