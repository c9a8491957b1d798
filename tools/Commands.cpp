#include "Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "Tree.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

void Error(const std::string& subject, const std::string& cause) {
    std::cout.flush();
    std::fflush(stdout);
    std::cerr << "targetdb: " << subject << ": " << cause << std::endl;
}

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Checks the settings that need the file system before anything is loaded.
bool CheckLoadOptions(const LoadOptions& options) {
    if (!options.schema.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(options.schema, ec)) {
            Error(options.schema, "schema file not found");
            return false;
        }
        if (!FitsLibrary(fs::absolute(options.schema).string())) {
            Error(options.schema, "schema file name too long");
            return false;
        }
    }
    return true;
}

// Loads `file`; on failure says why on standard error.
bool LoadOrReport(Database& database, const std::string& file, const LoadOptions& options,
                  LoadResult& result, int echoFd = 1) {
    result = database.Load(file, options, echoFd);
    if (result.ok())
        return true;
    for (const std::string& cause : DescribeFailure(result, options.verbose))
        Error(file, cause);
    return false;
}

DBNode* FindByPathOrReport(Database& database, const Settings& settings) {
    DBNode* node = database.db().FindNodeByPath(settings.path.c_str());
    if (database.IsNull(node)) {
        Error(settings.file, "no node matches the path '" + settings.path + "'");
        return nullptr;
    }
    return node;
}

bool ApplyAssignments(Database& database, DBNode* node, const Settings& settings) {
    for (const std::string& assignment : settings.assignments) {
        std::size_t eq = assignment.find('=');
        std::string name = assignment.substr(0, eq);
        std::string value = assignment.substr(eq + 1);
        if (database.IsNull(database.db().SetAttribute(node, name.c_str(), value.c_str()))) {
            Error(settings.file, "could not set " + name + " on " + node->GetPath());
            return false;
        }
    }
    return true;
}

