/*
 * Checks how a postponed recheck computes its next time: the later of the present due time and now
 * plus the delay, capped at the largest 64-bit value, with the remembered player dropped each
 * time.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"

namespace recheck_test
{

namespace
{

namespace dr = rozuz_ovezoz::plugins::global_chat::driver;
namespace fr = rozuz_ovezoz::plugins::global_chat::frames;

TEST(DeferChatRecheck, drops_the_card_and_never_moves_the_time_earlier)
{
    constexpr auto MAX = UINT64_MAX;

    struct Case
    {
        std::uint64_t due;
        std::uint64_t delay_secs;
        std::uint64_t now;
        std::uint64_t expected;
    };

    // Seconds become milliseconds: 1000 + 30 * 1000 = 31000. MAX / 1000 + 1 overflows in the
    // product, MAX / 1000 only in the sum; MAX - 1000 lands exactly on MAX.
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
        dr::RecheckPacing pacing{fr::Player{"Ник", 10, 1, fr::Clan{"Клан", "s"}, fr::ChatRole::Mod}, c.due};
        dr::defer_chat_recheck(pacing, c.delay_secs, c.now);
        EXPECT_FALSE(pacing.last_rechecked.has_value());
        EXPECT_EQ(pacing.due_ms, c.expected) << c.delay_secs << " " << c.now;
    }
    dr::RecheckPacing empty{};
    dr::defer_chat_recheck(empty, 2, 10);
    EXPECT_EQ(empty.due_ms, 2010U);
}

} // namespace

} // namespace recheck_test
