// The walk step's texts and retry clock: which movement phases let a walk
// start, the detail a walk shows, and the waits between failed tries.

#include "rozuz_ovezoz/plugins/movement/walk.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace walk_test
{

namespace
{

namespace walk = rozuz_ovezoz::plugins::movement::walk;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace ph = ruzad_ived::plugins::movement::driver::state::phase;
using ruzad_ived::page::PageKind;
using namespace std::chrono_literals;

// Default-built phases are enough here, because the answer is checked by the phase's type alone. A
// walk may start from rest, after an arrival or after an error, but not during a cooldown, a step,
// a paused dig or a planned route.
TEST(WalkStart, only_an_idle_arrived_or_failed_driver_takes_a_walk)
{
    EXPECT_TRUE(walk::walk_may_start(ph::Idle{}));
    EXPECT_TRUE(walk::walk_may_start(ph::Arrived{}));
    EXPECT_TRUE(walk::walk_may_start(ph::Error{}));
    EXPECT_FALSE(walk::walk_may_start(ph::Cooldown{}));
    EXPECT_FALSE(walk::walk_may_start(ph::Stepping{}));
    EXPECT_FALSE(walk::walk_may_start(ph::PausedDig{}));
    EXPECT_FALSE(walk::walk_may_start(ph::Planned{}));
}

TEST(WalkDetail, a_hold_names_the_place_and_tiredness_its_goal)
{
    struct Case
    {
        ms::MovementState state;
        std::optional<PageKind> page;
        std::string expected;
    };

    // The page matters only to the hold rows: castle, city, pier and fort get their own word,
    // while a map page or no page falls back to the general word for a building. In the tiredness
    // row the 97 comes from the state. The last row shows that an ordinary step passes the
    // caller's text through unchanged.
    const std::vector<Case> cases{
        {ph::HeldInTown{}, PageKind(PageKind::Variant::Castle), "Игра не выпускает из замка — пробую снова"},
        {ph::HeldInTown{}, PageKind(PageKind::Variant::City), "Игра не выпускает из города — пробую снова"},
        {ph::HeldInTown{}, PageKind(PageKind::Variant::Pier), "Игра не выпускает из Причала — пробую снова"},
        {ph::HeldInTown{}, PageKind(PageKind::Variant::Fort), "Игра не выпускает из форта — пробую снова"},
        {ph::HeldInTown{}, PageKind(PageKind::Variant::Map), "Игра не выпускает из здания — пробую снова"},
        {ph::HeldInTown{}, std::nullopt, "Игра не выпускает из здания — пробую снова"},
        {ph::TooTired{.cursor = {}, .tiredness = 97}, std::nullopt, "Усталость 97% — жду, пока спадёт до 90%"},
        {ph::Stepping{}, PageKind(PageKind::Variant::Map), "Идти к 9-303"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(walk::walk_detail(c.state, c.page, "Идти к 9-303"), c.expected);
    }
}

TEST(WalkRetry, waits_ten_then_sixty_seconds_and_stops_nine_hundred_after_the_first_failure)
{
    // Starts 1000 s past the clock's epoch, so the first failure does not coincide with a
    // default-built time point.
    const auto start = std::chrono::steady_clock::time_point{} + 1000s;
    // One clock serves all the calls below: each call counts as another failure and depends on
    // those before it, so their order matters.
    walk::RetryClock clock;
    EXPECT_EQ(walk::next_retry(clock, start), std::optional(std::chrono::milliseconds(10s)));
    // 12 s is the first wait of 10 s plus 2 s for the failed try. From the second failure on the
    // wait is 60 s, as long as that much of the 900 s remains.
    EXPECT_EQ(walk::next_retry(clock, start + 12s), std::optional(std::chrono::milliseconds(60s)));
    // 900 - 75 leaves 825 s, so the wait is not shortened yet.
    EXPECT_EQ(walk::next_retry(clock, start + 75s), std::optional(std::chrono::milliseconds(60s)));
    // 895 s after the first failure only 5 s are left.
    EXPECT_EQ(walk::next_retry(clock, start + 895s), std::optional(std::chrono::milliseconds(5s)));
    // Nothing is left at exactly 900 s, so the limit itself already means giving up.
    EXPECT_EQ(walk::next_retry(clock, start + 900s), std::nullopt);
    // Five calls but four attempts: the call that gave up is not counted.
    EXPECT_EQ(clock.attempts, 4u);
}

TEST(WalkRetry, the_chat_line_names_the_sequence_the_error_and_the_wait)
{
    // The sequence's name goes in the quotes, the error in the brackets, and the wait is a plain
    // number of seconds.
    EXPECT_EQ(
        walk::retry_chat_line("Замок", "нет пути", 10),
        "«Замок»: путь не удался (нет пути) — повтор через 10 с.");
}

} // namespace

} // namespace walk_test
