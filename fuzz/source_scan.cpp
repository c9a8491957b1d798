// libFuzzer entry point for the source scanner: scans each input as a file's
// text, finds every element again at its site, makes each kind of splice on
// a few of them, and compares the sites with those Xerces-C++ reports
// (SourceScanCheck.h). A broken rule aborts, which libFuzzer reports as a
// crash with the input that caused it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SourceScanCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string broken = fuzzharness::CheckSourceScan(text);
    if (broken.empty())
        broken = fuzzharness::CheckAgainstParser(text);
    if (!broken.empty()) {
        std::fprintf(stderr, "targetdb fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
