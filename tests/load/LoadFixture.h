// Shared pieces of the loading tests: the fixture that hands each test the
// shared database object in its default state, paths of the fixture
// databases, and guards for the environment.
#ifndef TARGETDB_TESTS_LOAD_LOADFIXTURE_H
#define TARGETDB_TESTS_LOAD_LOADFIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Capture.h"
#include "Files.h"
#include "Library.h"
#include "Outline.h"
#include "util/Messages.h"

namespace loadtest {

// Absolute path of a fixture under tests/data/load.
std::string Data(const std::string& relative);

// What ResolveFileName gives for an existing file: the directory as the
// system reports it (symbolic links resolved), "/", and the file name.
std::string Resolved(const std::string& path);

// The absolute path of an existing file or directory, symbolic links and
// dots resolved.
std::string Canonical(const std::string& path);

// The current directory read with getcwd into a large buffer; "" when even
// that fails.
std::string Cwd();

using testsupport::Attributes;
using testsupport::Outline;

// What the library prints, from its own message formats: a parse report
// for a parser warning or error (label kWarningLabel, kErrorLabel or
// kFatalErrorLabel of util/Messages.h), ...
std::string Report(const std::string& label, const std::string& file, int line, int column,
                   const std::string& message);
// ... the trace lines of an opening element without and with "id", of a
// closing one with the tag of the node that is current again, and of an
// include element's file and closing tag, ...
std::string Found(const std::string& tag);
std::string Found(const std::string& tag, const std::string& id);
std::string Finished(const std::string& tag, const std::string& parent);
std::string StartingInclude(const std::string& href);
std::string EndingInclude(const std::string& tag);
// ... and the lines of an include that was not loaded.
std::string UnableToLoad(const std::string& href, const std::string& from);
std::string RecursiveInclude(const std::string& href, const std::string& from);

using testsupport::Captured;

// Saves one environment variable and restores it when destroyed.
class EnvVar {
public:
    explicit EnvVar(std::string name);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;
    void Set(const std::string& value);
    void Unset();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes `dir` the current directory and restores the previous one when
// destroyed.
class ChangeDir {
public:
    explicit ChangeDir(const std::string& dir);
    ~ChangeDir();
    ChangeDir(const ChangeDir&) = delete;
    ChangeDir& operator=(const ChangeDir&) = delete;

private:
    std::string saved_;
};

using testsupport::TempDir;

// Each test gets the process-wide database object from CreateParserCPP,
// reset to its defaults, with FTS_DIR unset and the current directory
// remembered; TearDown resets the object, gives the reference back and
// restores the directory and FTS_DIR.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ParseFile, checking that the current directory is the same afterwards.
    std::int32_t Parse(const std::string& name, bool changeDirectory = true);
    // The same with standard output captured into `out`.
    std::int32_t ParseCaptured(const std::string& name, bool changeDirectory, std::string& out);

    TargetDB* db = nullptr;
    std::string startDir;
    std::optional<EnvVar> fts;
};

} // namespace loadtest

#endif
