#include <ctime>

#include <gtest/gtest.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/worst_inputs.hpp"
#include "support/sanitizers.hpp"

namespace reader_time_test
{

namespace
{

namespace worst = keldmark_tests::worst_inputs;

// A reader that rescans the rest of the page per marker takes tens of seconds
// on these inputs, a linear one a few tens of milliseconds: the bound only
// has to tell the two apart, and it counts the thread's processor time so
// that a busy machine does not make it fail. The 100 ms figure is the reader
// benchmark's (bench/reader_bench.cpp).
#if defined(KELDMARK_TEST_ASAN) || defined(KELDMARK_TEST_TSAN)
constexpr long long LIMIT_MS = 30'000;
#else
constexpr long long LIMIT_MS = 3'000;
#endif

long long thread_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

TEST(ReaderTime, four_megabytes_of_a_repeated_marker_read_in_linear_time)
{
    for (const auto& input : worst::worst_inputs())
    {
        const std::string text = worst::worst_text(input);
        const long long start = thread_ms();
        input.read(text);
        const long long spent = thread_ms() - start;
        EXPECT_LT(spent, LIMIT_MS) << input.reader << " on " << common::debug_text::quoted(input.marker);
    }
}

} // namespace

} // namespace reader_time_test
