/*
 * Checks a list of timed requests that is pruned as new ones are noted: entries that fell out of
 * the window go, and a clock that jumped far enough back empties the list. The first test passes
 * its own times and so can compare exact contents; the second uses the form that locks a slot and
 * reads the clock itself.
 */
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

#include <gtest/gtest.h>

namespace rozuz_ovezoz::proxy_state::request_window::request_window_test
{
namespace
{

std::vector<std::uint64_t> times(const RequestWindow& window)
{
    std::vector<std::uint64_t> out;
    for (const auto& [at, label] : window.entries)
    {
        out.push_back(at);
    }
    return out;
}

TEST(RequestWindow, keeps_the_last_ten_seconds_and_drops_all_when_the_clock_went_back)
{
    RequestWindow window;
    EXPECT_EQ(window.window_ms, 10000u);
    EXPECT_EQ(window.threshold, 150u);
    EXPECT_EQ(window.hold_ms, 60000u);
    note_request(window, 1000, "login");
    note_request(window, 5000, "upstream probe");
    note_request(window, 12000, "battle turn");
    // 1000 is older than 12000 - 10000.
    EXPECT_EQ(times(window), (std::vector<std::uint64_t>{5000, 12000}));
    EXPECT_EQ(window.entries.back().second, "battle turn");
    note_request(window, 15000, "x");
    // 15000 - 10000 is exactly 5000, and that entry stays: an entry goes only once it is older
    // than the window.
    EXPECT_EQ(times(window), (std::vector<std::uint64_t>{5000, 12000, 15000}));
    // Newest more than a window ahead of now: everything goes.
    note_request(window, 4000, "after a clock change");
    EXPECT_EQ(times(window), (std::vector<std::uint64_t>{4000}));
}

TEST(RequestWindow, the_slot_form_appends_with_the_wall_clock)
{
    locks::Mutex<RequestWindow> slot;
    note_upstream_request(slot, "upstream probe");
    auto window = locks::lock_named(slot, SLOT);
    ASSERT_EQ(window->entries.size(), 1u);
    EXPECT_EQ(window->entries[0].second, "upstream probe");
    // As milliseconds since 1970 this bound falls in 2020, so a time in seconds would fail.
    EXPECT_GT(window->entries[0].first, 1'600'000'000'000u);
}

} // namespace
} // namespace rozuz_ovezoz::proxy_state::request_window::request_window_test
