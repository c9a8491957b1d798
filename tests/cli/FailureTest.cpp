// Exit statuses and messages: 2 for every kind of usage error, 1 for every
// kind of failed operation, each naming the file and the cause on standard
// error. The library's own reports, warnings and trace go to standard error
// too, so standard output holds results only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "CaseName.h"
#include "Files.h"
#include "ToolRunner.h"

namespace {

// Table cases print by their names.
using testsupport::operator<<;

namespace fs = std::filesystem;

// One run of the tool and what it must leave behind. Cases fill it by position and may drop
// trailing fields, so one that sets ftsDir has to spell out outPattern as well, even when it wants
// the default; include_missing_ftsdir_without_slash writes "^$" for that reason. The pointers
// refer to string literals, which live as long as the program, so copies of a case stay valid.
struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold
    // nothing but letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* name;
    // What follows the program name on the command line; no_arguments leaves it empty. Besides
    // @TMP@ some cases use @EX@ and @SRC@. Expand is the one step between this list and the run,
    // so a new placeholder has to be one that it knows.
    std::vector<std::string> args; // run from tests/data/cli; @TMP@ is a fresh directory
    // Besides being compared with the tool's status, a value other than 0 turns on the check that
    // no o.xml was left in the temporary directory.
    int exitCode;
    // An ECMAScript pattern, searched for rather than matched in full. Without the multiline flag
    // ^ and $ stand for the ends of the whole text, so a pattern that has both also rules out
    // extra lines. max_depth_below_the_file_of_a_save begins with a newline instead of ^ because
    // the library's own report comes before the tool's message. A dot stops at a line end, so
    // schema_violated uses [\s\S]* to pass over further reports.
    const char* errPattern;        // searched for in standard error
    // The default matches empty text alone, so a case that says nothing about standard output
    // still asserts that it stayed empty. A case whose run prints results has to give its own
    // pattern.
    const char* outPattern = "^$"; // searched for in standard output
    // Null adds no FTS_DIR to the run's environment. The value is used as a plain prefix:
    // "/nonexistent/fts" leads to the expected name /nonexistent/ftstargetDB/nowhere.xml, while
    // "/nonexistent/fts/" leads to the directory /nonexistent/fts/targetDB/.
    const char* ftsDir = nullptr;  // FTS_DIR for the run
};