// The mode a new file gets, or the mode of the file it replaces.
mode_t ModeFor(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A new empty file beside `name`, for writing `name` in full before it is
// renamed into place; "" when none can be made there.
std::string TempFileBeside(const std::string& name) {
    fs::path target(name);
    fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return {};
    close(fd);
    return temp;
}

int SaveExpanded(Database& database, const Settings& settings) {
    if (database.db().SaveFile(settings.output.c_str(), settings.indent, settings.compact, false) !=
        0) {
        Error(settings.output, "cannot write the output file; any previous file is unchanged");
        return kFailed;
    }
    return kOk;
}

// Saves keeping the include elements. Such a file holds, of the included
// content, only the edited nodes; what the top file itself had merged into
// included nodes is not written, and its hrefs are read from its own folder.
// So the file is written beside the output first and loaded back; it
// replaces the output only when it loads as the same tree.
int SaveKeepingIncludes(Database& database, const Settings& settings) {
    std::vector<SnapshotEntry> expected = TakeSnapshot(database);
    std::string temp = TempFileBeside(settings.output);
    if (temp.empty() ||
        database.db().SaveFile(temp.c_str(), settings.indent, settings.compact, true) != 0) {
        if (!temp.empty())
            unlink(temp.c_str());
        Error(settings.output, "cannot write the output file; any previous file is unchanged");
        return kFailed;
    }
    LoadResult reload = database.Load(temp, settings.load, -1);
    std::string problem;
    if (!reload.missingIncludes.empty()) {
        fs::path directory = fs::path(settings.output).parent_path();
        problem = "its include " + reload.missingIncludes.front().href +
                  " would not be found from " + (directory.empty() ? "." : directory.string());
    } else if (!reload.ok()) {
        problem = "it would not load: " + DescribeFailure(reload, false).front();
    } else {
        problem = CompareSnapshots(expected, TakeSnapshot(database));
    }
    if (!problem.empty()) {
        unlink(temp.c_str());
        Error(settings.output, "not written: with the include elements kept, " + problem +
                                   "; --expand writes the fully expanded database");
        return kFailed;
    }
    if (chmod(temp.c_str(), ModeFor(settings.output)) != 0 ||
        std::rename(temp.c_str(), settings.output.c_str()) != 0) {
        std::string cause = std::strerror(errno);
        unlink(temp.c_str());
        Error(settings.output,
              "cannot write the output file (" + cause + "); any previous file is unchanged");
        return kFailed;
    }
    return kOk;
}

int Save(Database& database, const Settings& settings, bool keepIncludes) {
    return keepIncludes ? SaveKeepingIncludes(database, settings)
                        : SaveExpanded(database, settings);
}

// Writes `text` to `name` through a temporary file in the same directory,
// renamed over `name` once complete, so a failed write leaves `name` as it
// was. Returns "" or the cause of the failure.
std::string WriteFileReplacing(const std::string& name, const std::string& text) {
    fs::path target(name);
    fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::strerror(errno);
    int error = 0;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (error == 0 && fchmod(fd, ModeFor(name)) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
}

std::string DotQuote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// How a file is named in the include graph: relative to the top file's directory.
std::string GraphName(const std::string& file, const fs::path& topDirectory) {
    std::error_code ec;
    fs::path relative = fs::relative(file, topDirectory, ec);
    return ec || relative.empty() ? file : relative.generic_string();
}

// Whether `link` loaded the file its href names beside the including file,
// rather than one found elsewhere (under $FTS_DIR).
bool FoundBeside(const IncludeLink& link) {
    std::error_code ec1, ec2;
    fs::path beside = fs::weakly_canonical(fs::path(link.from).parent_path() / link.href, ec1);
    fs::path target = fs::weakly_canonical(link.target, ec2);
    return !ec1 && !ec2 && beside == target;
}

void PrintIncludeTree(const std::string& file, const std::string& topFile,
                      const std::vector<IncludeLink>& links, bool expanded) {
    fs::path topDirectory = fs::path(topFile).parent_path();
    std::cout << file << "\n";
    for (const IncludeLink& link : links) {
        std::cout << std::string(static_cast<std::size_t>(link.depth + 1) * 2, ' ') << link.tag
                  << " href=\"" << link.href << "\"";
        if (link.hasId)
            std::cout << " id=\"" << link.id << "\"";
        if (link.target.empty())
            std::cout << (expanded ? " (not loaded)" : " (not followed)");
        else if (!FoundBeside(link))
            std::cout << " -> " << GraphName(link.target, topDirectory);
        std::cout << "\n";
    }
}

void PrintIncludeGraph(const std::string& topFile, const std::vector<IncludeLink>& links) {
    fs::path topDirectory = fs::path(topFile).parent_path();
    std::cout << "digraph includes {\n";
    std::cout << "  " << DotQuote(GraphName(topFile, topDirectory)) << ";\n";
    for (const IncludeLink& link : links) {
        std::cout << "  " << DotQuote(GraphName(link.from, topDirectory)) << " -> "
                  << DotQuote(link.target.empty() ? link.href
                                                  : GraphName(link.target, topDirectory));
        std::vector<std::string> attributes;
        if (link.hasId)
            attributes.push_back("label=" + DotQuote(link.id));
        if (link.target.empty())
            attributes.push_back("style=dashed");
        for (std::size_t i = 0; i < attributes.size(); ++i)
            std::cout << (i == 0 ? " [" : ", ") << attributes[i];
        std::cout << (attributes.empty() ? ";\n" : "];\n");
    }
    std::cout << "}\n";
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
        LoadResult result = database.Load(file, settings.load, 1);
        if (!result.ok()) {
            std::string causes;
            for (const std::string& cause : DescribeFailure(result, settings.load.verbose))
                causes += (causes.empty() ? "" : "; ") + cause;
            std::cout.flush();
            std::cerr << file << ": failed, status " << result.status << ": " << causes
                      << std::endl;
            status = kFailed;
            continue;
        }
        TreeCounts counts = CountTree(database);
        std::set<std::string> files{result.resolved};
        for (const IncludeLink& link :
             CollectIncludes(database, result.resolved, !settings.load.noIncludes))
            if (!link.target.empty())
                files.insert(link.target);
        std::cout << file << ": ok, " << Plural(counts.elements, "element") << ", "
                  << Plural(counts.attributes, "attribute") << ", " << Plural(files.size(), "file");
        if (counts.elements == 0 && !settings.load.rootFilter.empty())
            std::cout << ", first element not in the root filter";
        std::cout << std::endl;
    }
    return status;
}

// Checks the load options and loads the command's file, reporting a failure.
bool OpenForCommand(Database& database, const Settings& settings) {
    LoadResult result;
    return CheckLoadOptions(settings.load) &&
           LoadOrReport(database, settings.file, settings.load, result);
}

int RunDump(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    std::cout.flush();
    database.db().GetRoot()->Print(stdout, 0);
    std::fflush(stdout);
    return kOk;
}

int RunFind(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    std::string tag, id;
    SplitTagId(settings.query, tag, id);
    TargetDB& db = database.db();
    std::size_t found = 0;
    for (DBNode* node = db.FindNode(db.GetRoot(), tag.c_str(), id.c_str()); !database.IsNull(node);
         node = db.FindNode(node, tag.c_str(), id.c_str())) {
        std::cout << node->GetPath() << "\n";
        ++found;
    }
    if (found == 0) {
        Error(settings.file, "no node matches '" + settings.query + "'");
        return kFailed;
    }
    return kOk;
}

int RunGet(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    DBNode* node = FindByPathOrReport(database, settings);
    if (!node)
        return kFailed;
    if (!settings.attribute.empty()) {
        DBAttribute* attribute = node->FindAttribute(settings.attribute.c_str());
        if (database.IsNull(attribute)) {
            Error(settings.file,
                  std::string(node->GetPath()) + " has no attribute '" + settings.attribute + "'");
            return kFailed;
        }
        std::cout << attribute->GetValue() << std::endl;
        return kOk;
    }
    std::cout << node->GetPath() << std::endl;
    for (DBAttribute* a = node->GetFirstAttribute(); !database.IsNull(a); a = a->GetNext())
        a->Print(stdout, 0);
    std::fflush(stdout);
    return kOk;
}

int RunSet(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    DBNode* node = FindByPathOrReport(database, settings);
    if (!node || !ApplyAssignments(database, node, settings))
        return kFailed;
    return Save(database, settings, !settings.expand);
}

int RunAdd(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    DBNode* parent = FindByPathOrReport(database, settings);
    if (!parent)
        return kFailed;
    std::string tag, id;
    SplitTagId(settings.node, tag, id);
    DBNode* node = database.db().AddNode(parent, tag.c_str(), id.c_str());
    if (database.IsNull(node)) {
        Error(settings.file, "could not add " + settings.node + " under " + parent->GetPath());
        return kFailed;
    }
    if (!ApplyAssignments(database, node, settings))
        return kFailed;
    return Save(database, settings, !settings.expand);
}

int RunFlatten(const Settings& settings) {
    Database database;
    if (!OpenForCommand(database, settings))
        return kFailed;
    return Save(database, settings, false);
}

int RunIncludes(const Settings& settings) {
    if (!CheckLoadOptions(settings.load))
        return kFailed;
    Database database;
    LoadResult result;
    // A failed include still leaves a tree worth showing: the failure is
    // reported and the tree printed, with the exit status of the failure.
    bool ok = LoadOrReport(database, settings.file, settings.load, result);
    if (result.status == -2)
        return kFailed;
    bool expanded = !settings.load.noIncludes;
    std::vector<IncludeLink> links = CollectIncludes(database, result.resolved, expanded);
    if (settings.dot)
        PrintIncludeGraph(result.resolved, links);
    else
        PrintIncludeTree(settings.file, result.resolved, links, expanded);
    std::cout.flush();
    return ok ? kOk : kFailed;
}

int RunExport(const Settings& settings) {
    if (!CheckLoadOptions(settings.load))
        return kFailed;
    Database database;
    LoadResult result;
    // With the JSON on standard output, the library's own output goes to
    // standard error so that the JSON stays readable by a program.
    if (!LoadOrReport(database, settings.file, settings.load, result,
                      settings.output.empty() ? 2 : 1))
        return kFailed;
    int indent = settings.compact ? -1 : static_cast<int>(settings.indent);
    if (settings.output.empty()) {
        WriteJson(database, std::cout, indent);
        std::cout.flush();
        return kOk;
    }
    std::ostringstream json;
    WriteJson(database, json, indent);
    std::string text = json.str();
    std::string failure = WriteFileReplacing(settings.output, text);
    if (!failure.empty()) {
        Error(settings.output,
              "cannot write the output file (" + failure + "); any previous file is unchanged");
        return kFailed;
    }
    return kOk;
}

} // namespace tool
