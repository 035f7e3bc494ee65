/*
 * Checks the pass that sorts reminders into due notices and past ones, along with the wake delay,
 * the clock correction and the removal of fired ids. The tests use the fixed NOW in place of the
 * real clock, so the expected texts hold on any day. Reminder times are offsets from NOW, while
 * the bodies show them in game time, three hours ahead of UTC.
 */
#include <gtest/gtest.h>

#include "ruzad_ived/plugins/reminders/reminders.hpp"

namespace sweep_test
{

namespace
{

namespace r = ruzad_ived::plugins::reminders;
using nlohmann::json;

constexpr std::uint64_t MIN = 60'000;
// 2026-12-27 12:00:00 UTC: 15:00:00 on the game clock.
constexpr std::uint64_t NOW = 1'798'372'800'000;

// MIN is unsigned, so -7 * MIN wraps round 2^64 and becomes -420000 again when it is converted to
// the signed parameter. The sum is made in signed arithmetic for the same reason.
r::Reminder reminder(std::string id, r::ReminderKind kind, std::int64_t from_now_ms, std::uint32_t lead)
{
    return r::Reminder{
        std::move(id),
        kind,
        "T",
        static_cast<std::uint64_t>(static_cast<std::int64_t>(NOW) + from_now_ms),
        lead,
        0};
}

TEST(ReminderSweep, classifies_by_lead_window_and_grace)
{
    struct Case
    {
        const char* name;
        r::Reminder reminder;
        // none: not fired; "" past (no notice); otherwise the body.
        std::optional<std::string> body;
    };

    // A reminder fires once NOW reaches its time less the lead: with a lead of 10, one 15 minutes
    // off waits and one 10 minutes off fires. Minutes left round up, so 3 min 30 s reads as 4. A
    // custom reminder 30 minutes and 1 ms late gets no notice, and an auction with a lead gets
    // none even 1 ms late.
    const Case cases[] = {
        {"auction ahead of its window", reminder("a", r::ReminderKind::Auction, 15 * MIN, 10), std::nullopt},
        {"auction in its window",
         reminder("a", r::ReminderKind::Auction, 10 * MIN, 10),
         "Лот «T» закрывается 27.12 в 15:10:00 (осталось 10 мин)."},
        {"auction just past", reminder("a", r::ReminderKind::Auction, -1, 10), ""},
        {"effect with a part of a minute left",
         reminder("e", r::ReminderKind::Effect, 3 * MIN + 30'000, 5),
         "T (осталось 4 мин)"},
        {"custom exactly at its time", reminder("c", r::ReminderKind::Custom, 0, 0), "T"},
        {"custom late within the grace", reminder("c", r::ReminderKind::Custom, -7 * MIN, 0), "T (прошло 7 мин)"},
        {"custom past the grace", reminder("c", r::ReminderKind::Custom, -30 * MIN - 1, 0), ""},
        {"event late", reminder("v", r::ReminderKind::Event, -2 * MIN, 0), "T в 14:58 (прошло 2 мин)"},
        {"event ahead", reminder("v", r::ReminderKind::Event, 3 * MIN, 5), "T в 15:03 (через 3 мин)"},
        {"auction without a lead, late",
         reminder("a", r::ReminderKind::Auction, -2 * MIN, 0),
         "Лот «T» закрывается 27.12 в 14:58:00 (осталось 0 мин)."},
    };
    for (const Case& c : cases)
    {
        const auto swept = r::sweep_reminders({c.reminder}, NOW);
        if (!c.body)
        {
            EXPECT_TRUE(swept.fired.empty()) << c.name;
            continue;
        }
        // Due and past reminders both count as fired.
        EXPECT_EQ(swept.fired.size(), 1U) << c.name;
        if (c.body->empty())
        {
            EXPECT_TRUE(swept.due.empty()) << c.name;
            EXPECT_EQ(swept.past.size(), 1U) << c.name;
        }
        else
        {
            ASSERT_EQ(swept.due.size(), 1U) << c.name;
            EXPECT_EQ(swept.due[0].body, *c.body) << c.name;
        }
    }
}

TEST(ReminderSweep, wakes_for_the_earliest_window_at_least_once_a_minute)
{
    // The window opens in five minutes, but the delay is capped at one. The next case has 20
    // seconds to go, below the cap, and keeps them.
    EXPECT_EQ(r::sweep_reminders({reminder("a", r::ReminderKind::Auction, 15 * MIN, 10)}, NOW).next_wake_ms, MIN);
    EXPECT_EQ(
        r::sweep_reminders({reminder("a", r::ReminderKind::Auction, 10 * MIN + 20'000, 10)}, NOW).next_wake_ms,
        20'000U);
    // Five minutes on, the auction fires with ten minutes left.
    const auto later = r::sweep_reminders({reminder("a", r::ReminderKind::Auction, 15 * MIN, 10)}, NOW + 5 * MIN);
    ASSERT_EQ(later.due.size(), 1U);
    EXPECT_EQ(later.due[0].minutes_left, 10U);
    EXPECT_EQ(later.next_wake_ms, 0U);
}

TEST(ReminderSweep, now_follows_the_server_clock_within_half_a_day)
{
    // The local game-zone time of day of NOW is 15:00.
    constexpr std::uint32_t FIFTEEN = 15 * 3600 * 1000;
    EXPECT_EQ(r::reminder_now(NOW, std::nullopt), NOW);
    // The server gives only a time of day, so the nearer shift is taken. 17:00 against 15:00 is
    // two hours ahead; 15:00 plus 13 hours wraps to 04:00, which is nearer as 11 hours back.
    EXPECT_EQ(r::reminder_now(NOW, FIFTEEN + 2 * 3600 * 1000), NOW + 2 * 3600 * 1000);
    // Thirteen hours ahead reads as eleven behind.
    EXPECT_EQ(r::reminder_now(NOW, (FIFTEEN + 13 * 3600 * 1000) % 86'400'000), NOW - 11 * 3600 * 1000);
}

TEST(ReminderSweep, pruning_removes_only_the_fired_ids)
{
    // Both entries with the id a go. The bare 3 and the numeric id cannot match a text id, so they
    // stay in their order.
    json section = json::parse(
        R"({"auctionLeadMinutes": 10, "items": [{"id": "a"}, {"id": "b"}, 3, {"id": 5}, {"id": "a", "x": 1}]})");
    r::prune_fired_reminders(section, {"a"});
    EXPECT_EQ(section.dump(), R"({"auctionLeadMinutes":10,"items":[{"id":"b"},3,{"id":5}]})");
    // A section that is no object is left as it was.
    json odd = "text";
    r::prune_fired_reminders(odd, {"a"});
    EXPECT_EQ(odd, "text");
}

} // namespace

} // namespace sweep_test