const FailureCase kFailureCases[] = {
    // Usage errors, each message with the tool's prefix.
    {"no_arguments",
     {},
     2,
     "^targetdb: A subcommand is required\nRun with --help for more information\\.\n$"},
    {"unknown_subcommand",
     {"frobnicate", "valid.xml"},
     2,
     "^targetdb: unknown subcommand 'frobnicate'\n"},
    {"missing_file",
     {"dump"},
     2,
     "^targetdb: FILE is required\nRun with --help for more information\\.\n$"},
    {"extra_argument",
     {"dump", "valid.xml", "extra.xml"},
     2,
     "^targetdb: The following argument was not expected: extra\\.xml\n"},
    {"unknown_option",
     {"dump", "--bogus", "valid.xml"},
     2,
     "^targetdb: The following argument was not expected: --bogus\nRun with --help for more "
     "information\\.\n$"},
    {"unknown_short_option",
     {"dump", "-x", "valid.xml"},
     2,
     "^targetdb: The following argument was not expected: -x\n"},
    {"unknown_option_before_subcommand",
     {"--bogus", "dump", "valid.xml"},
     2,
     "^targetdb: The following argument was not expected: --bogus\n"},
    {"assignment_without_equals",
     {"set", "valid.xml", "cpu:c0", "freq", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: expected NAME=VALUE, got 'freq'\n"},
    {"assignment_without_name",
     {"set", "valid.xml", "cpu:c0", "=5", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: expected NAME=VALUE, got '=5'\n"},
    {"set_without_assignment",
     {"set", "valid.xml", "cpu:c0", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT is required\n"},
    {"set_without_output",
     {"set", "valid.xml", "cpu:c0", "a=1"},
     2,
     "^targetdb: valid.xml: give -o FILE to write the rendered tree, or -i to write the edit into "
     "the files that define what it changes\n"},
    {"add_without_tag",
     {"add", "valid.xml", "board:b1", ":x", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: NODE: expected TAG or TAG:ID with a non-empty TAG, got ':x'\n"},
    {"negative_indent",
     {"flatten", "valid.xml", "-o", "@TMP@/o.xml", "--indent", "-1"},
     2,
     "^targetdb: --indent: Value -1 not in range 0 to 64\n"},
    {"indent_not_a_number",
     {"export", "valid.xml", "--indent", "two"},
     2,
     "^targetdb: --indent: Value two not in range 0 to 64\n"},
    {"root_filter_too_long",
     {"check", "--root-filter", std::string(260, 'x') + "/", "valid.xml"},
     2,
     "^targetdb: --root-filter: at most 259 characters allowed"},
    {"option_without_value",
     {"check", "valid.xml", "--schema"},
     2,
     "^targetdb: --schema: 1 required FILE missing\nRun with --help for more information\\.\n$"},
    {"output_without_value",
     {"flatten", "valid.xml", "-o"},
     2,
     "^targetdb: --output: 1 required FILE missing\n"},
    // Names that no XML file can hold are refused before anything is written.
    {"set_name_not_xml",
     {"set", "valid.xml", "cpu:c0", "bad name=v", "--expand", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: 'bad name' is not an XML name"},
    {"add_tag_not_xml",
     {"add", "valid.xml", "board:b1", "9lives:x", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: NODE: '9lives' is not an XML name"},
    {"add_attribute_name_not_xml",
     {"add", "valid.xml", "board:b1", "led:1", "a<b=1", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: 'a<b' is not an XML name"},
    {"set_name_two_colons",
     {"set", "valid.xml", "cpu:c0", "a:b:c=1", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: 'a:b:c' is not an XML name: has more than one ':'"},
    {"set_name_names_the_character",
     {"set", "valid.xml", "cpu:c0", "bad name=v", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: 'bad name' is not an XML name: holds U\\+0020, which no XML name "
     "may hold"},
    // Values and prefixes that no file could hold, or that this file's
    // version cannot, are refused before anything is written.
    {"set_value_not_utf8",
     {"set", "valid.xml", "cpu:c0", "v=a\xff", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: the value of 'v' is not valid UTF-8 \\(byte 0xFF at offset 1\\)\n"},
    {"set_value_not_a_character",
     {"set", "valid.xml", "cpu:c0", "v=\xef\xbf\xbe", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: the value of 'v' holds U\\+FFFE, which is not a character of XML\n"},
    {"set_value_surrogate",
     {"set", "valid.xml", "cpu:c0", "v=\xed\xa0\x80", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ASSIGNMENT: the value of 'v' is not valid UTF-8 \\(byte 0xED at offset 0\\)\n"},
    {"set_control_in_xml_1_0",
     {"set", "valid.xml", "cpu:c0", "v=\x1b[0m", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: the value of 'v' holds U\\+001B, a control character that XML 1.0 "
     "cannot hold\n$"},
    {"add_id_control_in_xml_1_0",
     {"add", "valid.xml", "board:b1", "led:\x07", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: the value of 'id' holds U\\+0007, a control character that XML 1.0 "
     "cannot hold\n$"},
    {"set_undeclared_prefix",
     {"set", "valid.xml", "cpu:c0", "x:y=1", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: the prefix 'x' of 'x:y' is not declared; give xmlns:x=URI on this "
     "node or set it on an element above it\n$"},
    {"add_undeclared_prefix",
     {"add", "valid.xml", "board:b1", "led:1", "x:y=1", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: the prefix 'x' of 'x:y' is not declared"},
    {"set_prefix_xmlns",
     {"set", "valid.xml", "cpu:c0", "xmlns:xmlns=urn:x", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: the prefix 'xmlns' is bound by XML itself and cannot be declared\n$"},
    {"set_empty_declaration_in_xml_1_0",
     {"set", "valid.xml", "cpu:c0", "xmlns:x=", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: valid.xml: 'xmlns:x' is empty: only XML 1.1 lets a declaration undo a prefix\n$"},
    {"rm_attribute_name_not_xml",
     {"rm", "valid.xml", "cpu:c0", "1x", "-o", "@TMP@/o.xml"},
     2,
     "^targetdb: ATTRIBUTE: '1x' is not an XML attribute name"},
    {"find_attr_name_not_xml",
     {"find", "valid.xml", "--attr", "a b=1"},
     2,
     "^targetdb: --attr: expected NAME=VALUE or NAME with NAME an XML name, got 'a b=1'\n"},
    // Paths that are no paths.
    {"path_ends_in_slash",
     {"get", "valid.xml", "board:b1/"},
     2,
     "^targetdb: board:b1/: not a node path: the path has an empty step"},
    {"path_index_zero",
     {"get", "addresses.xml", "register[0]"},
     2,
     "not a node path: the index of 'register\\[0\\]' counts from 1"},
    {"path_index_unclosed",
     {"get", "addresses.xml", "register[2"},
     2,
     "not a node path: the index of 'register\\[2' has no closing"},
    {"path_stray_bracket",
     {"get", "addresses.xml", "field:a]b"},
     2,
     "not a node path: 'field:a\\]b' has a '\\]' without '\\['"},
    // The limit on nesting: a load stops at the first element past it, which
    // the library reports as a fatal error and the tool names as the cause.
    {"max_depth_zero",
     {"check", "--max-depth", "0", "valid.xml"},
     2,
     "^targetdb: --max-depth: Value 0 not in range 1 to 4294967295\n"},
    {"max_depth_below_the_file",
     {"check", "--max-depth", "1", "valid.xml"},
     1,
     "^\n\nFatal Error: in file /[^\n]*/valid\\.xml, line 3, char 17\nMessage: element nested "
     "deeper than the limit of 1 levels\n\nvalid\\.xml: failed, status -1: "
     "/[^\n]*/valid\\.xml:3:17: "
     "element nested deeper than the limit of 1 levels\n$"},
    {"max_depth_below_the_file_of_a_save",
     {"flatten", "--max-depth", "1", "valid.xml", "-o", "@TMP@/o.xml"},
     1,
     "\ntargetdb: /[^\n]*/valid\\.xml:3:17: element nested deeper than the limit of 1 levels\n$"},
    {"max_depth_at_the_file",
     {"check", "--max-depth", "2", "valid.xml"},
     0,
     "^$",
     "ok, 2 elements"},

    // Failed operations, and where their messages go.
    {"file_not_found", {"dump", "nosuch.xml"}, 1, "^targetdb: nosuch\\.xml: file not found\n$"},
    {"directory_without_default",
     {"dump", "expected/"},
     1,
     "^targetdb: expected/: is a directory without Default\\.xml\n$"},
    {"file_is_a_device",
     {"dump", "/dev/null"},
     1,
     "^targetdb: /dev/null: is a device, not a file\n$"},
    {"not_well_formed",
     {"dump", "unclosed.xml"},
     1,
     "^\n\nFatal Error: in file [^\n]*unclosed\\.xml, line 4, char [0-9]+\nMessage: .+\n\n"
     "targetdb: [^\n]*/unclosed\\.xml:4:[0-9]+: not well-formed: .+\n$"},
    {"quiet_keeps_only_the_error",
     {"dump", "-q", "unclosed.xml"},
     1,
     "^targetdb: [^\n]*/unclosed\\.xml:4:[0-9]+: not well-formed: .+\n$"},
    {"include_missing",
     {"find", "missing-include.xml", "cpu"},
     1,
     "^Error: Unable to load included file: nowhere\\.xml from [^\n]*missing-include\\.xml\n"
     "targetdb: [^\n]*/missing-include\\.xml:3:[0-9]+: include could not be loaded: "
     "nowhere\\.xml\n$"},
    {"include_missing_ftsdir_without_slash",
     {"find", "-q", "missing-include.xml", "cpu"},
     1,
     "^targetdb: [^\n]*/missing-include\\.xml:3:[0-9]+: include could not be loaded: "
     "nowhere\\.xml \\(also looked for /nonexistent/ftstargetDB/nowhere\\.xml: "
     "FTS_DIR is used as a prefix, so it should end in '/'\\)\n$",
     "^$",
     "/nonexistent/fts"},
    {"include_missing_ftsdir_with_slash",
     {"find", "-q", "missing-include.xml", "cpu"},
     1,
     "missing-include\\.xml:3:[0-9]+: include could not be loaded: nowhere\\.xml \\(also looked "
     "in /nonexistent/fts/targetDB/\\)\n$",
     "^$",
     "/nonexistent/fts/"},
    {"included_file_not_well_formed",
     {"get", "-q", "broken-include.xml", "board:b1"},
     1,
     "^targetdb: [^\n]*/unclosed\\.xml:4:[0-9]+: not well-formed: .+ \\(included from "
     "[^\n]*/broken-include\\.xml:3:[0-9]+\\)\n$"},
    {"included_directory",
     {"check", "-q", "include-dir.xml"},
     1,
     // (no end anchor: the sanitizer build names the Xerces-C++ leak it suppresses)
     "^include-dir\\.xml: failed, status -1: [^\n]*/include-dir\\.xml:[0-9]+:[0-9]+: included "
     "file [^\n]*/merge is a directory: .+\n"},
    {"include_cycle",
     {"check", "include-cycle-a.xml"},
     1,
     "^Error: Recursive include of file: include-cycle-a\\.xml from [^\n]*include-cycle-b\\.xml\n"
     "include-cycle-a\\.xml: failed, status -1: [^\n]*/include-cycle-b\\.xml:[0-9]+:[0-9]+: "
     "recursive include of file: include-cycle-a\\.xml\n$"},
    {"check_names_each_failure",
     {"check", "-q", "valid.xml", "nosuch.xml", "unclosed.xml", "missing-include.xml"},
     1,
     "^nosuch\\.xml: failed, status -2: file not found\n"
     "unclosed\\.xml: failed, status [1-9][0-9]*: [^\n]*/unclosed\\.xml:4:[0-9]+: not "
     "well-formed: .+\n"
     "missing-include\\.xml: failed, status -1: [^\n]*/missing-include\\.xml:3:[0-9]+: include "
     "could not be loaded: nowhere\\.xml\n$",
     "^valid\\.xml: ok, 2 elements, 2 attributes, 1 file\n$"},
    {"includes_shows_failed_include",
     {"includes", "-q", "missing-include.xml"},
     1,
     "include could not be loaded: nowhere\\.xml",
     "^missing-include\\.xml\n  include href=\"nowhere\\.xml\" id=\"gone\" \\(not loaded\\)\n$"},
    {"includes_lists_each_failed_instance",
     {"includes", "-q", "twin-missing.xml"},
     1,
     "^targetdb: [^\n]*/twin-missing\\.xml:4:[0-9]+: include could not be loaded: gone\\.xml\n"
     "targetdb: [^\n]*/twin-missing\\.xml:5:[0-9]+: include could not be loaded: gone\\.xml\n$",
     "^twin-missing\\.xml\n  instance href=\"gone\\.xml\" id=\"A\" \\(not loaded\\)\n"
     "  instance href=\"gone\\.xml\" id=\"B\" \\(not loaded\\)\n$"},
    // Both failed instances are one edge of the graph, labelled with both ids.
    {"includes_dot_joins_the_failed_instances",
     {"includes", "-q", "--dot", "twin-missing.xml"},
     1,
     "could not be loaded: gone\\.xml",
     "\n  \"twin-missing\\.xml\" -> \"gone\\.xml\" \\[label=\"A, B\", style=dashed\\];\n}\n$"},
    {"find_finds_nothing",
     {"find", "valid.xml", "gpu"},
     1,
     "^targetdb: valid\\.xml: no node matches 'gpu'\n$"},
    {"find_id_finds_nothing",
     {"find", "valid.xml", ":c9"},
     1,
     "^targetdb: valid\\.xml: no node matches ':c9'\n$"},
    {"find_attr_finds_nothing",
     {"find", "valid.xml", "--attr", "id=c9"},
     1,
     "^targetdb: valid\\.xml: no node matches '' --attr 'id=c9'\n$"},
    {"get_path_finds_nothing",
     {"get", "valid.xml", "board:b1/gpu:g0"},
     1,
     "^targetdb: valid\\.xml: no node matches the path 'board:b1/gpu:g0'\n$"},
    // Earlier steps are steps, not text that the node's path contains.
    {"get_path_is_no_substring",
     {"get", "@EX@/evalboard/Default.xml", "c0/peripheral:uart1"},
     1,
     "no node matches the path 'c0/peripheral:uart1'\n$"},
    // A tag alone names a node without an id; the message names those with one.
    {"get_tag_without_its_id",
     {"get", "valid.xml", "board/cpu"},
     1,
     "no node matches the path 'board/cpu'; with ids: /DB_ROOT/board:b1/cpu:c0\n$"},
    {"get_path_matches_several",
     {"get", "@EX@/evalboard/Default.xml", "register:BAUD"},
     1,
     "^targetdb: [^\n]*: the path 'register:BAUD' matches 3 nodes \\(give one of these, or "
     "--first for the first\\):\n"
     "  /DB_ROOT/board:evb3200/soc:soc0/peripheral:uart0/register:BAUD\n"
     "  /DB_ROOT/board:evb3200/soc:soc0/peripheral:uart1/register:BAUD\n"
     "  /DB_ROOT/board:evb3200/soc:soc0/peripheral:uart2/register:BAUD\n$"},
    {"set_path_matches_several",
     {"set", "addresses.xml", "register", "a=1", "-o", "@TMP@/o.xml"},
     1,
     "the path 'register' matches 3 nodes"},
    {"get_attribute_missing",
     {"get", "valid.xml", "cpu:c0", "freq"},
     1,
     "^targetdb: [^\n]*/valid\\.xml:3:17: /DB_ROOT/board:b1/cpu:c0 has no attribute 'freq'\n$"},
    {"set_path_finds_nothing",
     {"set", "valid.xml", "gpu:g0", "a=1", "-o", "@TMP@/o.xml"},
     1,
     "no node matches the path 'gpu:g0'"},
    {"add_parent_finds_nothing",
     {"add", "valid.xml", "gpu:g0", "x:1", "-o", "@TMP@/o.xml"},
     1,
     "no node matches the path 'gpu:g0'"},
    {"set_root",
     {"set", "valid.xml", "/DB_ROOT", "a=1", "-o", "@TMP@/o.xml"},
     1,
     "^targetdb: valid\\.xml: /DB_ROOT is not saved; set attributes of the document element"},
    // Expanded output has no include elements: the edit would reach nothing.
    {"set_include_element_expanded",
     {"set", "@EX@/evalboard/Default.xml", "instance:soc0", "hse=x", "--expand", "-o",
      "@TMP@/o.xml"},
     1,
     "^targetdb: [^\n]*: /DB_ROOT/board:evb3200/instance:soc0 is an include element, which "
     "--expand leaves out of the output; set the values on /DB_ROOT/board:evb3200/soc:soc0, "
     "the content it loaded, or save without --expand\n$"},
    {"add_under_include_element_expanded",
     {"add", "@EX@/evalboard/Default.xml", "instance:soc0", "led:1", "--expand", "-o",
      "@TMP@/o.xml"},
     1,
     "instance:soc0 is an include element, which --expand leaves out of the output; add under "
     "/DB_ROOT/board:evb3200/soc:soc0"},
    {"rm_root",
     {"rm", "valid.xml", "/DB_ROOT", "-o", "@TMP@/o.xml"},
     1,
     "^targetdb: valid\\.xml: /DB_ROOT cannot be removed"},
    {"rm_attribute_missing",
     {"rm", "valid.xml", "cpu:c0", "id", "freq", "-o", "@TMP@/o.xml"},
     1,
     "^targetdb: [^\n]*/valid\\.xml:3:17: /DB_ROOT/board:b1/cpu:c0 has no attribute 'freq'\n$"},
    // Kept include elements cannot leave out what an included file holds
    // (an instance element of the included file, here).
    {"rm_included_content",
     {"rm", "@EX@/evalboard/Default.xml", "soc:soc0/instance:uart1", "-o", "@TMP@/o.xml"},
     1,
     "^targetdb: [^\n]*: /DB_ROOT/board:evb3200/soc:soc0/instance:uart1 comes from "
     "[^\n]*/soc/es3200\\.xml, "
     "loaded by the instance element /DB_ROOT/board:evb3200/instance:soc0; a save that keeps "
     "include elements cannot remove content of an included file: remove that instance "
     "element, or give --expand to write the fully expanded database\n$"},
    {"rm_attribute_of_included_content",
     {"rm", "@EX@/evalboard/Default.xml", "peripheral:uart1", "irq", "-o", "@TMP@/o.xml"},
     1,
     "/peripheral:uart1 comes from [^\n]*/soc/peripherals/uart\\.xml, loaded by the instance "
     "element /DB_ROOT/board:evb3200/soc:soc0/instance:uart1; [^\n]*included file: give "
     "--expand"},
    {"flatten_output_not_writable",
     {"flatten", "valid.xml", "-o", "@TMP@/no/dir/o.xml"},
     1,
     "^targetdb: [^\n]*/no/dir/o\\.xml: cannot write the output file \\(No such file or "
     "directory\\)\n$"},
    {"flatten_output_device_full",
     {"flatten", "valid.xml", "-o", "/dev/full"},
     1,
     "^targetdb: /dev/full: cannot write the output file \\(No space left on device\\)\n$"},
    {"set_output_not_writable",
     {"set", "valid.xml", "cpu:c0", "a=1", "-o", "@TMP@/no/dir/o.xml"},
     1,
     "cannot write the output file"},
    {"export_output_not_writable",
     {"export", "valid.xml", "-o", "@TMP@/no/dir/o.json"},
     1,
     "^targetdb: [^\n]*/no/dir/o\\.json: cannot write the output file \\(No such file or "
     "directory\\)\n$"},
    {"export_output_device_full",
     {"export", "valid.xml", "-o", "/dev/full"},
     1,
     "^targetdb: /dev/full: cannot write the output file \\(No space left on device\\)\n$"},
    {"schema_not_found",
     {"check", "--schema", "nosuch.xsd", "valid.xml"},
     1,
     "^targetdb: nosuch\\.xsd: schema file not found\n$"},
    {"schema_violated",
     {"check", "--schema", "board.xsd", "invalid.xml"},
     1,
     "^\n\nError: in file [^\n]*invalid\\.xml, line 3, char [0-9]+\nMessage: .+\n\n[\\s\\S]*"
     "invalid\\.xml: failed, status [1-9][0-9]*: [^\n]*/invalid\\.xml:3:[0-9]+: invalid: .+\n$"},
    // The filter names tags with or without the final slash; a document it
    // refuses is a failure, not an empty success.
    {"root_filter_refuses",
     {"check", "--root-filter", "soc,cpu", "valid.xml"},
     1,
     "^valid\\.xml: failed, status 0: the root filter 'soc/cpu/' does not accept the "
     "document's first element, so nothing was loaded\n$"},
    {"root_filter_refuses_dump",
     {"dump", "valid.xml", "--root-filter", "soc"},
     1,
     "^targetdb: valid\\.xml: the root filter 'soc/' does not accept"},

    // Successes that sit next to the failures above.
    {"schema_satisfied",
     {"check", "--schema", "board.xsd", "valid.xml"},
     0,
     "^$",
     "^valid\\.xml: ok, 2 elements, 2 attributes, 1 file\n$"},
    {"root_filter_with_commas",
     {"check", "--root-filter", "soc,board", "valid.xml"},
     0,
     "^$",
     "^valid\\.xml: ok, 2 elements"},
    {"root_filter_with_slashes",
     {"check", "--root-filter", "soc/board", "valid.xml"},
     0,
     "^$",
     "^valid\\.xml: ok, 2 elements"},
    {"warning_on_stderr",
     {"find", "warning.xml", "cpu"},
     0,
     "^\n\nWarning: in file [^\n]*warning\\.xml, line [0-9]+, char [0-9]+\nMessage: .+\n\n$",
     "^/DB_ROOT/board:b1/cpu:c0\n$"},
    {"quiet_drops_warning",
     {"find", "--quiet", "warning.xml", "cpu"},
     0,
     "^$",
     "^/DB_ROOT/board:b1/cpu:c0\n$"},
    {"verbose_trace_on_stderr",
     {"dump", "--verbose", "valid.xml"},
     0,
     "Found element: board\n with id = b1\n",
     "^Tag: DB_ROOT\n  Tag: board\n      id = b1\n    Tag: cpu\n        id = c0\n$"},
    {"options_after_arguments",
     {"dump", "valid.xml", "--indent", "3", "--no-includes"},
     0,
     "^$",
     "^Tag: DB_ROOT\n"},
    {"options_between_arguments",
     {"get", "valid.xml", "-q", "cpu:c0", "--first", "id"},
     0,
     "^$",
     "^c0\n$"},
    // An include element without href is an ordinary element, written also
    // when the output is expanded.
    {"set_hrefless_include_expanded",
     {"set", "@SRC@/tests/data/load/include/nohref.xml", "include:x", "a=1", "--expand", "-o", "-"},
     0,
     "^$",
     "<include id=\"x\" a=\"1\"/>"},
    // Help and the version go to standard output, without the prefix.
    {"help", {"--help"}, 0, "^$", "Usage:"},
    {"subcommand_help",
     {"get", "--help"},
     0,
     "^$",
     "^Print a node's path and attributes, or one attribute\nUsage: targetdb get "},
    {"version", {"--version"}, 0, "^$", "^targetdb 1\\.0\\.0\n$"},
};

// Holds no state of its own: the test body makes its directory, options and result afresh, so
// cases can run alone, in another order or in parallel processes.
class ExitStatus : public ::testing::TestWithParam<FailureCase> {};

// Runs the tool once for the case, then checks status, standard error, standard output and
// leftover output in turn. The checks are EXPECTs, so a wrong status does not hide a wrong
// message, and one run shows all that differs.
TEST_P(ExitStatus, AndMessages) {
    const FailureCase& c = GetParam();
    // Has to outlive both the run and the look for o.xml at the end, so it is a local of the whole
    // body and not a temporary inside the call.
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    cli::RunOptions options;
    // Relative names such as valid.xml and board.xsd are found from here. The tool repeats a name
    // as it was typed, which is why many patterns can start with "targetdb: valid\\.xml:" and need
    // no directory.
    options.cwd = cli::DataDir();
    // The test for null matters because the value goes into a string pair; cases without ftsDir
    // must not reach this push.
    if (c.ftsDir)
        options.env.push_back({"FTS_DIR", c.ftsDir});
    // Expansion waits until now because the temporary directory's name is not known when the table
    // is built.
    cli::RunResult r = cli::RunTool(cli::Expand(c.args, tmp), options);
    // Both streams are printed with a wrong status, since the tool's message usually tells why the
    // status is not the expected one.
    EXPECT_EQ(r.exitCode, c.exitCode) << "stdout:\n" << r.out << "stderr:\n" << r.err;
    // The pattern is compiled here and not in the table, so a malformed one throws inside its own
    // case, where GoogleTest reports it as that case's failure, and the other cases still run.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.errPattern)))
        << "stderr:\n"
        << r.err << "does not match: " << c.errPattern;
    // For the cases that leave outPattern out this is the check that messages went to standard
    // error and not here.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.outPattern)))
        << "stdout:\n"
        << r.out << "does not match: " << c.outPattern;
    // Refused or failed edits must not leave a file behind, for instance a set with the value
    // "a\xff". The look is for o.xml directly in the temporary directory, so a failing case that
    // should be covered has to use "-o @TMP@/o.xml"; one that writes to /dev/full or @TMP@/no/dir
    // is judged by its status and messages. Successful runs are left out because they may write
    // their output.
    if (c.exitCode != 0) {
        EXPECT_FALSE(fs::exists(tmp + "/o.xml")) << "a failed run wrote its output";
    }
}

// ValuesIn copies the table into the generator. The lambda replaces GoogleTest's running numbers
// with the case names, so a test is called Cli/ExitStatus.AndMessages/no_arguments and can be
// picked by a filter that stays right when cases are added or moved.
INSTANTIATE_TEST_SUITE_P(Cli, ExitStatus, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO named as the file to load is said to be one; nothing waits on it.
TEST(NotAFile, Fifo) {
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    // An ASSERT, because without the pipe the tool would meet a missing file and the checks below
    // would report a misleading message. Mode 0600 lets the owner read and write, so permissions
    // are not what stops the load.
    ASSERT_EQ(mkfifo((tmp + "/pipe").c_str(), 0600), 0);
    // No process has the pipe open for writing, so a tool that opened it for reading in the usual
    // blocking way would hang here instead of failing.
    cli::RunResult r = cli::RunTool({"check", tmp + "/pipe"});
    EXPECT_EQ(r.exitCode, 1);
    // Compared as exact text, so the temporary path needs no regex escaping. The status is -2, the
    // same as for nosuch.xml in the table: the named file itself could not be taken, as opposed to
    // -1 for a missing include met during a load.
    EXPECT_EQ(r.err, tmp + "/pipe: failed, status -2: is a FIFO, not a file\n");
}

// The library holds file names of at most 259 characters. A file whose full
// name is longer exists but cannot be loaded, and the message says so; an
// include that would reach such a file says it as well.
TEST(LongNames, SayTheLength) {
    // Three ways to reach a name that is too long: the file given directly, the file reached
    // through an include, and a short file name used from a deep current directory. They share one
    // tree, and the expected lengths are computed from it because the temporary directory's name
    // differs between runs.
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    std::string deep = tmp;
    // Grows the path by 41 characters a step, a slash and 40 letters, until it has at least 262.
    // From a temporary path of 20 characters that takes six steps and gives 266. The directory
    // alone is then past 259, which the last run below relies on, while its single components stay
    // short enough for ordinary file systems.
    while (deep.size() < 262)
        deep += "/" + std::string(40, 'd');
    fs::create_directories(deep);
    // The file must exist and be well-formed, so that the length of its name is the one thing left
    // to stop the load.
    testsupport::WriteFile(deep + "/board.xml", "<board id=\"b1\"/>");
    // The message counts the characters of the resolved name. Where the temporary directory is
    // reached through a symbolic link, that differs from the length of the path as typed, so
    // canonical is needed to get the same number. It requires the directory to exist, hence the
    // place after create_directories.
    std::string full = fs::canonical(deep).string() + "/board.xml";
    // Continuing the example of 20 characters, with no links in the path: 266 for the directory
    // plus 10 for "/board.xml" makes 276.
    std::string length = std::to_string(full.size());
    // Reached from the top of the temporary tree, relative to it.
    std::string relative = fs::relative(deep, tmp).string();
    testsupport::WriteFile(tmp + "/top.xml",
                           "<top><include href=\"" + relative + "/board.xml\"/></top>");
    // Pairs a command line with the whole of standard error. The arguments hold real paths and
    // skip Expand, so placeholders would not be replaced here.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"check", "-q", deep + "/board.xml"},
         deep + "/board.xml: failed, status -2: its full name is " + length +
             " characters long, and the library holds file names of at most 259 characters\n"},
        // At the include element, whose start tag ends the one line.
        {{"check", "-q", tmp + "/top.xml"},
         tmp + "/top.xml: failed, status -1: " + fs::canonical(tmp).string() + "/top.xml:1:" +
             std::to_string(
                 std::string("<top><include href=\"" + relative + "/board.xml\"/>").size() + 1) +
             ": include could not be loaded: " + relative + "/board.xml (its full name is " +
             length +
             " characters long, and the library holds file names of at most 259 characters)\n"},
    };
    // The first text starts with the path as typed and status -2, the second with status -1 and
    // the including file's canonical path. Its column is the length of the text up to the end of
    // the include tag plus one: 20 characters before the href's value, 255 in it and 3 after make
    // 278, so column 279 in the example.
    for (const Case& c : cases) {
        cli::RunResult r = cli::RunTool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // A short name fails the same way when the current directory is deep.
    cli::RunOptions inDeep;
    // top.xml is given by a short absolute path, so what is too long now is the current directory
    // and not the file.
    inDeep.cwd = deep;
    cli::RunResult r = cli::RunTool({"check", "-q", tmp + "/top.xml"}, inDeep);
    EXPECT_EQ(r.exitCode, 1);
    // The number is the length of the resolved directory name without a file name, 266 in the
    // example. The status is -2 again because the load fails before top.xml is read; with -1 the
    // text would be the include error from the second case above.
    EXPECT_EQ(r.err, tmp + "/top.xml: failed, status -2: the current directory's name is " +
                         std::to_string(fs::canonical(deep).string().size()) +
                         " characters long, and the library holds file names of at most 259 "
                         "characters\n");
}

// An include chain deeper than the library allows: the library's own line
// names the limit, and the tool repeats it as the cause, at the include
// element of the last file it loaded.
TEST(IncludeLimits, DepthShowsTheLibrarysLine) {
    // Builds a chain f0.xml, f1.xml and so on, loads its head, and checks that the library's
    // report and the tool's own line agree on the limit, the refused file and the file that asked
    // for it.
    testsupport::TempDir temp;
    const std::string tmp = temp.path();
    // Has to stay well above the limit of 64. The refused file, f65.xml, then exists and has a
    // valid successor, so the failure can come from the depth and not from a missing file.
    const int files = 70;
    // Writes f0.xml to f69.xml, one line apiece, where file i includes file i + 1. The id repeats
    // the file's number, which changes the length of the line and so the column expected below.
    for (int i = 0; i < files; ++i)
        testsupport::WriteFile(tmp + "/f" + std::to_string(i) + ".xml",
                               "<n id=\"" + std::to_string(i) + "\"><include href=\"f" +
                                   std::to_string(i + 1) + ".xml\"/></n>");
    // Ends the chain without an include. If the limit were not applied, the load would succeed and
    // the status would be 0, so the test would notice.
    testsupport::WriteFile(tmp + "/f" + std::to_string(files) + ".xml", "<leaf/>");
    // Run without -q, which would drop the library's own line that the regex below looks for.
    cli::RunResult r = cli::RunTool({"check", tmp + "/f0.xml"});
    EXPECT_EQ(r.exitCode, 1);
    // Holds iterators into r.err, so r must stay alive and unchanged while the groups are read.
    std::smatch m;
    // Group 1 is the wording from "the include depth limit" up to the file name, group 2 the full
    // path of f64.xml. Taking the path from the output avoids guessing how the library spells the
    // temporary directory. An ASSERT, since the check below would read empty groups after a failed
    // search.
    ASSERT_TRUE(
        std::regex_search(r.err, m,
                          std::regex("^Error: Exceeded (the include depth limit of 64 with file: "
                                     "f65\\.xml) from ([^\n]*/f64\\.xml)\n")))
        << r.err;
    // The position just past the include tag in f64.xml: 11 characters for the n tag and 25 for
    // the include make 36, so column 37.
    std::string column =
        std::to_string(std::string("<n id=\"64\"><include href=\"f65.xml\"/>").size() + 1);
    // A search and not an equality, because the library's line comes first and the tool's line
    // starts with the directory of f0.xml. Group 1 begins after the verb because the library
    // writes "Exceeded" and the tool "exceeded".
    EXPECT_NE(r.err.find("f0.xml: failed, status -1: " + m[2].str() + ":1:" + column +
                         ": exceeded " + m[1].str() + "\n"),
              std::string::npos)
        << r.err;
}

// The default limit on nesting holds a file one level deeper than it, and
// --max-depth lets the same file load.
TEST(NestingLimit, DefaultStopsAndMaxDepthRaises) {
    // Places one element exactly one level past the default limit, so the test fails if the limit
    // moves by one in either direction or if --max-depth is ignored.
    testsupport::TempDir temp;
    const std::string file = temp.path() + "/deep.xml";
    std::string text;
    // Counts from 1 to 10000, so it opens 10000 elements and reaches the default limit without
    // passing it.
    for (int i = 1; i < 10001; ++i)
        text += "<d>";
    text += "\n<x/>";
    // Must run as often as the opening loop, or the raised run would fail as not well-formed.
    for (int i = 1; i < 10001; ++i)
        text += "</d>";
    testsupport::WriteFile(file, text + "\n");
    const std::string cause = "element nested deeper than the limit of 10000 levels";

    cli::RunResult r = cli::RunTool({"check", file});
    EXPECT_EQ(r.exitCode, 1);
    // The whole text is fixed: first the library's report, then the tool's line with the same
    // position and cause. Nothing else may follow, so the load has to stop at this first element
    // past the limit and not report again.
    EXPECT_EQ(r.err, "\n\nFatal Error: in file " + file + ", line 2, char 5\nMessage: " + cause +
                         "\n\n" + file + ": failed, status -1: " + file + ":2:5: " + cause + "\n");
    // One more than the default is just enough for the innermost element, which shows that the
    // limit itself is still allowed.
    cli::RunResult raised = cli::RunTool({"check", "--max-depth", "10001", file});
    EXPECT_EQ(raised.exitCode, 0) << raised.err;
    // 10000 nested elements and the one inside them give 10001, which confirms that the whole file
    // was loaded and not cut off at the old limit.
    EXPECT_EQ(raised.out, file + ": ok, 10001 elements, 0 attributes, 1 file\n");
}

} // namespace
