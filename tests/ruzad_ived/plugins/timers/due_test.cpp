/*
 * Drives timer_due_check, which answers Fire or Missed with the due time in wall-clock ms, or
 * Sleep with whole seconds to wait. It gets the timer, an optional anchor, our clock in ms and the
 * server's time of day in seconds. Time-of-day timers find their occurrence by the server clock,
 * while After and repeating timers count from their arming time or anchor. The helpers build both
 * clock values from one fixed Monday, so they agree unless a row shifts one.
 */
#include "ruzad_ived/plugins/timers/due.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include <gtest/gtest.h>

namespace timer_due_test
{

namespace
{

namespace td = ruzad_ived::plugins::timers::due;
namespace tm = ruzad_ived::plugins::timers::settings::timers;

constexpr std::uint64_t DAY = 86'400;
// 1970-01-05 was a Monday; 100 weeks on it still is.
constexpr std::uint64_t MONDAY = (4 + 7 * 100) * DAY;
// One bit per weekday, Monday lowest. A mask of 0 doesn't mean "no day": the rows below use it for
// a daily timer.
constexpr std::uint8_t EVERY_DAY = 0x7f;
constexpr std::uint8_t MON = 1;
constexpr std::uint8_t WED = 4;

// Wall-clock ms of a game time of day on that Monday plus `days`.
std::uint64_t game_ms(std::uint64_t days, std::uint64_t h, std::uint64_t m, std::uint64_t s)
{
    // The 10'800'000 ms taken off are three hours: game time runs that far ahead of the wall
    // clock's UTC, so 10:00 in the game is 07:00 UTC.
    return (MONDAY + days * DAY + h * 3600 + m * 60 + s) * 1000 - 10'800'000;
}

std::uint32_t day_secs(std::uint64_t h, std::uint64_t m, std::uint64_t s)
{
    return static_cast<std::uint32_t>(h * 3600 + m * 60 + s);
}

tm::Timer at_timer(std::uint8_t days, tm::CatchupPolicy catchup, std::uint64_t armed)
{
    tm::Timer timer;
    timer.enabled = true;
    timer.trigger = tm::At{.hour = 10, .minute = 0, .second = 0, .days = days};
    timer.catchup = catchup;
    timer.armed_at_ms = armed;
    return timer;
}

TEST(TimerDueCheck, weekday_and_daily_timers_fire_miss_or_sleep_to_the_next_allowed_day)
{
    // One second before that Monday begins, so its 10:00 already lies after the arming and counts.
    const auto armed_early = game_ms(0, 0, 0, 0) - 1000;

    struct Case
    {
        const char* name;
        tm::Timer timer;
        std::uint64_t now;
        std::uint32_t server;
        td::TimerDue expected;
    };

    // Lateness comes from the server clock: with 10:01:00 there and 10:00:00 here, the timer is 60
    // s late and its due time on our clock is 9:59:00. Without catch-up, 60 s late still fires and
    // 180 s is missed, while Within{1800} lets the 180 s through. An occurrence before the arming
    // time doesn't count, so from Monday 10:01 the Monday and Wednesday timer sleeps 172'800 - 60
    // s.
    const Case cases[] = {
        {"every weekday, a minute late",
         at_timer(EVERY_DAY, tm::Never{}, armed_early),
         game_ms(0, 10, 1, 0),
         day_secs(10, 1, 0),
         td::Fire{game_ms(0, 10, 0, 0)}},
        {"every weekday, three minutes late, no catch-up",
         at_timer(EVERY_DAY, tm::Never{}, armed_early),
         game_ms(0, 10, 3, 0),
         day_secs(10, 3, 0),
         td::Missed{game_ms(0, 10, 0, 0)}},
        {"three minutes late within 1800 s",
         at_timer(EVERY_DAY, tm::Within{1800}, armed_early),
         game_ms(0, 10, 3, 0),
         day_secs(10, 3, 0),
         td::Fire{game_ms(0, 10, 0, 0)}},
        {"the server clock a minute ahead of ours",
         at_timer(EVERY_DAY, tm::Never{}, armed_early),
         game_ms(0, 10, 0, 0),
         day_secs(10, 1, 0),
         td::Fire{game_ms(0, 9, 59, 0)}},
        {"Monday and Wednesday, armed after Monday's: sleeps to Wednesday",
         at_timer(MON | WED, tm::Unlimited{}, game_ms(0, 10, 0, 30)),
         game_ms(0, 10, 1, 0),
         day_secs(10, 1, 0),
         td::Sleep{2 * DAY - 60}},
        {"Wednesday only, looked at on Thursday with unlimited catch-up",
         at_timer(WED, tm::Unlimited{}, armed_early),
         game_ms(3, 9, 0, 0),
         day_secs(9, 0, 0),
         td::Fire{game_ms(2, 10, 0, 0)}},
        {"exactly at the occurrence but armed after it: at least a second",
         at_timer(MON, tm::Unlimited{}, game_ms(0, 10, 0, 0) + 1),
         game_ms(0, 10, 0, 0),
         day_secs(10, 0, 0),
         td::Sleep{1}},
        {"daily, armed after today's occurrence: sleeps to tomorrow's",
         at_timer(0, tm::Unlimited{}, game_ms(0, 10, 0, 30)),
         game_ms(0, 10, 1, 0),
         day_secs(10, 1, 0),
         td::Sleep{DAY - 60}},
        {"daily, two hours late within an hour",
         at_timer(0, tm::Within{3600}, armed_early),
         game_ms(0, 12, 0, 0),
         day_secs(12, 0, 0),
         td::Missed{game_ms(0, 10, 0, 0)}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(td::timer_due_check(c.timer, std::nullopt, c.now, c.server), c.expected) << c.name;
    }
}

TEST(TimerDueCheck, an_anchor_already_at_the_occurrence_sleeps_and_an_older_one_lets_it_fire)
{
    // Armed at 0, so the arming time rules nothing out and the anchor alone tells whether today's
    // run is done.
    const auto timer = at_timer(EVERY_DAY, tm::Unlimited{}, 0);
    const auto now = game_ms(1, 10, 5, 0);
    // The anchor equals today's occurrence, so the next one is tomorrow at 10:00, which from 10:05
    // is 86'400 - 300 s away.
    EXPECT_EQ(
        td::timer_due_check(timer, game_ms(1, 10, 0, 0), now, day_secs(10, 5, 0)),
        td::TimerDue{td::Sleep{DAY - 300}});
    EXPECT_EQ(
        td::timer_due_check(timer, game_ms(0, 10, 0, 2), now, day_secs(10, 5, 0)),
        td::TimerDue{td::Fire{game_ms(1, 10, 0, 2)}});
}

TEST(TimerDueCheck, after_and_repeating_timers_count_from_their_arming_or_anchor)
{
    tm::Timer after;
    after.enabled = true;
    after.trigger = tm::After{.secs = 60};
    after.armed_at_ms = 1'000'000;

    // The copy keeps the After trigger and its arming time, but with an anchor given the rows
    // count periods of 600 s from that anchor.
    auto repeating = after;
    repeating.repeat_secs = 600;

    // With repeat_secs set, the due time is the anchor plus 3600 s and not 10:00: 10'000'000 +
    // 3'600'000 = 13'600'000.
    auto daily_repeat = at_timer(0, tm::Never{}, 0);
    daily_repeat.repeat_secs = 3600;

    auto disabled = after;
    disabled.enabled = false;

    // Stored times at the far end of the clock: the sums saturate, so the
    // timers wait instead of wrapping into the past.
    constexpr std::uint64_t END = std::numeric_limits<std::uint64_t>::max();
    auto armed_at_end = after;
    armed_at_end.armed_at_ms = END - 500;

    struct Case
    {
        const char* name;
        tm::Timer timer;
        std::optional<std::uint64_t> anchor;
        std::uint64_t now;
        td::TimerDue expected;
    };

    // Waits are rounded down but never to 0: 30.5 s gives 30, half a second gives 1. A late repeat
    // reports only the latest period: at 3'500'000 two whole periods have passed since the anchor,
    // so the due time is 2'000'000 + 2 * 600'000 = 3'200'000. In the rows at the end of the clock
    // the due time is held at END, and the wait is the distance from now to it.
    const Case cases[] = {
        {"disabled", disabled, std::nullopt, 0, td::Sleep{86'400}},
        {"after, 30.5 s to go", after, std::nullopt, 1'029'500, td::Sleep{30}},
        {"after, half a second to go", after, std::nullopt, 1'059'500, td::Sleep{1}},
        {"after, due", after, std::nullopt, 1'061'000, td::Fire{1'060'000}},
        {"repeat, inside the first period", repeating, 2'000'000, 2'000'000 + 599'500, td::Sleep{1}},
        {"repeat, inside the first period, 100 s left", repeating, 2'000'000, 2'500'000, td::Sleep{100}},
        {"repeat, two and a half periods on", repeating, 2'000'000, 3'500'000, td::Fire{3'200'000}},
        {"after, armed at the end of the clock",
         armed_at_end,
         std::nullopt,
         1'000'000,
         td::Sleep{(END - 1'000'000) / 1000}},
        {"repeat, anchored at the end of the clock",
         repeating,
         END - 100,
         2'000'000,
         td::Sleep{(END - 2'000'000) / 1000}},
        {"repeat at a time of day, 200 s late with no catch-up",
         daily_repeat,
         10'000'000,
         10'000'000 + 3'600'000 + 200'000,
         td::Missed{13'600'000}},
        {"repeat at a time of day, 100 s late with no catch-up",
         daily_repeat,
         10'000'000,
         10'000'000 + 3'600'000 + 100'000,
         td::Fire{13'600'000}},
    };
    for (const auto& c : cases)
    {
        // The server's time of day is a fixed 0, since the due times here come from stored ms.
        EXPECT_EQ(td::timer_due_check(c.timer, c.anchor, c.now, 0), c.expected) << c.name;
    }
}

} // namespace

} // namespace timer_due_test
