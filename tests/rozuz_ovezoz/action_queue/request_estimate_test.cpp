/*
 * Drives one estimate object through a run of measurements: it reads 300 ms before the first, then
 * whatever was measured last, turned from nanoseconds into a 32-bit count of milliseconds.
 */
#include "rozuz_ovezoz/action_queue/request_estimate.hpp"

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace request_estimate_test
{

namespace
{

namespace estimate = rozuz_ovezoz::action_queue::request_estimate;
using namespace std::chrono_literals;

TEST(RequestEstimate, is_the_default_until_measured_then_the_last_measure)
{
    estimate::RequestEstimate value;
    EXPECT_EQ(value.current_ms(), 300u);

    struct Case
    {
        std::chrono::nanoseconds took;
        std::uint32_t ms;
    };

    // The rows share one object, so their order matters: the closing 80 ms shows that a saturated
    // reading does not stick. 45.6 ms is cut to 45, a negative time becomes 0, and 200 years,
    // about 6.3e12 ms, exceeds 32 bits.
    const Case cases[] = {
        {.took = 1234ms, .ms = 1234},
        {.took = 45'600'000ns, .ms = 45},
        {.took = 0ns, .ms = 0},
        {.took = -5ms, .ms = 0},
        {.took = std::chrono::hours(24 * 365 * 200), .ms = std::numeric_limits<std::uint32_t>::max()},
        {.took = 80ms, .ms = 80},
    };
    for (const auto& c : cases)
    {
        value.measured(c.took);
        EXPECT_EQ(value.current_ms(), c.ms) << c.took.count() << " ns";
    }
}

} // namespace

} // namespace request_estimate_test
