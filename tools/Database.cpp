#include "Database.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "OutputCapture.h"
#include "util/Messages.h"
#include "util/TextField.h"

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
    return "line " + std::to_string(report.line) + ", char " + std::to_string(report.column);
}

// `text` as a regular expression that matches it literally.
std::string Literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A regular expression for the lines a one-line printf format gives: its
// text taken literally, each conversion a group.
std::string LinePattern(const std::string& format) {
    static const std::regex conversion("%[a-z]+");
    std::string line = format.substr(0, format.find('\n'));
    std::string pattern = "^";
    std::string::const_iterator from = line.begin();
    for (std::sregex_iterator it(line.begin(), line.end(), conversion), end; it != end; ++it) {
        pattern += Literal(std::string(from, (*it)[0].first)) + "(.*?)";
        from = (*it)[0].second;
    }
    return pattern + Literal(std::string(from, line.cend())) + "$";
}

} // namespace

void ReadLibraryOutput(const std::string& text, LoadResult& result) {
    using namespace messages;
    static const std::regex reportLine("^(" + Literal(kFatalErrorLabel) + "|" +
                                       Literal(kErrorLabel) + "|" + Literal(kWarningLabel) + ")" +
                                       Literal(kReportFile) + "(.*)" + Literal(kReportLine) +
                                       "(-?[0-9]+)" + Literal(kReportChar) + "(-?[0-9]+)$");
    static const std::regex missingLine(LinePattern(kUnableToLoadInclude));
    static const std::string messagePrefix = kReportMessage;
    static const std::regex errorLine("^" + Literal(kErrorLabel) + " (.*)$");
    std::istringstream in(text);
    std::string line;
    ParseReport* open = nullptr;
    while (std::getline(in, line)) {
        std::smatch m;
        if (open && line.rfind(messagePrefix, 0) == 0) {
            open->message = line.substr(messagePrefix.size());
            open = nullptr;
            continue;
        }
        open = nullptr;
        if (std::regex_match(line, m, missingLine)) {
            result.missingIncludes.push_back({m[1].str(), m[2].str()});
        } else if (std::regex_match(line, m, reportLine)) {
            ParseReport report;
            report.label = m[1].str();
            report.file = m[2].str();
            report.line = std::stoll(m[3].str());
            report.column = std::stoll(m[4].str());
            result.reports.push_back(report);
            open = &result.reports.back();
        } else if (std::regex_match(line, m, errorLine)) {
            result.libraryErrors.push_back(m[1].str());
        }
    }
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

// Where the library also looked for a bare `name` under $FTS_DIR: the text
// for a message, or "" when FTS_DIR is not set or `name` has a directory.
std::string FtsDirNote(const std::string& name) {
    const char* ftsDir = std::getenv("FTS_DIR");
    if (ftsDir == nullptr || fs::path(name).has_parent_path())
        return "";
    std::string dir = ftsDir;
    if (!dir.empty() && dir.back() == '/')
        return "also looked in " + dir + "targetDB/";
    return "also looked for " + dir + "targetDB/" + name +
           ": FTS_DIR is used as a prefix, so it should end in '/'";
}

} // namespace

std::vector<std::string> DescribeFailure(const LoadResult& result, bool verbose) {
    std::vector<std::string> causes;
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
        std::string fts = what.empty() && tooLong.empty() ? FtsDirNote(result.file) : "";
        if (!fts.empty())
            cause += " (" + fts + ")";
        causes.push_back(cause);
        return causes;
    }
    // The first error of the parse, with the number of further ones.
    const ParseReport* first = nullptr;
    std::size_t errors = 0;
    for (const ParseReport& report : result.reports) {
        if (report.label == messages::kWarningLabel)
            continue;
        if (!first)
            first = &report;
        ++errors;
    }
    if (first) {
        bool top = first->file.empty() || SameFile(first->file, result.resolved);
        std::string what;
        if (first->line <= 0) {
            std::string kind = NotAFile(first->file);
            what = !top && !kind.empty() ? kind : "cannot be read";
        } else {
            what = std::string("is ") +
                   (first->label == messages::kFatalErrorLabel ? "not well-formed" : "invalid") +
                   " at " + Position(*first);
        }
        if (top && what.rfind("is ", 0) == 0)
            what.erase(0, 3);
        std::string cause = top ? what : "included file " + first->file + " " + what;
        cause += ": " + first->message;
        if (errors > 1)
            cause +=
                " (" + std::to_string(errors - 1) + " more error" + (errors > 2 ? "s" : "") + ")";
        causes.push_back(cause);
    }
    for (const MissingInclude& missing : result.missingIncludes) {
        std::string cause =
            "include could not be loaded: " + missing.href + " (from " + missing.from;
        fs::path beside = fs::path(missing.from).parent_path() / missing.href;
        std::string tooLong = TooLong(beside);
        std::string fts = FtsDirNote(missing.href);
        if (!tooLong.empty())
            cause += "; " + tooLong;
        else if (!fts.empty())
            cause += "; " + fts;
        causes.push_back(cause + ")");
    }
    // Include cycles and limits, in the library's own words.
    for (const std::string& line : result.libraryErrors)
        causes.push_back(line);
    if (causes.empty()) {
        if (result.status > 0)
            causes.push_back(std::to_string(result.status) + " parser error(s)");
        else
            causes.push_back(verbose ? "the parse was stopped by an exception"
                                     : "the parse was stopped by an exception (--verbose shows "
                                       "the parser's message)");
    }
    return causes;
}

Database::Database()
    : db_(CreateParserCPP()), nullNode_(db_->GetNullNode()),
      nullAttribute_(db_->GetNullAttribute()) {}

Database::~Database() {
    db_->Reset();
    DestroyParserCPP();
}

LoadResult Database::Load(const std::string& file, const LoadOptions& options, int echoFd) {
    LoadResult result;
    result.file = file;
    db_->Reset();
    db_->SetVerbose(options.verbose);
    db_->SetExpandIncludes(!options.noIncludes);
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
    std::string output;
    {
        OutputCapture capture(echoFd);
        result.status = db_->ParseFile(name.c_str(), true);
        output = capture.Finish();
    }
    if (result.status != -2)
        result.resolved = db_->GetFileName();
    ReadLibraryOutput(output, result);
    result.rejectedByFilter = result.status == 0 && !options.rootFilter.empty() &&
                              db_->GetRoot()->GetFirstChild() == db_->GetNullNode();
    return result;
}

bool FitsLibrary(const std::string& text) {
    return text.size() <= kLibraryTextLimit;
}

} // namespace tool
