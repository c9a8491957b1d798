// Replays the fuzzers' findings (tests/data/fuzz/) and seeds (fuzz/seeds/)
// through the fuzz harness with an ordinary build of the library, loaded with
// dlopen as callers load it. A fixture's name starts with the mode it was
// found in: "single-" or "split-" (the seeds' folder names the mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Capture.h"
#include "Files.h"
#include "Harness.h"
#include "Library.h"

namespace {

namespace fs = std::filesystem;

struct Input {
    std::string path;
    fuzzharness::Mode mode;
    std::string name; // for the test's name
};

// Googletest accepts only letters, digits and underscores in a parameter's name, so "single-a.bin"
// of kind "finding" becomes "finding_single_a_bin". Names must also be unique: two files of one
// kind and folder that differ only in punctuation would collide.
std::string TestName(const std::string& kind, const fs::path& p) {
    std::string n = kind + "_" + p.filename().string();
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

std::vector<Input> Inputs() {
    std::vector<Input> inputs;
    // With an error code the directory iterators do not throw on a folder that cannot be opened;
    // it just adds no inputs.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FUZZ_FIXTURES, ec)) {
        std::string file = e.path().filename().string();
        if (!e.is_regular_file() || file == "README.md")
            continue;
        // A fixture without the "split-" prefix runs in single mode, whatever its name starts
        // with.
        bool split = file.compare(0, 6, "split-") == 0;
        inputs.push_back({e.path().string(),
                          split ? fuzzharness::Mode::Split : fuzzharness::Mode::Single,
                          TestName("finding", e.path())});
    }
    for (const char* mode : {"single", "split"})
        for (const auto& e : fs::directory_iterator(fs::path(FUZZ_SEEDS) / mode, ec))
            inputs.push_back({e.path().string(),
                              std::string(mode) == "split" ? fuzzharness::Mode::Split
                                                           : fuzzharness::Mode::Single,
                              TestName(std::string("seed_") + mode, e.path())});
    // Directory order is unspecified; sorting gives each input the same index from run to run
    // while the files stay the same.
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

// The test parameters are indexes into this list, so the range, the test body and the name
// generator must all see the same one. It is built once, on the first call.
const std::vector<Input>& AllInputs() {
    static const std::vector<Input> inputs = Inputs();
    return inputs;
}

class Replay : public ::testing::TestWithParam<size_t> {};

TEST_P(Replay, RunsClean) {
    const Input& input = AllInputs()[GetParam()];
    // Read before the working directory changes, so that a relative input path still resolves.
    std::string bytes = testsupport::ReadFile(input.path);
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    std::string before = testsupport::CurrentDir();
    fs::current_path(dir);
    auto& lib = testsupport::Library::Get();
    fuzzharness::Api api;
    api.create = lib.CreateParserCPP;
    api.destroy = lib.DestroyParserCPP;
    // ADD_FAILURE is not fatal: it records the finding with the input's path and returns to the
    // harness.
    api.fail = [&](const std::string& what) { ADD_FAILURE() << input.path << ": " << what; };
    {
        testsupport::StdoutCapture quiet; // trace lines and parse reports
        fuzzharness::RunOne(api, dir + "/work", reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size(), input.mode);
    }
    // Moves out of the temporary directory before temp is destroyed at the end of the test.
    fs::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::Range<size_t>(0, AllInputs().size()),
                         [](const auto& info) { return AllInputs()[info.param].name; });

} // namespace
