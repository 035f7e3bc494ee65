/*
 * Pins down two decisions about item spending: which running activity a spend is booked to, and
 * whether an item's name counts for that activity. Both are checked as plain calls on values, so
 * no engine or server is needed.
 */
#include "rozuz_ovezoz/action_queue/executors/items.hpp"

#include <gtest/gtest.h>

namespace
{

namespace items = rozuz_ovezoz::action_queue::executors::items;
using items::Profession;
using items::SpendActivity;

TEST(SpendActivity, the_first_running_activity_takes_the_spend)
{
    struct Case
    {
        const char* what;
        items::SpendInputs in;
        std::optional<SpendActivity> expected;
    };

    // Rows set several inputs at once to fix the precedence: underground beats fishing, and
    // fishing beats a hunt. The cut window includes its end: 601000 - 1000 = 600000 ms still names
    // the profession, one millisecond more gives nullopt. A clock earlier than the cut still
    // counts as recent.
    const std::vector<Case> cases = {
        {"underground with fishing on: the mine only",
         {.underground = true, .fishing_enabled = true, .hunt_running = true},
         SpendActivity::Mine},
        {"fishing while a hunt runs: fishing", {.fishing_enabled = true, .hunt_running = true}, SpendActivity::Fishing},
        {"a hunt", {.hunt_running = true}, SpendActivity::Hunt},
        {"a cut 600000 ms ago",
         {.last_cut = Profession::Lumberjack, .last_cut_ms = 1'000, .now_ms = 601'000},
         SpendActivity::Lumberjack},
        {"a cut 600001 ms ago",
         {.last_cut = Profession::Herbalist, .last_cut_ms = 1'000, .now_ms = 601'001},
         std::nullopt},
        {"a clock behind the cut",
         {.last_cut = Profession::Herbalist, .last_cut_ms = 9'000, .now_ms = 1'000},
         SpendActivity::Herbalist},
        {"nothing running", {}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(items::choose_spend_activity(c.in), c.expected) << c.what;
    }
}

TEST(SpendActivity, bliss_counts_everywhere_and_the_elixirs_not_in_gathering)
{
    EXPECT_TRUE(items::spend_counts(SpendActivity::Lumberjack, "Зелье Блаженства"));
    EXPECT_FALSE(items::spend_counts(SpendActivity::Lumberjack, "Эликсир Восстановления"));
    EXPECT_TRUE(items::spend_counts(SpendActivity::Mine, "Эликсир Восстановления"));
    // The lower-case spelling fails because names are not case-folded.
    EXPECT_FALSE(items::spend_counts(SpendActivity::Mine, "зелье блаженства")) << "compared byte for byte";
    EXPECT_FALSE(items::spend_counts(SpendActivity::Hunt, "Хлеб"));
}

} // namespace
