/*
 * Checks that vitals reports leave the last known maxima in the engine's push state, and that the
 * fighting-or-blocked answer follows the current page, its inventory link and the modifiers. The
 * page test writes those shared slots directly, each under its lock, and then asks for the answer.
 * Its steps build on each other: what one step does not set keeps its value from the step before.
 */
#include "rozuz_ovezoz/stores/max_vitals.hpp"

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "support/sandbox.hpp"

namespace max_vitals_test
{

namespace
{

namespace mv = rozuz_ovezoz::max_vitals;
using ruzad_ived::page::PageKind;

// The engine is built over the sandbox and `ctx` refers into the engine, so the members must stay
// in this order.
class MaxVitals : public ::testing::Test
{
protected:
    test_support::Sandbox box;
    rozuz_ovezoz::engine::Engine engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    rozuz_ovezoz::engine::context::EngineContext& ctx = engine.context;

    void set_page(std::optional<PageKind> page, bool inventory_link)
    {
        *rozuz_ovezoz::util::lock_named(ctx.proxy_state->current_page, "test") = page;
        *rozuz_ovezoz::util::lock_named(ctx.proxy_state->current_page_has_inventory, "test") = inventory_link;
    }
};

TEST_F(MaxVitals, the_maxima_are_kept_and_zero_maxima_ignored)
{
    mv::note_max_vitals(
        rozuz_ovezoz::engine::ports::elixir_watch_ports(ctx),
        {.hp = 10, .hp_max = 100, .mp = 5, .mp_max = 50, .int_hp = 0, .int_mp = 0});
    // A report with zero maxima must leave the 100 and 50 in place instead of overwriting them.
    mv::note_max_vitals(
        rozuz_ovezoz::engine::ports::elixir_watch_ports(ctx),
        {.hp = 0, .hp_max = 0, .mp = 0, .mp_max = 0, .int_hp = 0, .int_mp = 0});
    // Copies the value out, so the lock is not held during the checks.
    const auto stored = *rozuz_ovezoz::util::lock_named(ctx.push_state->elixir_last_max, "test");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->hp_max, 100u);
    EXPECT_EQ(stored->mp_max, 50u);
}

TEST_F(MaxVitals, fighting_or_blocked_follows_the_current_page)
{
    set_page(std::nullopt, false);
    EXPECT_TRUE(mv::is_fighting_or_blocked(*ctx.proxy_state, *ctx.modifiers)) << "no page seen yet";
    set_page(PageKind::Variant::Map, false);
    EXPECT_FALSE(mv::is_fighting_or_blocked(*ctx.proxy_state, *ctx.modifiers));
    set_page(PageKind::Variant::Battle, false);
    EXPECT_TRUE(mv::is_fighting_or_blocked(*ctx.proxy_state, *ctx.modifiers));
    set_page(PageKind::Variant::Battle, true);
    EXPECT_FALSE(mv::is_fighting_or_blocked(*ctx.proxy_state, *ctx.modifiers))
        << "the inventory link says the character is free";
    *rozuz_ovezoz::util::lock_named(ctx.modifiers->state, "test") = {ruzad_ived::page::Modifier::Captcha};
    // The page is still Battle with the link, which gave false just above, so the captcha alone
    // turns the answer.
    EXPECT_TRUE(mv::is_fighting_or_blocked(*ctx.proxy_state, *ctx.modifiers)) << "a captcha blocks even with the link";
}

} // namespace

} // namespace max_vitals_test
