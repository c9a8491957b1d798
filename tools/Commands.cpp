#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "IncludeOutput.h"
#include "Tree.h"
#include "platform/AtomicFile.h"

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

int SaveExpanded(Database& database, const Settings& settings) {
    if (database.db().SaveFile(settings.output.c_str(), settings.indent, settings.compact, false) !=
        0) {
        Error(settings.output, "cannot write the output file; any previous file is unchanged");
        return kFailed;
    }
    return kOk;
}

// Saves keeping the include elements. Such a file holds, of the included
// content, only what the top file and the edits put there, and its hrefs are
// read from its own folder. The library refuses the save when an edit lies
// where such a file cannot hold it. As a second guard the file is written
// beside the output first and loaded back; it replaces the output only when
// it loads as the same tree.
int SaveKeepingIncludes(Database& database, const Settings& settings) {
    std::vector<SnapshotEntry> expected = TakeSnapshot(database);
    AtomicFile file;
    if (!file.Open(settings.output.c_str())) {
        Error(settings.output, "cannot write the output file; any previous file is unchanged");
        return kFailed;
    }
    const std::string& temp = file.TempPath();
    if (database.db().SaveFile(temp.c_str(), settings.indent, settings.compact, true) != 0) {
        // A refusal and a failed write both give -1: when the expanded
        // database can be written there, the library refused.
        bool refused =
            database.db().SaveFile(temp.c_str(), settings.indent, settings.compact, false) == 0;
        if (refused)
            Error(settings.output,
                  "not written: with the include elements kept, an edit in included content "
                  "cannot be written so that a reload finds its node (an element on the way "
                  "has no id or repeats an earlier sibling's tag and id, its id was edited, or "
                  "it lies beside the top element); --expand writes the fully expanded "
                  "database");
        else
            Error(settings.output, "cannot write the output file; any previous file is unchanged");
        return kFailed;
    }
    LoadResult reload = database.Load(temp, settings.load, -1);
    std::string problem;
    if (!reload.missingIncludes.empty()) {
        fs::path directory = fs::path(file.Target()).parent_path();
        problem = "its include " + reload.missingIncludes.front().href +
                  " would not be found from " + (directory.empty() ? "." : directory.string());
    } else if (!reload.ok()) {
        problem = "it would not load: " + DescribeFailure(reload, false).front();
    } else {
        problem = CompareSnapshots(expected, TakeSnapshot(database));
    }
    if (!problem.empty()) {
        Error(settings.output, "not written: with the include elements kept, " + problem +
                                   "; --expand writes the fully expanded database");
        return kFailed;
    }
    if (!file.Commit()) {
        Error(settings.output, "cannot write the output file (" +
                                   std::string(std::strerror(file.Error())) +
                                   "); any previous file is unchanged");
        return kFailed;
    }
    return kOk;
}

int Save(Database& database, const Settings& settings, bool keepIncludes) {
    return keepIncludes ? SaveKeepingIncludes(database, settings)
                        : SaveExpanded(database, settings);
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
    AtomicFile file;
    if (file.Open(settings.output.c_str())) {
        WriteJson(database, file.Stream(), indent);
        if (file.Commit())
            return kOk;
    }
    Error(settings.output, "cannot write the output file (" +
                               std::string(std::strerror(file.Error())) +
                               "); any previous file is unchanged");
    return kFailed;
}

} // namespace tool
