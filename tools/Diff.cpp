/*
 * Compares two target databases and prints what differs as a diff-like text, as JSON or as totals
 * for each subtree, with an exit status that tells same, different or trouble apart. RunDiff
 * settles the two sides first, either two files as named or a file as git revisions hold it, taken
 * out into temporary folders. Each side is then loaded into a database object of its own, the
 * library compares them, and its changes are copied into rows, which one of three writers prints.
 * The temporary folders must outlive the loads, and site names are mapped back to REV:PATH before
 * anything is printed.
 */
#include "Diff.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Database.h"
#include "Output.h"
#include "targetdb/TargetDBCompare.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

// One database to compare: the file to load, the name it goes by in the
// output, and, for a revision taken out of git, the folder it was put in,
// whose files are named as REV:PATH in the output.
struct DiffSide {
    // The name handed to the load; for a revision it lies inside the temporary folder, so messages
    // use the label instead.
    std::string file;
    std::string label;
    std::string tree;   // the extracted folder (full name), or ""
    std::string prefix; // "REV:" for the files under `tree`
};

// A change as the tool writes it.
struct Row {
    // One of the TARGETDB_CHANGE_ values; it decides which of the fields below the writers use.
    std::int32_t kind;
    // An address is empty when the change has none on that side; the writers then fall back to the
    // other one. Both values are plain text, also for order changes.
    std::string oldAddress, newAddress, subtree, name, oldValue, newValue;
    // For an added or removed node, how many nodes the row stands for; the writers show or sum it,
    // so one row can mean many nodes.
    std::uint32_t count;
    // A place with an empty file means no site is known: "-" in the text output, null in JSON.
    Place oldSite, newSite;
};

// These words are the "kind" values of the JSON output, so changing one changes what readers of
// that output must match. A kind not listed still gets a row, as "unknown".
const char* KindName(std::int32_t kind) {
    switch (kind) {
    case TARGETDB_CHANGE_NODE_REMOVED:
        return "node-removed";
    case TARGETDB_CHANGE_NODE_ADDED:
        return "node-added";
    case TARGETDB_CHANGE_ATTRIBUTE_REMOVED:
        return "attribute-removed";
    case TARGETDB_CHANGE_ATTRIBUTE_ADDED:
        return "attribute-added";
    case TARGETDB_CHANGE_ATTRIBUTE_CHANGED:
        return "attribute-changed";
    case TARGETDB_CHANGE_CHILD_ORDER:
        return "child-order";
    case TARGETDB_CHANGE_ATTRIBUTE_ORDER:
        return "attribute-order";
    default:
        return "unknown";
    }
}

bool IsNodeChange(std::int32_t kind) {
    return kind == TARGETDB_CHANGE_NODE_REMOVED || kind == TARGETDB_CHANGE_NODE_ADDED;
}
// Whether a change has a value on the old side and on the new side.
bool HasOld(std::int32_t kind) {
    return kind != TARGETDB_CHANGE_NODE_ADDED && kind != TARGETDB_CHANGE_ATTRIBUTE_ADDED;
}
// Order changes and changed attributes have both sides, so they pass HasOld and HasNew alike; only
// additions and removals lack one.
bool HasNew(std::int32_t kind) {
    return kind != TARGETDB_CHANGE_NODE_REMOVED && kind != TARGETDB_CHANGE_ATTRIBUTE_REMOVED;
}

// The address of the node above the one `address` names: up to its last
// "/" that no backslash escapes; "/" above the root.
std::string ParentAddress(const std::string& address) {
    // Both "no slash found" and "only the leading slash" leave this at 0, which gives "/". So
    // "/board/uart" gives "/board", and "/board" gives "/".
    std::size_t last = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Steps over the escaped character, so that a "/" within a name does not count: "/a/b\/c"
        // has its last real separator at index 2 and gives "/a".
        if (address[i] == '\\')
            ++i;
        else if (address[i] == '/')
            last = i;
    }
    return last == 0 ? "/" : address.substr(0, last);
}

