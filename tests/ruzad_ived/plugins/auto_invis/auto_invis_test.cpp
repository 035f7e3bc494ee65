/*
 * Drives pick_invis_item over a hand-built state and checks both the returned effects and the
 * fields it changes in that state.
 */
#include "ruzad_ived/plugins/auto_invis/auto_invis.hpp"

#include <gtest/gtest.h>

namespace auto_invis_test
{

namespace
{

namespace ai = ruzad_ived::plugins::auto_invis;

TEST(PickInvisItem, takes_the_first_candidate_not_excluded_and_numbers_the_attempt)
{
    ai::InvisChoiceState state{.candidates = {"a", "b", "c"}, .excluded = {"b"}, .attempts = 4};
    // The effect carries the number of this attempt, 4 + 1 = 5, not the count before it.
    EXPECT_EQ(ai::pick_invis_item(state, 7), (std::vector<ai::InvisEffect>{ai::UseItem{"a", 5}}));
    EXPECT_EQ(state.state, ai::PENDING);
    EXPECT_EQ(state.flag, 7);
    EXPECT_EQ(state.pending, "a");
    // With a and b both excluded c is left, and the counter carried over from the first pick gives
    // 6.
    state.excluded.insert("a");
    EXPECT_EQ(ai::pick_invis_item(state, 0), (std::vector<ai::InvisEffect>{ai::UseItem{"c", 6}}));
}

TEST(PickInvisItem, all_excluded_or_none_configured_goes_idle_without_counting)
{
    // Starts as PENDING so that the fall back to IDLE can be seen.
    ai::InvisChoiceState state{.candidates = {"a"}, .excluded = {"a"}, .state = ai::PENDING, .attempts = 3};
    EXPECT_TRUE(ai::pick_invis_item(state, 0).empty());
    EXPECT_EQ(state.state, ai::IDLE);
    EXPECT_EQ(state.attempts, 3u);
    ai::InvisChoiceState empty;
    EXPECT_TRUE(ai::pick_invis_item(empty, 0).empty());
    EXPECT_EQ(empty.attempts, 0u);
}

} // namespace

} // namespace auto_invis_test
