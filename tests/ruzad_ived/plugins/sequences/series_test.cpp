/*
 * Checks the two builders that wrap a recurring action into a sequence with a single SeriesAction
 * step. A fresh series begins at run 1 with the count as its total, and a resumed one begins after
 * the runs already stored. Both name the sequence from the action, the count and, where there is
 * one, the target.
 */
#include "ruzad_ived/plugins/sequences/series.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace series_test
{

namespace
{

namespace rc = ruzad_ived::plugins::recurring::settings::recurring;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace series = ruzad_ived::plugins::sequences::series;
using nlohmann::json;
using ruzad_ived::plugins::inventory::page::inventory::BaitKind;

// The count of 5 beside the record differs from the total inside it, so a test can tell which of
// the two was used.
json section_with_resume(const char* resume)
{
    return json{{"count", 5}, {"resume", json::parse(resume)}};
}

struct LabelCase
{
    ra::RecurringAction action;
    std::uint16_t count;
    const char* label;
};

TEST(SeriesSequence, labels_name_the_action_its_count_and_its_target)
{
    // A count of 0 shows as ∞, while the step keeps 0 as its total. An action id without a known
    // title is shown as it is, and bait has no nick and so no arrow.
    const std::vector<LabelCase> cases = {
        {ra::Bait{BaitKind::Bait}, 5, "Приманка Для Ботов ×5"},
        {ra::Bait{BaitKind::Planar}, 0, "Планарный Призыв ×∞"},
        {ra::Attack{.nick = "Nick", .action_id = "zakrytoe_napadenie"}, 0, "Закрытое нападение ×∞ → Nick"},
        {ra::Attack{.nick = "Ник", .action_id = "boevoe_napadenie_seriya"}, 120, "Боевое нападение ×120 → Ник"},
        {ra::Attack{.nick = "N", .action_id = "no_such_attack"}, 9999, "no_such_attack ×9999 → N"},
    };
    for (const auto& c : cases)
    {
        auto sequence = series::build_series_sequence(c.action, c.count, 1, 2300);
        EXPECT_EQ(sequence.id, "recurring");
        EXPECT_EQ(sequence.name, c.label);
        ASSERT_EQ(sequence.steps.size(), 1U);
        seq::ActionStep expected =
            seq::SeriesAction{.action = c.action, .delay_ms = 2300, .first = 1, .total = c.count};
        EXPECT_EQ(sequence.steps[0], expected);
    }
}

TEST(SeriesSequence, resuming_continues_after_the_stored_runs_with_a_fresh_label)
{
    // One run of two is done, so the series goes on at run 2. The stored label must not reach the
    // new name.
    auto section = section_with_resume(
        R"({"action": {"kind": "attack", "nick": "Nick", "actionId": "zakrytoe_napadenie"},
            "label": "stale", "done": 1, "total": 2})");
    auto resume = rc::read_series_resume(&section);
    ASSERT_TRUE(resume.has_value());
    auto sequence = series::build_resume_sequence(std::move(*resume), 100);
    EXPECT_EQ(sequence.name, "Закрытое нападение ×2 → Nick");
    ASSERT_EQ(sequence.steps.size(), 1U);
    const auto& step = std::get<seq::SeriesAction>(sequence.steps[0]);
    EXPECT_EQ(step.first, 2);
    EXPECT_EQ(step.total, 2);
    EXPECT_EQ(step.delay_ms, 100U);

    // A record read by other means may hold any counts; the first run never wraps.
    auto last = series::build_resume_sequence(
        rc::SeriesResume{.action = ra::Bait{BaitKind::Bait}, .label = "", .done = 65535, .total = 65535},
        0);
    // 65535 + 1 would be 0 in 16 bits, so the first run stays at 65535.
    EXPECT_EQ(std::get<seq::SeriesAction>(last.steps[0]).first, 65535);
}

} // namespace

} // namespace series_test
