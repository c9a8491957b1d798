#include "Database.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "Output.h"
#include "Tree.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    std::error_code ec1, ec2;
    fs::path pa = fs::weakly_canonical(a, ec1);
    fs::path pb = fs::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa == pb;
}

std::string Position(const ParseReport& report) {
    return ToString(Place{report.file, static_cast<std::uint32_t>(report.line),
                          static_cast<std::uint32_t>(report.column)});
}

std::string Text(const char* s) {
    return s ? s : "";
}

// The library's lines of one load on standard error, as the library would
// print them on standard output: on a terminal with the control characters
// escaped, line ends kept (they quote hrefs and file names of the database).
// They are gathered and written a stretch at a time, since a --verbose load
// prints a line or two for every element, and all are written by the time
// the object goes, before the tool says anything of the load.
class StandardErrorLines {
public:
    // `warnings`: also the parser's warnings, which some commands print
    // themselves.
    explicit StandardErrorLines(bool warnings) : warnings_(warnings) {}
    ~StandardErrorLines() { Flush(); }
    StandardErrorLines(const StandardErrorLines&) = delete;
    StandardErrorLines& operator=(const StandardErrorLines&) = delete;

    // The library's line function; `context` is the object.
    static void Take(void* context, std::int32_t severity, const char* text, std::size_t length) {
        auto* self = static_cast<StandardErrorLines*>(context);
        if (severity == TARGETDB_SEVERITY_WARNING && !self->warnings_)
            return;
        self->Add(std::string_view(text, length));
    }

private:
    static constexpr std::size_t kStretch = 1 << 16;

    void Add(std::string_view line) {
        if (!StandardErrorIsTerminal()) {
            pending_.append(line);
        } else {
            for (std::size_t start = 0; start < line.size();) {
                std::size_t end = line.find('\n', start);
                std::size_t stop = end == std::string_view::npos ? line.size() : end;
                pending_ += EscapeControls(line.substr(start, stop - start));
                if (end == std::string_view::npos)
                    break;
                pending_ += '\n';
                start = end + 1;
            }
        }
        if (pending_.size() >= kStretch)
            Flush();
    }
    void Flush() {
        if (pending_.empty())
            return;
        std::cerr.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        std::cerr.flush();
        pending_.clear();
    }

    bool warnings_;
    std::string pending_;
};

