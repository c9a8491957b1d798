#include "Commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "Address.h"
#include "IncludeOutput.h"
#include "Merges.h"
#include "Output.h"
#include "SourceWrite.h"
#include "Tree.h"
#include "XmlName.h"
#include "XmlText.h"

namespace tool {

namespace fs = std::filesystem;

void Error(const std::string& subject, const std::string& cause) {
    std::cout.flush();
    std::fflush(stdout);
    std::cerr << "targetdb: " << Shown(std::cerr, subject) << ": " << Shown(std::cerr, cause)
              << std::endl;
}

namespace {

// JSON text with DEL and the C1 controls (U+0080-U+009F, in UTF-8) written
// as \u escapes; they can only stand inside strings, where that is the same.
std::string EscapeJsonControls(const std::string& json) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(json[i]);
        unsigned code;
        if (c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < json.size() &&
                   static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(json[++i]);
        } else {
            out += json[i];
            continue;
        }
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0x0F];
    }
    return out;
}

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

bool CheckLoadOptions(const LoadOptions& options) {
    if (!options.schema.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(options.schema, ec)) {
            Error(options.schema, "schema file not found");
            return false;
        }
        std::string full = fs::absolute(options.schema).string();
        if (!FitsLibrary(full)) {
            Error(options.schema, "schema file name too long: its full name is " +
                                      std::to_string(full.size()) +
                                      " characters long, and the library holds at most " +
                                      std::to_string(kLibraryTextLimit));
            return false;
        }
    }
    return true;
}

namespace {

std::string FilterRejection(const LoadOptions& options) {
    return "the root filter '" + options.rootFilter +
           "' does not accept the document's first element, so nothing was loaded";
}

// Names on standard error each included file the root filter left out.
void PrintFilterWarnings(const std::string& file, const LoadOptions& options,
                         const LoadResult& result) {
    if (options.quiet)
        return;
    for (const auto& [element, included] : result.filteredIncludes)
        std::cerr << Shown(std::cerr, file) << ": warning: " << Shown(std::cerr, ToString(element))
                  << ": root filter '" << Shown(std::cerr, options.rootFilter)
                  << "' left out included file " << Shown(std::cerr, included) << std::endl;
}

// Loads `file`; on failure says why on standard error.
bool LoadOrReport(Database& database, const std::string& file, const LoadOptions& options,
                  LoadResult& result) {
    result = database.Load(file, options, LibraryLinesFor(options));
    if (result.ok() && !result.rejectedByFilter) {
        PrintFilterWarnings(file, options, result);
        return true;
    }
    if (result.rejectedByFilter) {
        Error(file, FilterRejection(options));
        return false;
    }
    for (const Cause& cause : DescribeFailure(result, options.verbose))
        Error(cause.place.empty() ? file : cause.place, cause.text);
    return false;
}

// Where a node came from, to name it in a message: its creating site, or
// `file` when it has none.
std::string Where(Database& database, DBNode* node, const std::string& file) {
    std::vector<Place> sites = database.Sites(node);
    return sites.empty() ? file : ToString(sites.front());
}

} // namespace

void PrintWarnings(const std::string& file, const LoadResult& result,
                   const LoadOptions& options) {
    if (options.quiet)
        return;
    for (const ParseReport& report : result.reports)
        if (report.severity == TARGETDB_SEVERITY_WARNING)
            std::cerr << Shown(std::cerr, file) << ": warning: " << Shown(std::cerr, report.file)
                      << ":" << report.line << ":" << report.column << ": "
                      << Shown(std::cerr, report.message) << std::endl;
    if (result.droppedText > 0)
        std::cerr << Shown(std::cerr, file) << ": warning: character data of "
                  << Plural(result.droppedText, "element") << " is not kept; first at "
                  << Shown(std::cerr, ToString(result.firstDroppedText)) << std::endl;
}

