// libFuzzer entry point: loads each input through ParseFile as one document
// (fuzz_single) or as several files that include one another (fuzz_split),
// then searches, edits, saves and reloads it. A broken rule aborts, which
// libFuzzer reports as a crash with the input that caused it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Harness.h"
#include "targetdb/TargetDB.h"

#ifndef FUZZ_MODE_SPLIT
#define FUZZ_MODE_SPLIT 0
#endif

namespace {

std::string g_workDir;

void RemoveWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(g_workDir, ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A directory of our own, on tmpfs when there is one: every input is
    // written there as files, and relative hrefs resolve there.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string tmpl = std::string(base) + "/targetdb-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data())) {
            g_workDir = tmpl;
            break;
        }
    }
    if (g_workDir.empty() || chdir(g_workDir.c_str()) != 0) {
        std::perror("targetdb fuzz: work directory");
        std::abort();
    }
    std::atexit(RemoveWorkDir);
    // Database names must not reach files outside the work directory.
    unsetenv("FTS_DIR");
    // The library's trace lines and parse reports go to standard output;
    // libFuzzer reports on standard error.
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, 1);
    // Hold one reference for the whole run, so that every input gets the same
    // shared object back from CreateParserCPP.
    CreateParserCPP();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzharness::Api api;
    api.create = CreateParserCPP;
    api.destroy = DestroyParserCPP;
    api.fail = [](const std::string& what) {
        std::fprintf(stderr, "targetdb fuzz: %s\n", what.c_str());
        std::abort();
    };
    fuzzharness::RunOne(api, g_workDir, data, size,
                        FUZZ_MODE_SPLIT ? fuzzharness::Mode::Split : fuzzharness::Mode::Single);
    return 0;
}
