/*
 * Follows an experience line from the chat through its three steps: read_exp_line takes the
 * number, experience_time_s gives the line an instant, and match_experience_line assigns it to a
 * fight. The matching state holds pending fights, finished fights, recent unmatched lines and a
 * skip counter, and calls change it in place while returning the effects to report. finish_all
 * empties that state at the end.
 */
#include "ruzad_ived/plugins/battle/exp_match.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace exp_match_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::exp_match;

ruzad_ived::plugins::chat::message::ServerTime chat_time(std::uint8_t h, std::uint8_t m, std::uint8_t s)
{
    return {h, m, s};
}

// Leaves the summary empty, as the tests look at the label, the end time and the stored
// experience.
FinishedFight finished(std::string label, std::optional<std::uint64_t> end_s, std::uint32_t stored)
{
    return FinishedFight{.end_s = end_s, .label = std::move(label), .summary = {}, .stored = stored};
}

TEST(ReadExpLine, digits_after_the_marker)
{
    struct Case
    {
        std::string text;
        std::optional<ExpLine> want;
    };

    // Two kinds of failure are kept apart: without the marker there is no ExpLine at all, while a
    // marker followed by an unusable number gives one with no experience. 4294967295 is the
    // largest 32-bit value, so one more is unusable, and so is a minus sign.
    const std::vector<Case> cases = {
        {"Получено боевого опыта: 12abc", ExpLine{.exp = 12}},
        {"боевого опыта:   4294967295", ExpLine{.exp = 4294967295u}},
        {"боевого опыта: 4294967296", ExpLine{}},
        {"боевого опыта: abc", ExpLine{}},
        {"боевого опыта: -5", ExpLine{}},
        {"опыта: 12", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto got = read_exp_line(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got)
        {
            EXPECT_EQ(got->exp, c.want->exp) << c.text;
        }
    }
}

TEST(ExperienceTime, is_the_nearest_instant_with_the_lines_time_of_day)
{
    // 2026-12-17 21:00:03 UTC is 00:00:03 at the game (UTC+3).
    constexpr std::uint64_t NOW = 1797541203000;
    // The clock has passed midnight, so 23:59:58 belongs to the day before, 5 seconds back and not
    // almost a day ahead. The extra 400 ms are dropped, as the result is in whole seconds.
    const auto time = experience_time_s(chat_time(23, 59, 58), NOW + 400);
    ASSERT_TRUE(time);
    EXPECT_EQ(*time, NOW / 1000 - 5);
    EXPECT_EQ(experience_time_s(chat_time(0, 0, 3), NOW), NOW / 1000);
    // Without either the line's time or the current time there is no instant, and matching has to
    // do without one.
    EXPECT_FALSE(experience_time_s(std::nullopt, NOW));
    EXPECT_FALSE(experience_time_s(chat_time(0, 0, 3), std::nullopt));
}

TEST(MatchExperienceLine, an_unmatched_line_is_experience_without_a_fight_and_is_remembered)
{
    ExpMatchState state;
    // Five lines go in and the oldest in the list afterwards is the one from second 2, so the
    // first was pushed out.
    for (std::uint64_t t = 1; t <= 5; ++t)
    {
        const auto out = match_experience_line(state, 40, t, false);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::get<ExpGained>(out[0]), (ExpGained{.gained = 40, .earned = 40}));
    }
    ASSERT_EQ(state.recent.size(), RECENT_LIMIT);
    EXPECT_EQ(state.recent.front().time_s, 2u);
    // A backlog line that matches nothing leaves no trace.
    EXPECT_TRUE(match_experience_line(state, 40, 9, true).empty());
    EXPECT_EQ(state.recent.back().time_s, 5u);
}

TEST(MatchExperienceLine, a_finished_fight_is_closed_with_summary_and_cap)
{
    ExpMatchState state;
    state.finished.push_back(finished("F1", 100, 100));
    // The fight stored 100 but the line reports 80, so gained and earned differ and an ExpCapped
    // follows the summary. The line comes one second after the end of the fight.
    const auto out = match_experience_line(state, 80, 101, false);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(std::get<ExpGained>(out[0]), (ExpGained{.gained = 80, .earned = 100}));
    EXPECT_EQ(std::get<ExpSummary>(out[1]).earned, 100u);
    EXPECT_EQ(std::get<ExpCapped>(out[2]), (ExpCapped{.fid = "F1", .received = 80}));
    EXPECT_TRUE(state.finished.empty());

    // Received equals stored here, so just the gain and the summary are left.
    state.finished.push_back(finished("F2", 100, 100));
    EXPECT_EQ(match_experience_line(state, 100, 100, false).size(), 2u); // no cap
}

