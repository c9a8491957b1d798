/*
 * Gives the load tests their common ground: a freshly reset database object for each test, the
 * message texts they expect, and guards that put the environment and the current directory back.
 * The text builders go through the messages functions and formats instead of repeating the
 * wording. SetUp and TearDown pair one CreateParserCPP with one DestroyParserCPP, and the parse
 * helpers work on the db held between them.
 */
#include "LoadFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "util/Messages.h"

using namespace targetdb;

namespace loadtest {

namespace fs = std::filesystem;

std::string Data(const std::string& relative) {
    return std::string(TARGETDB_LOAD_DATA) + "/" + relative;
}

// Only the directory part is resolved, so the file itself may be missing, and a link keeps its own
// name. The directory must exist, or canonical throws.
std::string Resolved(const std::string& path) {
    fs::path p(path);
    return fs::canonical(p.parent_path()).string() + "/" + p.filename().string();
}

// Follows links in the whole path, the last part included; throws if the file does not exist.
std::string Canonical(const std::string& path) {
    return fs::canonical(path).string();
}

std::string Cwd() {
    std::vector<char> buf(1 << 16);
    if (!getcwd(buf.data(), buf.size()))
        return "";
    return buf.data();
}

std::string Report(const std::string& label, const std::string& file, int line, int column,
                   const std::string& message) {
    return messages::ParseReport(label, file, static_cast<std::uint64_t>(line),
                                 static_cast<std::uint64_t>(column), message);
}

std::string Found(const std::string& tag) {
    return messages::Format(messages::kFoundElement, tag.c_str()) + messages::kWithoutId;
}

std::string Found(const std::string& tag, const std::string& id) {
    return messages::Format(messages::kFoundElement, tag.c_str()) +
           messages::Format(messages::kWithId, id.c_str());
}

std::string Finished(const std::string& tag, const std::string& parent) {
    return messages::Format(messages::kFinishing, tag.c_str()) +
           messages::Format(messages::kSetParent, parent.c_str());
}

std::string StartingInclude(const std::string& href) {
    return messages::Format(messages::kStartingInclude, href.c_str());
}

std::string EndingInclude(const std::string& tag) {
    return messages::Format(messages::kEndingInclude, tag.c_str());
}

std::string UnableToLoad(const std::string& href, const std::string& from) {
    return messages::Format(messages::kUnableToLoadInclude, href.c_str(), from.c_str());
}

std::string RecursiveInclude(const std::string& href, const std::string& from) {
    return messages::Format(messages::kRecursiveInclude, href.c_str(), from.c_str());
}

// saved_ stays unset when the variable does not exist, which the destructor tells apart from a
// variable with an empty value.
EnvVar::EnvVar(std::string name) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str()))
        saved_ = v;
}

EnvVar::~EnvVar() {
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void EnvVar::Set(const std::string& value) {
    setenv(name_.c_str(), value.c_str(), 1);
}

void EnvVar::Unset() {
    unsetenv(name_.c_str());
}

// saved_ is filled before chdir runs, so it holds the directory to return to.
ChangeDir::ChangeDir(const std::string& dir) : saved_(Cwd()) {
    if (chdir(dir.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << dir;
}

ChangeDir::~ChangeDir() {
    if (chdir(saved_.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << saved_;
}

// The object is counted and may already have another holder, hence the Reset() after creating it.
// If the ASSERT fails, the test body is skipped but TearDown still runs, with db null.
void LoadTest::SetUp() {
    fts.emplace("FTS_DIR");
    fts->Unset();
    startDir = Cwd();
    db = testsupport::Library::Get().CreateParserCPP();
    ASSERT_NE(db, nullptr);
    db->Reset();
}

// Returns to the start directory first, so one test's stray chdir does not spoil the next. Reset()
// precedes the destroy because the object lives on if someone else still holds it. Dropping fts
// last restores FTS_DIR.
void LoadTest::TearDown() {
    if (Cwd() != startDir) {
        ADD_FAILURE() << "the test left the current directory at " << Cwd();
        if (chdir(startDir.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << startDir;
    }
    if (db) {
        db->Reset();
        testsupport::Library::Get().DestroyParserCPP();
        db = nullptr;
    }
    fts.reset();
}

// Adds to each parse the check that the current directory is unchanged afterwards, whatever
// changeDirectory says and even if parsing fails.
std::int32_t LoadTest::Parse(const std::string& name, bool changeDirectory) {
    std::string before = Cwd();
    std::int32_t status = db->ParseFile(name.c_str(), changeDirectory);
    EXPECT_EQ(Cwd(), before) << "current directory after ParseFile(\"" << name << "\", "
                             << changeDirectory << ")";
    return status;
}

std::int32_t LoadTest::ParseCaptured(const std::string& name, bool changeDirectory,
                                     std::string& out) {
    std::int32_t status = 0;
    out = Captured([&] { status = Parse(name, changeDirectory); });
    return status;
}

} // namespace loadtest
