/*
 * Checks the pause helper, which calls the pause function it is given, or really waits when that
 * function is empty. A stop requested beforehand wins over both, and false means the pause was cut
 * short.
 */
#include "runtime/pause.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pause_test
{

namespace
{

using std::chrono::milliseconds;

TEST(Pause, a_given_pause_is_called_with_the_delay_and_its_answer_returned)
{
    std::vector<milliseconds> waits;
    const rt::Pause recorder = [&](milliseconds delay, const rt::StopToken&) {
        waits.push_back(delay);
        return true;
    };
    EXPECT_TRUE(rt::pause_for(recorder, milliseconds(40), {}));
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(40)}));
}

TEST(Pause, a_stop_requested_before_answers_false_without_pausing)
{
    rt::StopSource stop;
    stop.request_stop();
    bool called = false;
    const rt::Pause recorder = [&](milliseconds, const rt::StopToken&) {
        called = true;
        return true;
    };
    EXPECT_FALSE(rt::pause_for(recorder, milliseconds(40), stop.get_token()));
    EXPECT_FALSE(called);
    // With an empty function the real wait would last an hour, so returning at all shows that the
    // stop is looked at first.
    EXPECT_FALSE(rt::pause_for({}, std::chrono::hours(1), stop.get_token()));
}

TEST(Pause, the_real_pause_ends_early_on_the_stop)
{
    rt::StopSource stop;
    // Declared after the stop source, so it is joined before the source it refers to is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(milliseconds(20));
        stop.request_stop();
    });
    const auto started = rt::Clock::now();
    EXPECT_FALSE(rt::pause_for({}, std::chrono::seconds(30), stop.get_token()));
    EXPECT_LT(rt::Clock::now() - started, std::chrono::seconds(10));
}

} // namespace

} // namespace pause_test