namespace {

// Checks the load options and loads the command's file, reporting a failure.
bool OpenForCommand(Database& database, const Settings& settings, LoadResult& result) {
    return CheckLoadOptions(settings.load) &&
           LoadOrReport(database, settings.file, settings.load, result);
}

std::string OutputName(const std::string& output) {
    return output == "-" ? "standard output" : output;
}

// With --expand, include elements are left out of what is written, so an
// edit of one would reach nothing: say so and name the content it loaded.
bool RefuseIncludeEdit(Database& database, Addresses& addresses, const Settings& settings,
                       DBNode* node, const char* instead) {
    if (!settings.expand || settings.load.noIncludes || !IsIncludeElement(database, node))
        return false;
    std::string message =
        addresses.Of(node) + " is an include element, which --expand leaves out of the output";
    if (DBNode* loaded = LoadedBy(database, node))
        message += "; " + std::string(instead) + " " + addresses.Of(loaded) +
                   ", the content it loaded, or save without --expand";
    else
        message += "; save without --expand";
    Error(settings.file, message);
    return true;
}

// The root is never written: only the document element and what is below it.
bool RefuseRoot(Database& database, const Settings& settings, DBNode* node, const char* what) {
    if (node != database.db().GetRoot())
        return false;
    Error(settings.file, std::string("/DB_ROOT is not saved; ") + what +
                             " the document element or a node below it");
    return true;
}

bool ApplyAssignments(Database& database, Addresses& addresses, DBNode* node,
                      const Settings& settings) {
    for (const std::string& assignment : settings.assignments) {
        std::size_t eq = assignment.find('=');
        std::string name = assignment.substr(0, eq);
        std::string value = assignment.substr(eq + 1);
        if (database.IsNull(database.db().SetAttribute(node, name.c_str(), value.c_str()))) {
            Error(settings.file, "could not set " + name + " on " + addresses.Of(node));
            return false;
        }
    }
    return true;
}

// Whether `prefix` is declared for `node`: by an xmlns:PREFIX attribute of
// it or of an element above it, the innermost one deciding.
bool DeclaredAbove(Database& database, DBNode* node, std::string_view prefix) {
    const std::string name = "xmlns:" + std::string(prefix);
    for (DBNode* n = node; !database.IsNull(n); n = n->GetParent()) {
        DBAttribute* a = n->FindAttribute(name.c_str());
        if (!database.IsNull(a))
            return a->GetValue()[0] != '\0';
    }
    return false;
}

// "" when the edit writes only text that loads back, else why not: each
// value holds characters of the file's XML version, each declaration is one
// a parser accepts, and each prefix of `tag` (when not empty) and of the
// attribute names is declared on `scope`, above it, or by the assignments,
// which go on the edited node.
std::string EditTextProblem(Database& database, DBNode* scope, const std::string& tag,
                            const std::vector<std::string>& assignments, bool xml11) {
    std::set<std::string, std::less<>> declared;
    std::vector<std::string> names;
    for (const std::string& assignment : assignments) {
        std::size_t eq = assignment.find('=');
        std::string name = assignment.substr(0, eq);
        std::string value = assignment.substr(eq + 1);
        if (std::string problem = ValueProblem(name, value, xml11); !problem.empty())
            return problem;
        if (IsDeclaration(name)) {
            if (std::string problem = DeclarationProblem(name, value, xml11); !problem.empty())
                return problem;
            if (name != "xmlns" && !value.empty())
                declared.emplace(targetdb::xmltext::LocalPartOf(name));
        } else {
            names.push_back(name);
        }
    }
    if (!tag.empty())
        names.insert(names.begin(), tag);
    for (const std::string& name : names) {
        std::string_view prefix = targetdb::xmltext::PrefixOf(name);
        if (prefix.empty() || prefix == "xml")
            continue;
        if (prefix == "xmlns")
            return "'" + name + "' uses the prefix 'xmlns', which only namespace declarations "
                                "may use";
        if (declared.count(prefix) == 0 && !DeclaredAbove(database, scope, prefix))
            return "the prefix '" + std::string(prefix) + "' of '" + name +
                   "' is not declared; give xmlns:" + std::string(prefix) +
                   "=URI on this node or set it on an element above it";
    }
    return "";
}

// Checks the edit's text against the loaded file, as a usage error.
bool RefuseEditText(Database& database, const Settings& settings, const LoadResult& result,
                    DBNode* scope, const std::string& tag) {
    std::string problem = EditTextProblem(database, scope, tag, settings.assignments,
                                          DeclaresXml11(result.resolved));
    if (problem.empty())
        return false;
    Error(settings.file, problem);
    return true;
}

// Why the library refuses to write the tree in either form, as far as the
// tool can tell: no document element, or the first name, value or prefix
// that no XML file of the database's version holds.
std::string RefusalCause(Database& database, bool expanded, bool xml11) {
    DBNode* top = database.db().GetRoot()->GetFirstChild();
    while (expanded && !database.IsNull(top) && IsIncludeElement(database, top))
        top = top->GetNextSibling();
    if (database.IsNull(top))
        return "the database has no document element left to write";
    Addresses addresses(database);
    std::string cause;
    ForEachInDocumentOrder(database, [&](DBNode* node, int depth) {
        if (!cause.empty() || depth == 0)
            return;
        std::string problem = NameProblem(node->GetTag());
        if (problem.empty() && targetdb::xmltext::PrefixOf(node->GetTag()) != "xml" &&
            !targetdb::xmltext::PrefixOf(node->GetTag()).empty() &&
            !DeclaredAbove(database, node, targetdb::xmltext::PrefixOf(node->GetTag())))
            problem = "the prefix of its tag is not declared";
        for (DBAttribute* a = node->GetFirstAttribute(); problem.empty() && !database.IsNull(a);
             a = a->GetNext()) {
            std::string_view name = a->GetName();
            std::string_view prefix = targetdb::xmltext::PrefixOf(name);
            problem = NameProblem(name);
            if (problem.empty())
                problem = ValueProblem(name, a->GetValue(), xml11);
            if (problem.empty() && IsDeclaration(name))
                problem = DeclarationProblem(name, a->GetValue(), xml11);
            else if (problem.empty() && !prefix.empty() && prefix != "xml" &&
                     !DeclaredAbove(database, node, prefix))
                problem = "the prefix of '" + std::string(name) + "' is not declared";
        }
        if (!problem.empty())
            cause = addresses.Of(node) + ": " + problem;
    });
    if (!cause.empty())
        return cause;
    // What a reload would read otherwise: an ordinary element named include
    // or instance with an href, or elements beside the document element.
    TargetDBStructure& structure = database.structure();
    ForEachInDocumentOrder(database, [&](DBNode* node, int depth) {
        if (!cause.empty() || depth == 0 || !database.IsNull(structure.GetLastGrafted(node)))
            return;
        const std::string tag = node->GetTag();
        if ((tag == "include" || tag == "instance") && !database.IsNull(node->FindAttribute("href")))
            cause = addresses.Of(node) + ": an ordinary " + tag +
                    " element with an href, which a reload would follow";
    });
    if (!cause.empty())
        return cause;
    DBNode* first = database.db().GetRoot()->GetFirstChild();
    if (!database.IsNull(structure.GetLastGrafted(first))) {
        DBNode* after = structure.GetLastGrafted(first)->GetNextSibling();
        if (!database.IsNull(after))
            return addresses.Of(after) + " was written inside the top " +
                   std::string(first->GetTag()) +
                   " element, and one document element cannot hold it beside the content";
    }
    return "it would hold a name, a namespace prefix or a value that no parser reads back";
}

// A name in `folder` ("" for the current one) that no file has.
std::string UnusedName(const std::string& folder) {
    const std::string stem = (folder.empty() ? std::string(".") : folder) + "/.targetdb-check-" +
                             std::to_string(getpid()) + "-";
    for (unsigned n = 0;; ++n) {
        std::string name = stem + std::to_string(n) + ".xml";
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(name, ec)))
            return name;
    }
}

