#include "rozuz_ovezoz/proxy/readiness.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace readiness_test
{

namespace
{

namespace readiness = rozuz_ovezoz::proxy::readiness;
namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::locks::lock_named;
using rozuz_ovezoz::locks::write_named;
using ruzad_ived::page::PageKind;

// What holds the character, or not, when the check runs.
struct Held
{
    std::optional<PageKind> page = PageKind::Variant::Map;
    bool inventory = false;
    bool captcha = false;
    bool cooldown = false;
    bool walking = false;
};

class FreeToActPorts : public test_support::ProxyStateTest
{
protected:
    // The ports over fakes: the texts name their label, the walk is a flag.
    readiness::ReadinessPorts ports(const Held& held)
    {
        *lock_named(state->current_page, ps::slot::CURRENT_PAGE) = held.page;
        *lock_named(state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY) = held.inventory;
        auto modifiers = std::make_shared<rozuz_ovezoz::records::services::ActiveModifiers>();
        if (held.captcha)
        {
            lock_named(modifiers->state, rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
                ->insert(ruzad_ived::page::Modifier::Captcha);
        }
        auto cooldown = write_named(movement->map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT);
        cooldown->active = held.cooldown;
        cooldown->deadline_ms = ps::request_window::unix_now_ms() + 60000;
        return readiness::ReadinessPorts{
            .state = state,
            .modifiers = modifiers,
            .map_cooldown_running =
                [movement = movement] {
                    return rozuz_ovezoz::plugins::movement::map_cooldown_active(
                               *movement,
                               ps::request_window::unix_now_ms())
                        .has_value();
                },
            .movement_busy = [walking = held.walking] { return walking; },
            .blocked_text = [](std::string_view label) { return "blocked " + std::string(label); },
            .moving_text = [](std::string_view label) { return "moving " + std::string(label); },
        };
    }

    // The movement record keeps a view of the tiles: they are declared first.
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    ps::SharedProxyState state = build();
    std::shared_ptr<rozuz_ovezoz::plugins::movement::MovementRecord> movement =
        std::make_shared<rozuz_ovezoz::plugins::movement::MovementRecord>(
            rozuz_ovezoz::plugins::movement::map_store::load_startup_tile_graph(box.root(), tiles),
            box.root(),
            tiles);
};

struct Case
{
    const char* name;
    Held held;
    bool skip_movement;
    readiness::FreeToAct verdict;
};

TEST_F(FreeToActPorts, a_walk_holds_the_character_unless_the_movement_is_skipped_and_a_block_comes_first)
{
    const Case cases[] = {
        {"nothing holds the character", {}, false, readiness::Free{}},
        {"a walk under way", {.walking = true}, false, readiness::FreeMoving{"moving hotkey"}},
        {"a walk, with the movement skipped", {.walking = true}, true, readiness::Free{}},
        {"the map cooldown, with the movement skipped", {.cooldown = true}, true, readiness::Free{}},
        {"a battle page while walking",
         {.page = PageKind::Variant::Battle, .walking = true},
         false,
         readiness::FreeBlocked{"blocked hotkey"}},
        {"a captcha while walking, with the movement skipped",
         {.captcha = true, .walking = true},
         true,
         readiness::FreeBlocked{"blocked hotkey"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(readiness::classify_free_to_act(ports(c.held), c.skip_movement, "hotkey"), c.verdict) << c.name;
    }
}

TEST_F(FreeToActPorts, the_page_blocks_an_action_unless_it_shows_the_inventory_and_a_captcha_always)
{
    rozuz_ovezoz::records::services::ActiveModifiers modifiers;
    const auto set_page = [&](std::optional<PageKind> page, bool inventory_link) {
        *lock_named(state->current_page, ps::slot::CURRENT_PAGE) = page;
        *lock_named(state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY) = inventory_link;
    };
    set_page(std::nullopt, false);
    EXPECT_TRUE(readiness::page_blocks_action(*state, modifiers)) << "no page seen yet";
    set_page(PageKind::Variant::Map, false);
    EXPECT_FALSE(readiness::page_blocks_action(*state, modifiers));
    set_page(PageKind::Variant::Battle, false);
    EXPECT_TRUE(readiness::page_blocks_action(*state, modifiers));
    set_page(PageKind::Variant::Battle, true);
    EXPECT_FALSE(readiness::page_blocks_action(*state, modifiers)) << "the inventory link says the character is free";
    lock_named(modifiers.state, rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
        ->insert(ruzad_ived::page::Modifier::Captcha);
    EXPECT_TRUE(readiness::page_blocks_action(*state, modifiers)) << "a captcha blocks even with the link";
}

TEST_F(FreeToActPorts, a_walk_refuses_with_the_moving_text_and_a_captcha_with_the_blocked_one)
{
    EXPECT_EQ(readiness::ensure_free_to_act(ports({}), "run-now"), std::nullopt);
    EXPECT_EQ(readiness::ensure_free_to_act(ports({.walking = true}), "run-now"), "moving run-now");
    EXPECT_EQ(readiness::ensure_free_to_act(ports({.captcha = true, .walking = true}), "run-now"), "blocked run-now");
}

} // namespace

} // namespace readiness_test
