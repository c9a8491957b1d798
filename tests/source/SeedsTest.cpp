// The inputs of the source_scan fuzz target (fuzz/seeds/source; a finding
// of the fuzzer is kept there too) replayed through its checks with this
// build, one test each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "SourceScanCheck.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SOURCE_SEEDS, ec))
        if (e.is_regular_file())
            seeds.push_back(e.path().filename().string());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

class SourceSeeds : public ::testing::TestWithParam<std::string> {};

TEST_P(SourceSeeds, KeepTheScannersRules) {
    std::string text = testsupport::ReadFile(std::string(SOURCE_SEEDS) + "/" + GetParam());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ("", fuzzharness::CheckSourceScan(text));
    EXPECT_EQ("", fuzzharness::CheckAgainstParser(text));
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SourceSeeds, ::testing::ValuesIn(Seeds()), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace
