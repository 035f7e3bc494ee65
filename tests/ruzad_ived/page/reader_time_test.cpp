#include <chrono>

#include <gtest/gtest.h>

#include "ruzad_ived/page/worst_inputs.hpp"

namespace
{

namespace worst = keldmark_tests::worst_inputs;

// A reader that rescans the rest of the page per marker takes tens of seconds
// on these inputs, a linear one a few tens of milliseconds: the bound only
// has to tell the two apart on a busy machine. The 100 ms figure is the
// reader benchmark's (bench/reader_bench.cpp).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long long LIMIT_MS = 30'000;
#else
constexpr long long LIMIT_MS = 3'000;
#endif

TEST(ReaderTime, four_megabytes_of_a_repeated_marker_read_in_linear_time)
{
    for (const auto& input : worst::worst_inputs())
    {
        const std::string text = worst::repeated(input.marker);
        const auto start = std::chrono::steady_clock::now();
        input.read(text);
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(spent, LIMIT_MS) << input.reader << " on \"" << input.marker << "\"";
    }
}

} // namespace
