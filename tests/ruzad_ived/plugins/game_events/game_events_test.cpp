/*
 * Checks the timetable arithmetic of the game events: how many seconds lie between a moment in the
 * week and an event's next start, and how the full answer is put together from a local and a game
 * clock.
 */
#include "ruzad_ived/plugins/game_events/game_events.hpp"

#include <array>

#include <gtest/gtest.h>

namespace game_events_test
{

namespace
{

namespace ge = ruzad_ived::plugins::game_events;

constexpr std::uint32_t DAY = 86'400;

// Gives the seconds since Monday 00:00, with weekday 0 for Monday and 6 for Sunday.
std::uint32_t at(std::uint32_t weekday, std::uint32_t hour, std::uint32_t minute, std::uint32_t second = 0)
{
    return weekday * DAY + hour * 3600 + minute * 60 + second;
}

// The reference points into the catalogue, so the rows have to outlive this call. An unknown id
// throws, which fails the test at once.
const ge::GameEvent& event(std::string_view id)
{
    for (const auto& row : ge::game_event_catalog())
    {
        if (row.id == id)
        {
            return row;
        }
    }
    throw std::out_of_range(std::string(id));
}

TEST(GameEvents, next_occurrences_are_strictly_in_the_future)
{
    struct Case
    {
        std::string_view id;
        std::uint32_t week_time;
        std::uint32_t secs;
    };

    // Both junk_shop rows lead to the same start: Friday 21:00 plus 87 h and Sunday 23:00 plus 37
    // h are each Tuesday 12:00 of the next week.
    const Case cases[] = {
        {"herbs", at(0, 12, 50), 21600},
        {"herbs", at(2, 0, 49, 59), 1},
        {"tournament", at(3, 23, 30), 41400},
        {"junk_shop", at(4, 21, 0), 87 * 3600},
        {"junk_shop", at(6, 23, 0), 37 * 3600},
        {"siege_oktal", at(1, 22, 0), 9000},
        {"siege_forpost_art", at(1, 22, 40), 4 * 3600},
        {"siege_forpost", at(1, 6, 39), 60},
        {"exchange", at(5, 23, 59, 30), 30},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ge::game_event_next_occurrence(event(c.id).schedule, c.week_time), c.secs)
            << c.id << " " << c.week_time;
    }
    // Sunday 23:59 is second 604'740 of the week; 660 more is 605'400, which is 600 s into the new
    // week, Monday 00:10.
    constexpr std::array<ge::WeeklyTime, 1> MONDAY{{{0, 0, 10}}};
    EXPECT_EQ(ge::game_event_next_occurrence(ge::Weekly{MONDAY}, at(6, 23, 59)), 660U);
}

TEST(GameEvents, the_answer_lists_the_seven_events_from_the_game_clock)
{
    // 2026-12-27 20:59:30 UTC, a Sunday; 23:59:30 on the game clock.
    constexpr std::uint64_t local = 1'798'405'170'000;
    constexpr std::uint32_t server = (23 * 3600 + 59 * 60 + 30) * 1000;
    const auto answer = ge::game_events_at(local, server);
    ASSERT_EQ(answer.size(), 7U);
    EXPECT_EQ(answer[0].begin().key(), "id");
    EXPECT_EQ(answer[4]["id"], "exchange");
    EXPECT_EQ(answer[4]["secs_until"], 30);
    EXPECT_EQ(answer[4]["at_sod"], 0);
    EXPECT_EQ(answer[4]["at_ms"], local + 30'000);
    // From Sunday 23:59:30, 36 h 30 s leads to Tuesday 12:00.
    EXPECT_EQ(answer[6]["secs_until"], 36 * 3600 + 30);
    // A local clock some hours off (another zone's idea of now) gives the same answer.
    EXPECT_EQ(ge::game_events_at(local + 5 * 3'600'000, server), answer);
    // at_ms is compared too. Five hours ahead it would already be Monday in the game, so the local
    // clock alone cannot settle the day; the game's time of day corrects it.
    EXPECT_EQ(ge::game_events_at(local - 5 * 3'600'000, server), answer);
}

} // namespace

} // namespace game_events_test
