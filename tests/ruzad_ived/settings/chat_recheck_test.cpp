/*
 * Checks that putting off a recheck clears the confirmed player and sets the earliest time, in
 * milliseconds, to the later of the old one and now plus the delay.
 */
#include "ruzad_ived/settings/chat_recheck.hpp"

#include <gtest/gtest.h>

namespace chat_recheck_test
{

namespace
{

namespace c = ruzad_ived::settings::chat_recheck;

TEST(ChatRecheck, drops_the_player_and_never_moves_the_time_earlier)
{
    constexpr auto MAX = UINT64_MAX;

    struct Case
    {
        std::uint64_t not_before;
        std::uint64_t delay_secs;
        std::uint64_t now;
        std::uint64_t expected;
    };

    // 30 s after 1000 ms is 31000. Both the multiplication and the addition stop at MAX instead of
    // wrapping.
    const Case cases[] = {
        {0, 30, 1000, 31000},
        {90000, 30, 1000, 90000},
        {0, 0, 5000, 5000},
        {7000, 0, 5000, 7000},
        {0, MAX / 1000 + 1, 0, MAX},
        {0, MAX / 1000, MAX - 10, MAX},
        {0, 1, MAX - 1000, MAX},
        {0, 1, MAX - 1001, MAX - 1},
    };
    for (const auto& c : cases)
    {
        // A name before :: is not looked up among variables, so c there is still the namespace.
        c::RecheckState state{c::Player{"Ник", 10, "a", c::Clan{"Клан", "s"}, "r"}, c.not_before};
        c::defer_chat_recheck(state, c.delay_secs, c.now);
        EXPECT_FALSE(state.confirmed_player.has_value());
        EXPECT_EQ(state.not_before_ms, c.expected) << c.delay_secs << " " << c.now;
    }
    c::RecheckState empty{};
    c::defer_chat_recheck(empty, 2, 10);
    EXPECT_EQ(empty.not_before_ms, 2010u);
}

} // namespace

} // namespace chat_recheck_test