// A site's file as the output names it: REV:PATH for a file of an extracted
// revision.
Place OutputPlace(const DiffSide& side, const char* file, std::uint32_t line,
                  std::uint32_t column) {
    std::string name = file != nullptr ? file : "";
    // The "/" is part of the comparison, so a folder whose name merely begins like the tree does
    // not match. With the tree "/tmp/x/tree" and the prefix "v1:", "/tmp/x/tree/boards/a.xml"
    // becomes "v1:boards/a.xml". A name shorter than the tree just compares unequal.
    if (!side.tree.empty() && name.compare(0, side.tree.size() + 1, side.tree + "/") == 0)
        name = side.prefix + name.substr(side.tree.size() + 1);
    return Place{name, line, column};
}

std::string SiteText(const Place& site) {
    return site.empty() ? "-" : ToString(site);
}

// Loads one side; false, after saying why, when it does not load completely
// and that is not allowed (or nothing loaded at all).
bool LoadSide(Database& database, const DiffSide& side, const Settings& settings) {
    LoadResult result = database.Load(side.file, settings.load, LibraryLinesFor(settings.load));
    // Tested before ok(), because such a load has status 0 and would otherwise go on as an empty
    // tree, with every node of the other side reported as a change.
    if (result.rejectedByFilter) {
        Error(side.label, "the root filter '" + settings.load.rootFilter +
                              "' does not accept the document's first element, so nothing was "
                              "loaded");
        return false;
    }
    if (!result.ok()) {
        for (const Cause& cause : DescribeFailure(result, settings.load.verbose))
            Error(cause.place.empty() ? side.label : cause.place, cause.text);
        // Status -2 means the file itself could not be loaded, so there is no partial tree to
        // compare and --allow-errors does not help.
        if (result.status == -2 || !settings.diff.allowErrors)
            return false;
        Error(side.label, "compared as far as it loaded (--allow-errors)");
    }
    PrintWarnings(side.label, result, settings.load);
    return true;
}

void WriteText(const std::vector<Row>& rows, const DiffSide& a, const DiffSide& b, bool where) {
    std::cout << "--- " << EscapeControls(a.label) << "\n+++ " << EscapeControls(b.label) << "\n";
    // The node of the header printed last. Only neighbouring rows share a header: if a node comes
    // up again after another one, its header is printed again.
    std::string block;
    bool first = true;
    auto line = [&](char sign, const std::string& text, const Place& site) {
        std::cout << sign << ' ' << text;
        if (where)
            std::cout << '\t' << EscapeControls(SiteText(site));
        std::cout << '\n';
    };
    for (const Row& r : rows) {
        const std::string& address = r.newAddress.empty() ? r.oldAddress : r.newAddress;
        // An added or removed node is listed under its parent, an attribute or order change under
        // the node itself. A new "/board/uart" appears below "@@ /board @@", a changed attribute
        // of it below "@@ /board/uart @@".
        std::string node = IsNodeChange(r.kind) ? ParentAddress(address) : address;
        if (first || node != block) {
            std::cout << "@@ " << node << " @@\n";
            block = node;
            first = false;
        }
        std::string name = EscapeControls(r.name);
        switch (r.kind) {
        case TARGETDB_CHANGE_NODE_REMOVED:
        case TARGETDB_CHANGE_NODE_ADDED: {
            bool removed = r.kind == TARGETDB_CHANGE_NODE_REMOVED;
            std::string text = name;
            const std::string& attrs = removed ? r.oldValue : r.newValue;
            if (!attrs.empty())
                text += " " + EscapeControls(attrs);
            if (r.count > 1)
                text += " (" + std::to_string(r.count) + " nodes)";
            line(removed ? '-' : '+', text, removed ? r.oldSite : r.newSite);
            break;
        }
        case TARGETDB_CHANGE_ATTRIBUTE_REMOVED:
            line('-', name + " = " + EscapeControls(r.oldValue), r.oldSite);
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_ADDED:
            line('+', name + " = " + EscapeControls(r.newValue), r.newSite);
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_CHANGED:
            line('-', name + " = " + EscapeControls(r.oldValue), r.oldSite);
            line('+', name + " = " + EscapeControls(r.newValue), r.newSite);
            break;
        case TARGETDB_CHANGE_CHILD_ORDER:
            line('-', "child " + name + " at " + r.oldValue, r.oldSite);
            line('+', "child " + name + " at " + r.newValue, r.newSite);
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_ORDER:
            line('-', "attribute order: " + EscapeControls(r.oldValue), r.oldSite);
            line('+', "attribute order: " + EscapeControls(r.newValue), r.newSite);
            break;
        default:
            break;
        }
        // Stops once standard output has failed; RunDiff tests the same state afterwards and
        // returns kTrouble.
        if (!StandardOutputGood())
            return;
    }
}

