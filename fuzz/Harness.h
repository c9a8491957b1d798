// One fuzzing step on the library's public interface, shared by the libFuzzer
// targets and by the ctest that replays the findings with an ordinary build.
#ifndef TARGETDB_FUZZ_HARNESS_H
#define TARGETDB_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "targetdb/TargetDB.h"

namespace fuzzharness {

// Single: the input is one document. Split: the input is cut at kSeparator
// into the files 0.xml, 1.xml, ... (at most kMaxFiles), which may include
// one another by those names; 0.xml is loaded.
enum class Mode { Single, Split };

constexpr const char kSeparator[] = "\n--8<--\n";
constexpr int kMaxFiles = 8;

struct Api {
    TargetDB* (*create)() = nullptr;
    void (*destroy)() = nullptr;
    // Called when the library breaks a rule that holds for every input.
    std::function<void(const std::string& what)> fail;
};

// Writes the input's files into `workDir` (emptied first), loads them with
// ParseFile, walks and searches the tree, edits it, saves it expanded and
// with its includes kept, and loads the saved files again.
void RunOne(const Api& api, const std::string& workDir, const std::uint8_t* data, std::size_t size,
            Mode mode);

} // namespace fuzzharness

#endif