TEST(MatchExperienceLine, picks_the_nearest_fight_by_time)
{
    ExpMatchState state;
    state.pending.push_back({.end_s = 50, .label = "P1", .value = 10});
    state.finished.push_back(finished("A", 90, 5));
    state.finished.push_back(finished("B", 103, 7));
    state.finished.push_back(finished("C", 200, 9));
    // 103 - 101 = 2 ahead still qualifies and is nearer than A (11 behind).
    const auto out = match_experience_line(state, 7, 101, false);
    // A is finished with its own value first, then B with the line's.
    ASSERT_EQ(out.size(), 4u);
    // A and B give a gain and a summary each, which makes four effects, so B's gain sits at index
    // 2. Pending P1, which ended earlier, is dropped without an effect, and C is kept because it
    // ended after B.
    EXPECT_EQ(std::get<ExpGained>(out[0]), (ExpGained{.gained = 5, .earned = 5}));
    EXPECT_EQ(std::get<ExpGained>(out[2]), (ExpGained{.gained = 7, .earned = 7}));
    EXPECT_TRUE(state.pending.empty());
    ASSERT_EQ(state.finished.size(), 1u);
    EXPECT_EQ(state.finished[0].label, "C");
    // C ends 3 s after the line: too far ahead, nothing qualifies.
    EXPECT_EQ(match_experience_line(state, 7, 197, false).size(), 1u);
    EXPECT_EQ(state.finished.size(), 1u);
}

TEST(MatchExperienceLine, a_pending_fight_yields_only_its_cap)
{
    ExpMatchState state;
    state.pending.push_back({.end_s = std::nullopt, .label = "P1", .value = 10});
    state.pending.push_back({.end_s = std::nullopt, .label = "P2", .value = 10});
    // With no times to compare, the oldest pending fight is taken: P1 expected 10 and got 4.
    const auto out = match_experience_line(state, 4, std::nullopt, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<ExpCapped>(out[0]), (ExpCapped{.fid = "P1", .received = 4}));
    // P2 receives its full 10, so it is removed silently.
    EXPECT_TRUE(match_experience_line(state, 10, std::nullopt, false).empty());
    EXPECT_TRUE(state.pending.empty());
}

TEST(MatchExperienceLine, the_skip_counter_swallows_lines_not_matched_by_time)
{
    ExpMatchState state;
    state.skip = 1;
    state.pending.push_back({.end_s = std::nullopt, .label = "P1", .value = 10});
    // The line is used up by the counter, which drops to 0, and P1 stays pending for a later line.
    EXPECT_TRUE(match_experience_line(state, 4, std::nullopt, false).empty());
    EXPECT_EQ(state.skip, 0u);
    EXPECT_EQ(state.pending.size(), 1u);
    state.skip = 2;
    state.pending[0].end_s = 100;
    // A match by time comes before the counter: P1 reports its cap, and the counter is cleared
    // from 2 to 0, not lowered by one.
    EXPECT_EQ(match_experience_line(state, 4, 100, false).size(), 1u);
    EXPECT_EQ(state.skip, 0u);
}

TEST(FinishAll, closes_the_finished_fights_with_their_own_values)
{
    ExpMatchState state;
    state.pending.push_back({.end_s = 1, .label = "P", .value = 1});
    state.finished.push_back(finished("A", 1, 30));
    state.recent.push_back({.time_s = 1, .exp = 2});
    state.skip = 3;
    // Fight A yields a gain and a summary from its stored 30, with no line to compare against. The
    // pending fight adds no effect and is discarded along with the recent lines and the counter.
    const auto out = finish_all(state);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<ExpGained>(out[0]), (ExpGained{.gained = 30, .earned = 30}));
    EXPECT_TRUE(state.pending.empty() && state.finished.empty() && state.recent.empty());
    EXPECT_EQ(state.skip, 0u);
}

} // namespace

} // namespace exp_match_test
