// The magic tower purchase's line for the chat and its answer.

#include "ruzad_ived/plugins/castle/buff.hpp"

#include <gtest/gtest.h>

namespace castle_buff_test
{

namespace
{

using ruzad_ived::plugins::castle::CastleBuffOutcome;

// The success line takes its count from the size of bought and leaves message out, so "ok" does
// not appear. The bracketed part is added when skipped_unavailable is not empty and shows how many
// ids it holds: {9} gives 1. A failed outcome shows its message instead of count and cost.
TEST(CastleBuffSummary, success_failure_and_the_unavailable_count)
{
    struct Case
    {
        CastleBuffOutcome outcome;
        const char* line;
    };

    const Case cases[] = {
        {{.bought = {1, 2}, .skipped_unavailable = {}, .message = "ok", .cost = 80, .ok = true},
         "Башня магов: куплено эффектов — 2, потрачено 80 NV"},
        {{.bought = {1, 2, 3}, .skipped_unavailable = {9}, .message = "", .cost = 150, .ok = true},
         "Башня магов: куплено эффектов — 3, потрачено 150 NV (недоступно на текущей башне: 1)"},
        {{.bought = {}, .skipped_unavailable = {}, .message = "нет NV", .cost = 0, .ok = false}, "Башня магов: нет NV"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ruzad_ived::plugins::castle::castle_buff_summary(c.outcome), c.line);
    }
}

TEST(CastleBuffSummary, the_answer_keeps_its_key_order)
{
    const CastleBuffOutcome
        outcome{.bought = {4}, .skipped_unavailable = {5}, .message = "m", .cost = 40, .ok = true, .no_offer = false};
    // Comparing the dumped text rather than parsed JSON makes the key order part of the check.
    EXPECT_EQ(
        ruzad_ived::plugins::castle::castle_buff_json(outcome).dump(),
        R"({"ok":true,"noOffer":false,"bought":[4],"skippedUnavailable":[5],"cost":40,"message":"m"})");
}

} // namespace

} // namespace castle_buff_test