// Writes one array of objects, whose keys keep the order they are set in here. Every key is
// present in each object, with null where a side has no address, value or site; with no rows the
// output is an empty array.
void WriteJsonRows(const std::vector<Row>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    auto site = [](const Place& p) {
        return p.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToString(p));
    };
    // Whether a value is present is decided by the kind and not by the text, so an attribute with
    // an empty value is written as "" and stays distinct from null.
    auto text = [](bool present, const std::string& value) {
        return present ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
    };
    for (const Row& r : rows) {
        nlohmann::ordered_json j;
        j["kind"] = KindName(r.kind);
        j["address"] = r.newAddress.empty() ? r.oldAddress : r.newAddress;
        j["old_address"] = text(!r.oldAddress.empty(), r.oldAddress);
        j["new_address"] = text(!r.newAddress.empty(), r.newAddress);
        j["subtree"] = r.subtree;
        j["name"] = r.name;
        j["old"] = text(HasOld(r.kind), r.oldValue);
        j["new"] = text(HasNew(r.kind), r.newValue);
        j["count"] = r.count;
        j["old_site"] = site(r.oldSite);
        j["new_site"] = site(r.newSite);
        list.push_back(std::move(j));
    }
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw in the middle of the command.
    std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Counts the rows by subtree in one pass, then prints a line for each subtree and a closing total.
void WriteStat(const std::vector<Row>& rows) {
    struct Counts {
        std::size_t nodesAdded = 0, nodesRemoved = 0, attrsAdded = 0, attrsRemoved = 0,
                    attrsChanged = 0, order = 0, all = 0;
    };
    // Holds the subtrees in the order they first appear, since the map would give them sorted by
    // name.
    std::vector<std::string> order;
    std::map<std::string, Counts> bySubtree;
    for (const Row& r : rows) {
        auto [it, added] = bySubtree.try_emplace(r.subtree);
        if (added)
            order.push_back(r.subtree);
        Counts& c = it->second;
        ++c.all;
        switch (r.kind) {
        case TARGETDB_CHANGE_NODE_ADDED:
            // Node totals add up the nodes a row stands for, while "all" counts rows: a single
            // added row with a count of 3 reads "1 change: nodes +3 -0".
            c.nodesAdded += r.count;
            break;
        case TARGETDB_CHANGE_NODE_REMOVED:
            c.nodesRemoved += r.count;
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_ADDED:
            ++c.attrsAdded;
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_REMOVED:
            ++c.attrsRemoved;
            break;
        case TARGETDB_CHANGE_ATTRIBUTE_CHANGED:
            ++c.attrsChanged;
            break;
        default:
            // Takes child order, attribute order and any kind without a case above, so that "all"
            // equals the number of rows that went into the line's figures.
            ++c.order;
            break;
        }
    }
    for (const std::string& subtree : order) {
        const Counts& c = bySubtree[subtree];
        std::cout << subtree << " | " << Count(c.all, "change", "changes") << ": nodes +"
                  << c.nodesAdded << " -" << c.nodesRemoved << ", attributes +" << c.attrsAdded
                  << " -" << c.attrsRemoved << " ~" << c.attrsChanged;
        if (c.order > 0)
            std::cout << ", order " << c.order;
        std::cout << "\n";
    }
    std::cout << Count(rows.size(), "change", "changes") << " in "
              << Count(order.size(), "subtree", "subtrees") << "\n";
}

// --- git ---------------------------------------------------------------

