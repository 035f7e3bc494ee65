/*
 * Checks the shared state that keeps recoveries in order: the policy, with its incidents and storm
 * mark behind a lock, and the in_flight flag, which a guard from begin_recovery holds for its
 * lifetime.
 */
#include "rozuz_ovezoz/session/relogin.hpp"

#include <gtest/gtest.h>

namespace relogin_test
{

namespace
{

using namespace rozuz_ovezoz::session::relogin;

TEST(ReloginControl, starts_with_no_incidents_no_storm_and_no_recovery)
{
    ReloginControl control;
    EXPECT_EQ(*lock_relogin_policy(control), ReloginPolicy{});
    EXPECT_FALSE(control.in_flight.load());
}

TEST(ReloginControl, a_reset_forgets_incidents_and_the_reported_storm)
{
    ReloginControl control;
    reset_relogin_policy(control);
    EXPECT_EQ(*lock_relogin_policy(control), ReloginPolicy{});
    {
        // The inner block ends the policy lock's life before reset_relogin_policy needs the same
        // policy.
        auto policy = lock_relogin_policy(control);
        policy->incidents = {100, 200, 300};
        policy->storm_reported = true;
    }
    reset_relogin_policy(control);
    EXPECT_EQ(*lock_relogin_policy(control), ReloginPolicy{});
}

TEST(ReloginControl, one_recovery_at_a_time_and_a_refused_start_leaves_the_flag)
{
    ReloginControl control;
    {
        auto first = begin_recovery(control);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(control.in_flight.load());
        EXPECT_FALSE(begin_recovery(control).has_value());
        // The refused start went away without clearing the first one's flag.
        EXPECT_TRUE(control.in_flight.load());
        // Moving the guard hands over the duty to clear the flag. Destroying the emptied original
        // must leave the flag set; it clears when moved goes out of scope.
        auto moved = std::move(*first);
        first.reset();
        EXPECT_TRUE(control.in_flight.load());
    }
    EXPECT_FALSE(control.in_flight.load());
    EXPECT_TRUE(begin_recovery(control).has_value());
}

} // namespace

} // namespace relogin_test