// The problem a saved file would have when loaded back: "" when it gives the
// `expected` tree. The bytes written to `saved` are loaded from memory as a
// file in `directory` ("" for the current one), where the output is to be
// read from (its hrefs and schema names are read from there), so that
// nothing more is written there and it need not be writable. Loading it
// replaces the tree.
std::string ReloadProblem(Database& database, const Settings& settings, const std::string& saved,
                          const std::vector<SnapshotEntry>& expected,
                          const std::string& directory) {
    std::string text;
    if (!ReadWholeFile(saved, text))
        return "the written file could not be read back";
    LoadResult reload =
        database.LoadText(UnusedName(directory), text, settings.load, LibraryLines::Nowhere);
    if (!reload.missingIncludes.empty())
        return "its include " + reload.missingIncludes.front().href + " would not be found from " +
               (directory.empty() ? "." : directory);
    if (!reload.ok())
        return "it would not load: " + DescribeFailure(reload, false).front().ToString();
    return CompareSnapshots(expected, TakeSnapshot(database));
}

// A file of the other kind of save, written to check whether it would do
// instead, in the system's temporary directory unless `directory` is given;
// removed when done.
class TrialFile {
public:
    explicit TrialFile(const std::string& directory) {
        std::string folder = directory;
        if (folder.empty()) {
            std::error_code ec;
            folder = fs::temp_directory_path(ec).string();
            if (ec)
                folder = "/tmp";
        }
        std::string pattern = folder + "/.targetdb-check.XXXXXX";
        int fd = mkostemp(&pattern[0], O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~TrialFile() {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    TrialFile(const TrialFile&) = delete;
    TrialFile& operator=(const TrialFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes the tree to the command's output: fully expanded, or keeping the
// include elements. Such a file holds, of the included content, only what
// the top file and the edits put there, and its hrefs are read from its own
// folder. The library refuses a save that would not load back. As a second
// guard every file is written first (beside the output, or in the system's
// temporary directory for standard output or a device) and loaded back with
// the settings of the command's own load, from memory as a file beside the
// output (beside `input` for standard output or a device), and delivered
// only when it loads as the same tree.
// When it does not and `otherKind` is set (set, add, rm), the other kind of
// save is tried the same way and suggested only when it would do.
int Save(Database& database, const Settings& settings, bool keepIncludes, const std::string& input,
         bool otherKind) {
    const std::string shown = OutputName(settings.output);
    const std::string inputDirectory = fs::path(input).parent_path().string();
    OutputFile out;
    if (!out.Open(settings.output)) {
        Error(shown, "cannot write the output file (" + out.Cause() + ")");
        return kFailed;
    }
    const std::string unchanged = out.Replaces() ? "; any previous file is unchanged" : "";
    const std::string path = out.Path();
    if (path.empty()) {
        Error(shown, "cannot make a temporary file to write (" + out.Cause() + ")");
        return kFailed;
    }
    const bool followed = !settings.load.noIncludes; // include elements loaded their files
    const bool xml11 = DeclaresXml11(input);
    // Taken before any save: the kept file loads as the tree itself, the
    // expanded one as the tree without the include elements.
    const std::vector<SnapshotEntry> expected =
        TakeSnapshot(database, !keepIncludes && followed);
    std::vector<SnapshotEntry> otherExpected;
    // The saved file is checked from the folder its hrefs will be read
    // from: the output's own, or, when it replaces the database file itself,
    // the folder of the name the database was loaded by, so that a database
    // reached through a link is checked as the load read it (from the
    // link's folder, not its target's).
    std::error_code sameError;
    const bool replacesInput = out.Replaces() && fs::equivalent(settings.output, input, sameError);
    const std::string directory = replacesInput  ? inputDirectory
                                  : out.Replaces() ? out.Directory()
                                                   : inputDirectory;
    std::unique_ptr<TrialFile> other;
    const bool compact = !settings.attributeLines;
    TargetDB& db = database.db();

    // Whether the other kind of save would load back, said as advice; the
    // tree is replaced when it is tried.
    auto otherAdvice = [&](const std::string& written) -> std::string {
        if (!otherKind)
            return "";
        std::unique_ptr<TrialFile> trial;
        const std::string* file = &written;
        if (written.empty()) {
            trial = std::make_unique<TrialFile>("");
            if (trial->Path().empty() || db.SaveFile(trial->Path().c_str(), settings.indent,
                                                     compact, !keepIncludes) != 0)
                return "";
            file = &trial->Path();
        }
        if (!ReloadProblem(database, settings, *file, otherExpected, directory).empty())
            return "";
        return keepIncludes ? "; --expand writes the fully expanded database"
                            : "; without --expand the include elements are kept and the file "
                              "loads back";
    };
    if (otherKind)
        otherExpected = TakeSnapshot(database, keepIncludes && followed);

    // Written fully expanded, siblings with one tag and id become separate
    // elements that a reload merges: refused, naming them, unless forced;
    // forced, the file is written without the reload check, which the merge
    // would fail.
    bool merging = false;
    if (!keepIncludes && followed) {
        std::vector<std::pair<DBNode*, DBNode*>> merges = MergingSiblings(database);
        merging = !merges.empty();
        if (merging && !settings.force) {
            Addresses addresses(database);
            std::string names;
            for (const auto& [earlier, later] : merges)
                names += (names.empty() ? "" : ", ") + addresses.Of(later) + " into " +
                         addresses.Of(earlier);
            Error(shown, "not written: written fully expanded, siblings with one tag and id "
                         "would merge on reload: " +
                             names + "; --force writes them anyway" + otherAdvice(""));
            return kFailed;
        }
    }

    errno = 0;
    if (db.SaveFile(path.c_str(), settings.indent, compact, keepIncludes) != 0) {
        int error = errno != 0 ? errno : EIO;
        // A failed write and a refusal both give -1; the library refuses
        // the content alone, so a refused save is refused into /dev/null too.
        if (db.SaveFile("/dev/null", settings.indent, compact, keepIncludes) == 0) {
            Error(shown, "cannot write the output file (" + std::string(std::strerror(error)) +
                             ")" + unchanged);
            return kFailed;
        }
        std::string cause;
        if (keepIncludes && db.SaveFile("/dev/null", settings.indent, compact, false) == 0)
            cause = "with the include elements kept, an edit in included content cannot be "
                    "written so that a reload finds its node (an element on the way has no id or "
                    "repeats an earlier sibling's tag and id, its id was edited, or it lies "
                    "beside the top element), or a reload would read the file otherwise (content "
                    "of an included file was removed, an element was merged into an include "
                    "element, or siblings would merge)";
        else
            cause = RefusalCause(database, !keepIncludes && followed, xml11);
        Error(shown, "not written: " + cause + otherAdvice(""));
        return kFailed;
    }
    if (otherKind) {
        // Written now: the reload below replaces the tree.
        other = std::make_unique<TrialFile>("");
        if (other->Path().empty() ||
            db.SaveFile(other->Path().c_str(), settings.indent, compact, !keepIncludes) != 0)
            other.reset();
    }
    std::string problem =
        merging ? std::string() : ReloadProblem(database, settings, path, expected, directory);
    if (!problem.empty()) {
        std::string message =
            std::string("not written: ") +
            (keepIncludes ? "with the include elements kept, " : "written fully expanded, ") +
            problem;
        if (other)
            message += otherAdvice(other->Path());
        Error(shown, message);
        return kFailed;
    }
    other.reset(); // delivering to a closed pipe may end the process
    if (!out.Commit()) {
        Error(shown, "cannot write the output file (" + out.Cause() + ")" + unchanged);
        return kFailed;
    }
    return kOk;
}

// A --attr selection: NAME=VALUE, or NAME for any value.
struct AttributeTest {
    std::string name;
    std::string value;
    bool anyValue;
};

std::vector<AttributeTest> ReadAttributeTests(const std::vector<std::string>& texts) {
    std::vector<AttributeTest> tests;
    for (const std::string& text : texts) {
        std::size_t eq = text.find('=');
        if (eq == std::string::npos)
            tests.push_back({text, "", true});
        else
            tests.push_back({text.substr(0, eq), text.substr(eq + 1), false});
    }
    return tests;
}

bool PassesAttributeTests(Database& database, DBNode* node,
                          const std::vector<AttributeTest>& tests) {
    for (const AttributeTest& test : tests) {
        DBAttribute* a = node->FindAttribute(test.name.c_str());
        if (database.IsNull(a) || (!test.anyValue && test.value != a->GetValue()))
            return false;
    }
    return true;
}

} // namespace

void SplitTagId(const std::string& text, std::string& tag, std::string& id) {
    std::size_t colon = text.find(':');
    tag = text.substr(0, colon);
    id = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

int RunCheck(const Settings& settings) {
    if (!CheckLoadOptions(settings.load))
        return kFailed;
    Database database;
    int status = kOk;
    for (const std::string& file : settings.files) {
        // The parser's warnings are printed once, by PrintWarnings.
        LoadResult result = database.Load(file, settings.load, LibraryLinesFor(settings.load, true));
        if (!result.ok() || result.rejectedByFilter) {
            std::string causes;
            if (result.rejectedByFilter)
                causes = FilterRejection(settings.load);
            else
                for (const Cause& cause : DescribeFailure(result, settings.load.verbose))
                    causes += (causes.empty() ? "" : "; ") + cause.ToString();
            std::cout.flush();
            std::cerr << Shown(std::cerr, file) << ": failed, status " << result.status << ": "
                      << Shown(std::cerr, causes) << std::endl;
            PrintWarnings(file, result, settings.load);
            status = kFailed;
            continue;
        }
        TreeCounts counts = CountTree(database);
        std::set<std::string> files{result.resolved};
        for (const IncludeLink& link :
             CollectIncludes(database, result.resolved, !settings.load.noIncludes))
            if (!link.target.empty())
                files.insert(link.target);
        std::cout << Shown(std::cout, file) << ": ok, " << Plural(counts.elements, "element") << ", "
                  << Plural(counts.attributes, "attribute") << ", " << Plural(files.size(), "file")
                  << std::endl;
        PrintWarnings(file, result, settings.load);
        PrintFilterWarnings(file, settings.load, result);
    }
    return status;
}

int RunDump(const Settings& settings) {
    Database database;
    LoadResult result;
    if (!OpenForCommand(database, settings, result))
        return kFailed;
    // On a terminal the tool writes the dump itself, in the library's form,
    // so that the values in it can be escaped.
    if (settings.where || StandardOutputIsTerminal()) {
        WriteDump(database, std::cout, settings.where);
        StandardOutputGood();
        return kOk;
    }
    std::cout.flush();
    database.db().GetRoot()->Print(stdout, 0);
    StandardOutputGood();
    return kOk;
}

int RunFind(const Settings& settings) {
    Database database;
    LoadResult result;
    if (!OpenForCommand(database, settings, result))
        return kFailed;
    std::string tag, id;
    SplitTagId(settings.query, tag, id);
    std::vector<AttributeTest> tests = ReadAttributeTests(settings.attributes);
    TargetDB& db = database.db();
    Addresses addresses(database);
    std::size_t found = 0;
    for (DBNode* node = db.FindNode(db.GetRoot(), tag.c_str(), id.c_str()); !database.IsNull(node);
         node = db.FindNode(node, tag.c_str(), id.c_str())) {
        if (!PassesAttributeTests(database, node, tests))
            continue;
        std::cout << Shown(std::cout, addresses.Of(node));
        if (settings.where) {
            std::vector<Place> sites = database.Sites(node);
            std::cout << '\t'
                      << (sites.empty() ? std::string("-")
                                        : Shown(std::cout, ToString(sites.front())));
        }
        std::cout << "\n";
        ++found;
        if (!StandardOutputGood())
            return kFailed;
    }
    if (found == 0) {
        std::string what = "'" + settings.query + "'";
        for (const std::string& a : settings.attributes)
            what += " --attr '" + a + "'";
        Error(settings.file, "no node matches " + what);
        return kFailed;
    }
    return kOk;
}

namespace {

// What get, where, set, add and rm work on: the command's file loaded, the
// node that settings.path names and, when settings.attribute is given, that
// attribute of it.
struct Target {
    Database database;
    LoadResult result;
    Addresses addresses{database};
    DBNode* node = nullptr;
    DBAttribute* attribute = nullptr;

    // Loads the file and finds the node and attribute, reporting what fails.
    // Returns kOk or the exit status to give.
    int Open(const Settings& settings) {
        if (!OpenForCommand(database, settings, result))
            return kFailed;
        int status;
        node = ResolveOne(addresses, settings.file, settings.path, settings.first, status);
        if (!node)
            return status;
        if (settings.attribute.empty())
            return kOk;
        attribute = node->FindAttribute(settings.attribute.c_str());
        if (database.IsNull(attribute)) {
            Error(Where(database, node, settings.file),
                  addresses.Of(node) + " has no attribute '" + settings.attribute + "'");
            return kFailed;
        }
        return kOk;
    }

    // For set and add: refuses an edit of the root, or of an include element
    // that --expand leaves out; `what` and `instead` name the edit in the
    // message.
    bool RefuseEdit(const Settings& settings, const char* what, const char* instead) {
        return RefuseRoot(database, settings, node, what) ||
               RefuseIncludeEdit(database, addresses, settings, node, instead);
    }

    // Saves the edited tree to the command's output, keeping the include
    // elements unless --expand is given.
    int SaveEdit(const Settings& settings) {
        if (settings.inPlace)
            return WriteAtSource(database, settings);
        if (RefuseLossyOutput(settings))
            return kFailed;
        return Save(database, settings, !settings.expand, result.resolved, true);
    }
};

} // namespace

int RunGet(const Settings& settings) {
    Target target;
    if (int status = target.Open(settings); status != kOk)
        return status;
    if (target.attribute) {
        std::cout << Shown(std::cout, target.attribute->GetValue()) << "\n";
        return kOk;
    }
    Database& database = target.database;
    DBNode* node = target.node;
    std::cout << Shown(std::cout, target.addresses.Of(node)) << "\n";
    std::cout.flush();
    for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext()) {
        // The library's form of an attribute line, written by the tool on a
        // terminal so that the name and value can be escaped.
        if (StandardOutputIsTerminal())
            std::cout << "  " << Shown(std::cout, a->GetName()) << " = "
                      << Shown(std::cout, a->GetValue()) << "\n";
        else
            a->Print(stdout, 0);
    }
    StandardOutputGood();
    return kOk;
}

int RunWhere(const Settings& settings) {
    Target target;
    if (int status = target.Open(settings); status != kOk)
        return status;
    Database& database = target.database;
    if (target.attribute) {
        Place site = database.AttributeSite(target.node, target.attribute);
        if (site.empty()) {
            Error(settings.file, "no element wrote attribute '" + settings.attribute + "' of " +
                                     target.addresses.Of(target.node));
            return kFailed;
        }
        std::cout << Shown(std::cout, ToString(site)) << "\n";
        StandardOutputGood();
        return kOk;
    }
    std::vector<Place> sites = database.Sites(target.node);
    if (sites.empty()) {
        // Only the root has none in a loaded tree: the library makes it.
        Error(settings.file, target.addresses.Of(target.node) +
                                 " has no site: the root is made by the library, not written "
                                 "in a file");
        return kFailed;
    }
    for (const Place& site : sites)
        std::cout << Shown(std::cout, ToString(site)) << "\n";
    StandardOutputGood();
    return kOk;
}

// set, add and rm write either the rendered tree (-o) or the edit at its
// source (-i).
bool MissingEditOutput(const Settings& settings) {
    if (settings.inPlace || !settings.output.empty())
        return false;
    Error(settings.file, "give -o FILE to write the rendered tree, or -i to write the edit into "
                         "the files that define what it changes");
    return true;
}

int RunSet(const Settings& settings) {
    if (MissingEditOutput(settings))
        return kUsage;
    Target target;
    if (int status = target.Open(settings); status != kOk)
        return status;
    if (target.RefuseEdit(settings, "set attributes of", "set the values on"))
        return kFailed;
    if (RefuseEditText(target.database, settings, target.result, target.node, ""))
        return kUsage;
    if (!ApplyAssignments(target.database, target.addresses, target.node, settings))
        return kFailed;
    return target.SaveEdit(settings);
}

int RunAdd(const Settings& settings) {
    if (MissingEditOutput(settings))
        return kUsage;
    Target target;
    if (int status = target.Open(settings); status != kOk)
        return status;
    if (target.RefuseEdit(settings, "add under", "add under"))
        return kFailed;
    Database& database = target.database;
    DBNode* parent = target.node;
    std::string tag, id;
    SplitTagId(settings.node, tag, id);
    if (std::string problem = ValueProblem("id", id, DeclaresXml11(target.result.resolved));
        !problem.empty()) {
        Error(settings.file, problem);
        return kUsage;
    }
    if (RefuseEditText(database, settings, target.result, parent, tag))
        return kUsage;
    // An include or instance element given its href loads its file, as a
    // load of the saved file would; the other values follow.
    Settings rest = settings;
    std::string href;
    bool hasHref = false;
    if (!settings.load.noIncludes && (tag == "include" || tag == "instance")) {
        rest.assignments.clear();
        for (const std::string& assignment : settings.assignments) {
            if (assignment.compare(0, 5, "href=") == 0 && !hasHref) {
                href = assignment.substr(5);
                hasHref = true;
            } else {
                rest.assignments.push_back(assignment);
            }
        }
    }
    DBNode* node = hasHref ? database.structure().AddInclude(parent, tag.c_str(), href.c_str(),
                                                             id.empty() ? nullptr : id.c_str())
                           : database.db().AddNode(parent, tag.c_str(), id.c_str());
    if (database.IsNull(node)) {
        Error(settings.file,
              "could not add " + settings.node + " under " + target.addresses.Of(parent));
        return kFailed;
    }
    if (hasHref && database.extension().GetStatus() != 0) {
        Error(settings.file, "could not load " + href + ", which " + settings.node + " names");
        return kFailed;
    }
    if (!ApplyAssignments(database, target.addresses, node, rest))
        return kFailed;
    return target.SaveEdit(settings);
}

int RunRemove(const Settings& settings) {
    if (MissingEditOutput(settings))
        return kUsage;
    Target target;
    if (int status = target.Open(settings); status != kOk)
        return status;
    Database& database = target.database;
    Addresses& addresses = target.addresses;
    DBNode* node = target.node;
    const std::string address = addresses.Of(node);
    if (node == database.db().GetRoot()) {
        Error(settings.file, "/DB_ROOT cannot be removed; name the document element or a node "
                             "below it");
        return kFailed;
    }
    if (!settings.inPlace && !settings.expand && !settings.load.noIncludes) {
        // A file that keeps its include elements holds only edited included
        // content; it has no way to leave out what an included file holds.
        // The loaded file's own elements can go wherever they lie, also below
        // included content; so can its include elements, with what they
        // loaded.
        std::vector<IncludeLink> links = CollectIncludes(database, target.result.resolved, true);
        const IncludeLink* from = IncludedFrom(database, links, node);
        DBNode* include = database.structure().GetIncludeNode(node);
        DBNode* first = database.IsNull(include) ? node : include;
        std::vector<Place> sites = database.Sites(first);
        if (from != nullptr && !sites.empty() && sites.front().file == target.result.resolved)
            from = nullptr;
        if (from != nullptr) {
            std::string message =
                address + " comes from " + from->target + ", loaded by the " + from->tag +
                " element " + addresses.Of(from->element) +
                "; a save that keeps include elements cannot remove content of an included file: ";
            // That element can go only when it is the loaded file's own content.
            if (IncludedFrom(database, links, from->element) == nullptr)
                message += "remove that " + from->tag + " element, or ";
            Error(settings.file, message + "give --expand to write the fully expanded database");
            return kFailed;
        }
    }
    TargetDBExtension& db = database.extension();
    if (!settings.names.empty()) {
        for (const std::string& name : settings.names)
            if (database.IsNull(node->FindAttribute(name.c_str()))) {
                Error(Where(database, node, settings.file),
                      address + " has no attribute '" + name + "'");
                return kFailed;
            }
        for (const std::string& name :
             std::set<std::string>(settings.names.begin(), settings.names.end()))
            if (db.RemoveAttribute(node, name.c_str()) != 0) {
                Error(settings.file, "could not remove attribute '" + name + "' of " + address);
                return kFailed;
            }
    } else {
        // An include element goes together with the content it loaded: the
        // library removes the whole run.
        if (db.RemoveNode(node) != 0) {
            Error(settings.file, "could not remove " + address);
            return kFailed;
        }
    }
    return target.SaveEdit(settings);
}

int RunFlatten(const Settings& settings) {
    Database database;
    LoadResult result;
    if (!OpenForCommand(database, settings, result))
        return kFailed;
    return Save(database, settings, false, result.resolved, false);
}

int RunIncludes(const Settings& settings) {
    if (!CheckLoadOptions(settings.load))
        return kFailed;
    Database database;
    LoadResult result;
    // A failed include still leaves a tree worth showing: the failure is
    // reported and the tree printed, with the exit status of the failure.
    bool ok = LoadOrReport(database, settings.file, settings.load, result);
    if (result.status == -2 || result.rejectedByFilter)
        return kFailed;
    bool expanded = !settings.load.noIncludes;
    std::vector<IncludeLink> links = CollectIncludes(database, result.resolved, expanded);
    MarkFiltered(database, settings.load, result, links);
    if (settings.dot)
        PrintIncludeGraph(result.resolved, links);
    else
        PrintIncludeTree(settings.file, result.resolved, links, expanded);
    return ok ? kOk : kFailed;
}

int RunExport(const Settings& settings) {
    Database database;
    LoadResult result;
    if (!OpenForCommand(database, settings, result))
        return kFailed;
    int indent = settings.compact ? -1 : static_cast<int>(settings.indent);
    if (settings.output.empty() || settings.output == "-") {
        if (!StandardOutputIsTerminal()) {
            WriteJson(database, std::cout, indent, !settings.noPaths);
            return kOk;
        }
        // JSON escapes the C0 controls itself; on a terminal DEL and the C1
        // controls, which it leaves as they are, become \u escapes too.
        std::ostringstream json;
        WriteJson(database, json, indent, !settings.noPaths);
        std::cout << EscapeJsonControls(json.str());
        return kOk;
    }
    OutputFile out;
    if (!out.Open(settings.output)) {
        Error(settings.output, "cannot write the output file (" + out.Cause() + ")");
        return kFailed;
    }
    WriteJson(database, out.Stream(), indent, !settings.noPaths);
    if (!out.Commit()) {
        Error(settings.output, "cannot write the output file (" + out.Cause() + ")" +
                                   (out.Replaces() ? "; any previous file is unchanged" : ""));
        return kFailed;
    }
    return kOk;
}

} // namespace tool