// A refused include's message after the place that now names the including
// file: "Exceeded the ... with file: c.xml from /db/b.xml" reads "exceeded
// the ... with file: c.xml".
std::string IncludeProblem(const std::string& message, const std::string& from) {
    std::string text = message;
    std::string tail = " from " + from;
    if (text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.erase(text.size() - tail.size());
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string Cause::ToString() const {
    return place.empty() ? text : place + ": " + text;
}

std::string ToString(const Place& place) {
    return place.file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

namespace {

// What kind of thing other than a regular file `name` is, as in "is a
// directory"; "" for a regular file or a name that does not exist.
std::string NotAFile(const std::string& name) {
    std::error_code ec;
    fs::file_status st = fs::status(name, ec);
    if (ec)
        return "";
    switch (st.type()) {
    case fs::file_type::directory:
        return "is a directory";
    case fs::file_type::fifo:
        return "is a FIFO, not a file";
    case fs::file_type::character:
    case fs::file_type::block:
        return "is a device, not a file";
    case fs::file_type::socket:
        return "is a socket, not a file";
    default:
        return "";
    }
}

// The full name the library would work with for an existing `name`: its
// directory with links resolved, as the system reports it, and the file
// name. "" when `name` does not exist.
std::string FullName(const fs::path& name) {
    std::error_code ec;
    if (!fs::exists(name, ec))
        return "";
    fs::path directory = fs::canonical(fs::absolute(name, ec).parent_path(), ec);
    if (ec)
        return "";
    return (directory / name.filename()).string();
}

// ", its full name, /..., is N characters long; the library holds names of
// at most 259" when an existing `name` is too long for the library; "".
std::string TooLong(const fs::path& name) {
    std::string full = FullName(name);
    if (full.size() <= kLibraryTextLimit)
        return "";
    return "its full name is " + std::to_string(full.size()) +
           " characters long, and the library holds file names of at most " +
           std::to_string(kLibraryTextLimit) + " characters";
}

// Where the library also looked for a bare `name` of `result`'s load: the
// text for a message, or "" when it looked nowhere else (FTS_DIR is not set)
// or `name` has a directory.
std::string FtsDirNote(const LoadResult& result, const std::string& name) {
    if (!result.hasFallbackDirectory || fs::path(name).has_parent_path())
        return "";
    const std::string& dir = result.fallbackDirectory;
    // The variable itself is read only to tell a value without its final
    // '/', which the library takes as the start of a folder's name.
    const char* ftsDir = std::getenv("FTS_DIR");
    std::size_t length = ftsDir != nullptr ? std::strlen(ftsDir) : 0;
    if (length > 0 && ftsDir[length - 1] == '/')
        return "also looked in " + dir;
    return "also looked for " + dir + name +
           ": FTS_DIR is used as a prefix, so it should end in '/'";
}

} // namespace

std::vector<Cause> DescribeFailure(const LoadResult& result, bool verbose) {
    std::vector<Cause> causes;
    if (result.status == -2) {
        std::string what = NotAFile(result.file);
        if (what == "is a directory")
            what += " without Default.xml";
        std::string tooLong = TooLong(result.file);
        // The library also needs the name of the directory it starts from.
        std::error_code ec;
        std::string current = fs::current_path(ec).string();
        if (tooLong.empty() && fs::exists(result.file, ec) && current.size() > kLibraryTextLimit)
            tooLong = "the current directory's name is " + std::to_string(current.size()) +
                      " characters long, and the library holds file names of at most " +
                      std::to_string(kLibraryTextLimit) + " characters";
        std::string cause = !what.empty() ? what : !tooLong.empty() ? tooLong : "file not found";
        std::string fts = what.empty() && tooLong.empty() ? FtsDirNote(result, result.file) : "";
        if (!fts.empty())
            cause += " (" + fts + ")";
        causes.push_back({"", cause});
        return causes;
    }
    // Every error of the parse, each at its place: a schema-invalid file
    // can have many, and each may be in another file.
    for (const ParseReport& report : result.reports) {
        if (report.severity == TARGETDB_SEVERITY_WARNING)
            continue;
        bool top = report.file.empty() || SameFile(report.file, result.resolved);
        std::string cause;
        std::string place;
        if (report.line <= 0) {
            // The parser could not read the file: there is no line to name
            // in it, but there is the include element that named it.
            std::string kind = NotAFile(report.file);
            std::string what = !top && !kind.empty() ? kind : "cannot be read";
            cause = top ? what : "included file " + report.file + " " + what;
            if (!report.include.empty())
                place = ToString(report.include);
            cause += ": " + report.message;
        } else {
            place = Position(report);
            cause = (report.severity == TARGETDB_SEVERITY_FATAL ? "not well-formed" : "invalid") +
                    std::string(": ") + report.message;
            if (!report.include.empty())
                cause += " (included from " + ToString(report.include) + ")";
        }
        causes.push_back({place, cause});
    }
    for (const MissingInclude& missing : result.missingIncludes) {
        std::string cause = "include could not be loaded: " + missing.href;
        fs::path beside = fs::path(missing.from).parent_path() / missing.href;
        std::string tooLong = TooLong(beside);
        std::string fts = FtsDirNote(result, missing.href);
        if (!tooLong.empty())
            cause += " (" + tooLong + ")";
        else if (!fts.empty())
            cause += " (" + fts + ")";
        causes.push_back({ToString(missing.element), cause});
    }
    // Include cycles and limits, in the library's own words.
    for (const auto& [element, text] : result.libraryErrors)
        causes.push_back(
            {element.empty() ? "" : ToString(element), IncludeProblem(text, element.file)});
    if (causes.empty()) {
        if (result.status > 0)
            causes.push_back({"", std::to_string(result.status) + " parser error(s)"});
        else
            causes.push_back({"", verbose ? "the parse was stopped by an exception"
                                          : "the parse was stopped by an exception (--verbose "
                                            "shows the parser's message)"});
    }
    return causes;
}

Database::Database()
    : db_(static_cast<TargetDBCompare*>(CreateParserCPP())), nullNode_(db_->GetNullNode()),
      nullAttribute_(db_->GetNullAttribute()) {}

Database::Database(Independent)
    : independent_(true),
      db_(static_cast<TargetDBCompare*>(
          static_cast<TargetDBExtension*>(CreateParserCPP())->CreateDatabase())),
      nullNode_(db_->GetNullNode()), nullAttribute_(db_->GetNullAttribute()) {
    DestroyParserCPP(); // the new object outlives the one it was made from
}

Database::~Database() {
    if (independent_) {
        delete db_;
        return;
    }
    db_->Reset();
    DestroyParserCPP();
}

LoadResult Database::LoadText(const std::string& name, const std::string& text,
                              const LoadOptions& options, LibraryLines lines) {
    auto& texts = static_cast<TargetDBFileTexts&>(*db_);
    if (texts.SetFileText(name.c_str(), text.data(), text.size()) != 0) {
        LoadResult refused;
        refused.file = name;
        refused.status = -2;
        return refused;
    }
    LoadResult result = Load(name, options, lines);
    texts.ClearFileTexts();
    return result;
}

LoadResult Database::Load(const std::string& file, const LoadOptions& options,
                          LibraryLines lines) {
    LoadResult result;
    result.file = file;
    db_->Reset();
    db_->SetVerbose(options.verbose);
    db_->SetExpandIncludes(!options.noIncludes);
    db_->SetAllowExternalEntities(options.allowExternalEntities);
    db_->SetMaxDepth(options.maxDepth);
    if (!options.rootFilter.empty())
        db_->SetRootFilter(options.rootFilter.c_str());
    if (!options.schema.empty()) {
        // The parse runs in the file's directory, so a schema named relative
        // to the caller's directory is handed over as an absolute name.
        std::string schema = fs::absolute(options.schema).string();
        db_->SetSchemaLocation(schema.c_str());
    }
    // A folder stands for its Default.xml, also when written without the
    // final separator that the library needs to see it as a folder.
    std::string name = file;
    std::error_code ec;
    if (!name.empty() && name.back() != '/' && fs::is_directory(name, ec))
        name += '/';
    std::optional<StandardErrorLines> printed;
    if (lines != LibraryLines::Nowhere) {
        // The results written so far come first when both streams go to one file.
        std::cout.flush();
        std::fflush(stdout);
        printed.emplace(lines == LibraryLines::StandardError);
        db_->SetOutput(TARGETDB_OUTPUT_FUNCTION, StandardErrorLines::Take, &*printed);
    } else {
        db_->SetOutput(TARGETDB_OUTPUT_NONE, nullptr, nullptr);
    }
    result.status = db_->ParseFile(name.c_str(), true);
    // Written now; the object keeps no pointer to what goes.
    printed.reset();
    db_->SetOutput(TARGETDB_OUTPUT_NONE, nullptr, nullptr);
    if (result.status != -2)
        result.resolved = db_->GetFileName();
    std::uint32_t count = db_->GetDiagnosticCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        TargetDBDiagnostic d;
        if (db_->GetDiagnostic(i, &d) != 0)
            continue;
        Place include{Text(d.includingFile), d.includeLine, d.includeColumn};
        switch (d.kind) {
        case TARGETDB_DIAGNOSTIC_PARSER:
            result.reports.push_back(
                ParseReport{d.severity, Text(d.file), d.line, d.column, Text(d.message), include});
            break;
        case TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY:
            // A skipped external DTD or entity is a warning like the parser's.
            result.reports.push_back(ParseReport{TARGETDB_SEVERITY_WARNING, Text(d.file), d.line,
                                                 d.column, Text(d.message), include});
            break;
        case TARGETDB_DIAGNOSTIC_INCLUDE_NOT_FOUND:
            result.missingIncludes.push_back(MissingInclude{Text(d.file), include.file, include});
            break;
        case TARGETDB_DIAGNOSTIC_EXCEPTION: {
            Place at{Text(d.file), d.line, d.column};
            result.libraryErrors.emplace_back(d.line > 0 ? at : include,
                                              "the parse was stopped by an exception: " +
                                                  Text(d.message));
            break;
        }
        case TARGETDB_DIAGNOSTIC_DEPTH_LIMIT:
            // At the element past the limit, in the file that holds it.
            result.libraryErrors.emplace_back(Place{Text(d.file), d.line, d.column},
                                              Text(d.message));
            break;
        default:
            result.libraryErrors.emplace_back(include, Text(d.message));
            break;
        }
    }
    result.droppedText = db_->GetDroppedTextCount();
    TargetDBSite first;
    if (db_->GetFirstDroppedText(&first) == 0)
        result.firstDroppedText = Place{Text(first.file), first.line, first.column};
    result.rejectedByFilter = result.status == 0 && !options.rootFilter.empty() &&
                              db_->GetRoot()->GetFirstChild() == db_->GetNullNode();
    if (!options.rootFilter.empty() && !options.noIncludes && result.status >= 0 &&
        !result.rejectedByFilter) {
        std::vector<IncludeLink> links = CollectIncludes(*this, result.resolved, true);
        MarkFiltered(*this, options, result, links);
        for (const IncludeLink& link : links)
            if (!link.filtered.empty())
                result.filteredIncludes.emplace_back(Sites(link.element).front(), link.filtered);
    }
    if (const char* fallback = db_->GetFallbackDirectory()) {
        result.hasFallbackDirectory = true;
        result.fallbackDirectory = fallback;
    }
    return result;
}

std::vector<Place> Database::Sites(DBNode* node) {
    std::vector<Place> sites;
    std::uint32_t count = extension().GetSiteCount(node);
    for (std::uint32_t i = 0; i < count; ++i) {
        TargetDBSite site;
        if (extension().GetSite(node, i, &site) == 0)
            sites.push_back(Place{Text(site.file), site.line, site.column});
    }
    return sites;
}

Place Database::AttributeSite(DBNode* node, DBAttribute* attribute) {
    std::int32_t index = extension().GetAttributeSite(node, attribute);
    TargetDBSite site;
    if (index < 0 || extension().GetSite(node, static_cast<std::uint32_t>(index), &site) != 0)
        return Place();
    return Place{Text(site.file), site.line, site.column};
}

bool FitsLibrary(const std::string& text) {
    return text.size() <= kLibraryTextLimit;
}

} // namespace tool
