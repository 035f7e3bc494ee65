// Every fuzz target once over its seeds and the inputs that once found a
// fault (regressions/<name>/), in the plain build and under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// One row of the FUZZ_TARGETS table: the name labels the test and picks the regression folder, and
// run is the target's entry function.
struct FuzzTarget
{
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
    // Seed folders, ':'-separated.
    const char* seeds;
    // The target's folder, which holds regressions/<name>/.
    const char* home;
};

#include "fuzz_targets.inc"

std::vector<std::filesystem::path> inputs_below(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A missing folder gives an empty list instead of an exception, so a target without regression
    // inputs still passes.
    if (!std::filesystem::is_directory(folder, ec))
    {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
        {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Binary mode hands the target the exact bytes on disk, with no line end translation.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget>
{};

TEST_P(FuzzReplay, reads_its_seeds_and_regression_inputs)
{
    const FuzzTarget& target = GetParam();
    std::vector<std::filesystem::path> folders;
    std::string_view seeds = target.seeds;
    // Takes one folder per round: "a:b" gives "a", leaves "b", then gives "b" and leaves nothing.
    // Without a colon, substr(0, npos) takes the whole rest and the view is emptied, which ends
    // the loop.
    while (!seeds.empty())
    {
        const auto colon = seeds.find(':');
        folders.emplace_back(seeds.substr(0, colon));
        seeds = colon == std::string_view::npos ? std::string_view() : seeds.substr(colon + 1);
    }
    folders.push_back(std::filesystem::path(target.home) / "regressions" / target.name);
    // Counts files only; the empty input run at the end is not included.
    std::size_t replayed = 0;
    for (const auto& folder : folders)
    {
        for (const auto& file : inputs_below(folder))
        {
            // Names the input file in the message when the expectation below fails.
            SCOPED_TRACE(file.string());
            const std::string bytes = contents(file);
            // EXPECT rather than ASSERT, so the remaining files still run after a nonzero return.
            EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
    }
    // The empty input as well: every target must take it.
    EXPECT_EQ(target.run(nullptr, 0), 0);
    RecordProperty("inputs", static_cast<int>(replayed));
}

// Makes one test per table row, named after the target; googletest needs these names to be unique
// and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    Targets,
    FuzzReplay,
    testing::ValuesIn(FUZZ_TARGETS),
    [](const testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

} // namespace