// Runs `argv` (found on PATH) with its standard output going to `out` (-1:
// the tool's standard error, so that nothing but results reaches standard
// output) or captured into `captured`; its standard error is the tool's.
// Returns its exit status, or -1 when it could not be run.
int RunProgram(const std::vector<std::string>& argv, std::string* captured) {
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the program from inheriting the original pipe ends; the copy that dup2
    // makes as its standard output is not marked and stays open.
    if (captured != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    // Puts the tool's earlier output ahead of what the program prints and leaves nothing buffered
    // for the child to hold a copy of.
    std::cout.flush();
    pid_t pid = fork();
    if (pid < 0) {
        if (captured != nullptr) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        return -1;
    }
    if (pid == 0) {
        // Without a capture, descriptor 1 becomes a copy of standard error, so chatter from git or
        // tar cannot mix with the results.
        dup2(captured != nullptr ? pipeEnds[1] : 2, 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream flushing that
        // belong to the parent; the caller sees status 127, which counts as failure like any other
        // nonzero status.
        _exit(127);
    }
    if (captured != nullptr) {
        // The parent must drop its own write end, or the read below would never see the end of the
        // output. Reading comes before waitpid because a program that fills the pipe blocks until
        // someone reads it.
        close(pipeEnds[1]);
        char buffer[4096];
        for (;;) {
            ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            captured->append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A program ended by a signal has no exit status and is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A temporary folder, removed with everything in it at the end of the run.
class TempFolder {
public:
    // Makes the folder; Path() is "" when that failed.
    void Make() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string pattern = (base / "targetdb-diff.XXXXXX").string();
        // mkdtemp fills in the X's within the string. The links are resolved because OutputPlace
        // compares this path with the full names the library reports, in which directory links are
        // resolved too.
        if (mkdtemp(&pattern[0]) != nullptr)
            path_ = fs::canonical(pattern, ec).string();
    }
    TempFolder() = default;
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            // The error code overload keeps a failed removal from throwing out of the destructor.
            fs::remove_all(path_, ec);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Takes revision `rev` of the repository at `top` out into `folder`/tree and
// names `relative` in it; false after a message when that fails.
bool Extract(const std::string& top, const std::string& rev, const std::string& relative,
             TempFolder& folder, DiffSide& side) {
    folder.Make();
    if (folder.Path().empty()) {
        Error(rev, "cannot make a temporary folder (" + std::string(std::strerror(errno)) + ")");
        return false;
    }
    std::string archive = folder.Path() + "/revision.tar";
    std::string tree = folder.Path() + "/tree";
    std::error_code ec;
    fs::create_directory(tree, ec);
    // The whole revision is taken, not just the one file, so that its includes come from the same
    // revision. Running at the top matters, since git archive otherwise covers only the current
    // directory's part.
    if (RunProgram({"git", "-C", top, "archive", "--format=tar", "-o", archive, rev, "--"},
                   nullptr) != 0) {
        Error(rev, "git archive could not take this revision out of " + top);
        return false;
    }
    if (RunProgram({"tar", "-xf", archive, "-C", tree}, nullptr) != 0) {
        Error(rev, "tar could not unpack the revision");
        return false;
    }
    // Only the unpacked tree is needed from here on; a failure does no harm, as the folder is
    // removed at the end anyway.
    fs::remove(archive, ec);
    side.file = tree + "/" + relative;
    side.label = rev + ":" + relative;
    side.tree = tree;
    side.prefix = rev + ":";
    // The file may be missing from an older or newer revision, which is better told by its
    // REV:PATH name than as a load failure in a temporary folder.
    if (!fs::exists(side.file, ec)) {
        Error(side.label, "no such file in that revision");
        return false;
    }
    return true;
}

// The two sides of `--git REV[..REV] FILE`.
bool GitSides(const DiffOptions& options, TempFolder& first, TempFolder& second, DiffSide& a,
              DiffSide& b) {
    const std::string& revisions = options.files[0];
    const std::string& file = options.files[1];
    std::string top;
    // Asks about the current directory, not the directory of the file; a file outside that work
    // tree is refused below.
    if (RunProgram({"git", "rev-parse", "--show-toplevel"}, &top) != 0 || top.empty()) {
        Error(file, "--git needs a git work tree here");
        return false;
    }
    while (!top.empty() && (top.back() == '\n' || top.back() == '\r'))
        top.pop_back();
    std::error_code ec;
    fs::path topPath = fs::canonical(top, ec);
    // Weakly canonical, because the file need not exist on disk: two revisions can be compared
    // after it was deleted. Both paths have links resolved, so that one can be taken relative to
    // the other.
    fs::path filePath = fs::weakly_canonical(fs::absolute(file), ec);
    std::string relative = filePath.lexically_relative(topPath).string();
    // For the top "/w/repo", "/w/repo/boards/a.xml" gives "boards/a.xml", while "/w/a.xml" gives
    // "../a.xml" and is refused.
    if (ec || relative.empty() || relative.compare(0, 2, "..") == 0) {
        Error(file, "is not in the git work tree " + top);
        return false;
    }
    std::string oldRev = revisions, newRev;
    bool workTree = true;
    // "v1..v2" compares two revisions and "v1.." compares v1 with HEAD, whereas "v1" alone
    // compares it with the file on disk, uncommitted edits included.
    if (std::size_t dots = revisions.find(".."); dots != std::string::npos) {
        oldRev = revisions.substr(0, dots);
        newRev = revisions.substr(dots + 2);
        workTree = false;
        // As in git, an empty end of a range is HEAD.
        if (oldRev.empty())
            oldRev = "HEAD";
        if (newRev.empty())
            newRev = "HEAD";
    }
    if (!Extract(topPath.string(), oldRev, relative, first, a))
        return false;
    if (workTree) {
        // The tree and prefix stay empty, so OutputPlace leaves the names of this side as the
        // library gives them.
        b.file = file;
        b.label = file;
        return true;
    }
    return Extract(topPath.string(), newRev, relative, second, b);
}

} // namespace

// Returns kSame or kDifferent only after a complete comparison and successful output; every
// failure on the way gives kTrouble.
int RunDiff(const Settings& settings) {
    const DiffOptions& options = settings.diff;
    if (options.files.size() != 2) {
        Error("diff", options.git ? "expected REV[..REV] FILE" : "expected two files, A and B");
        return kTrouble;
    }
    if (!CheckLoadOptions(settings.load))
        return kTrouble;
    // Declared before the databases, so destroyed after them, and removed on every return below.
    // Without --git they are never made and remove nothing.
    TempFolder first, second;
    DiffSide a, b;
    if (options.git) {
        if (!GitSides(options, first, second, a, b))
            return kTrouble;
    } else {
        a = DiffSide{options.files[0], options.files[0], "", ""};
        b = DiffSide{options.files[1], options.files[1], "", ""};
    }
    // Independent objects are needed because a plain Database holds the process-wide one, and both
    // trees must exist at the same time.
    Database oldSide{Database::Independent{}};
    Database newSide{Database::Independent{}};
    bool loaded = LoadSide(oldSide, a, settings);
    // The call stands before "&& loaded" so that the second side is loaded, and its problems
    // reported, even when the first has failed.
    loaded = LoadSide(newSide, b, settings) && loaded;
    if (!loaded)
        return kTrouble;

    auto& compare = static_cast<TargetDBCompare&>(oldSide.extension());
    // Borrows the text of options.ignored, which lives in the settings and so outlasts the call to
    // Compare.
    std::vector<const char*> ignored;
    for (const std::string& name : options.ignored)
        ignored.push_back(name.c_str());
    std::uint32_t flags = 0;
    if (options.ignoreIncludes)
        flags |= TARGETDB_COMPARE_IGNORE_INCLUDES;
    if (options.order)
        flags |= TARGETDB_COMPARE_ORDER;
    std::int32_t count = compare.Compare(&newSide.db(), flags, ignored.data(),
                                         static_cast<std::uint32_t>(ignored.size()));
    // A negative count is a failure; 0 is a valid result and means no differences.
    if (count < 0) {
        Error("diff", "the library could not compare the two databases");
        return kTrouble;
    }
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TargetDBChange c;
        if (compare.GetChange(static_cast<std::uint32_t>(i), &c) != 0)
            continue;
        // The row's strings and places are copies, so the writers do not depend on the library's
        // change records. Old sites are named by side a and new ones by side b, as each side has
        // its own tree and prefix.
        rows.push_back(Row{c.kind, c.oldAddress, c.newAddress, c.subtree, c.name, c.oldValue,
                           c.newValue, c.nodeCount,
                           OutputPlace(a, c.oldSite.file, c.oldSite.line, c.oldSite.column),
                           OutputPlace(b, c.newSite.file, c.newSite.line, c.newSite.column)});
    }
    // JSON wins when both JSON and totals are asked for. Equal databases print nothing as text,
    // but still an empty array or "0 changes in 0 subtrees" in the other forms.
    if (options.json)
        WriteJsonRows(rows);
    else if (options.stat)
        WriteStat(rows);
    else if (!rows.empty())
        WriteText(rows, a, b, settings.where);
    // Checked before the verdict, so that output cut short, by a full disk for example, is not
    // taken for a finished comparison.
    if (!StandardOutputGood())
        return kTrouble;
    return rows.empty() ? kSame : kDifferent;
}

} // namespace tool
