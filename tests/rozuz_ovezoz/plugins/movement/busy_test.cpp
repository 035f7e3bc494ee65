/*
 * Checks two queries on the movement context: whether its state counts as busy, and how many
 * seconds of the map cooldown are left. Both tests write straight into a named slot of a built
 * test engine and then ask the query, so no driver runs. The state test also reads the slot back,
 * which shows that the write landed where the query looks.
 */
#include "rozuz_ovezoz/plugins/movement/busy.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/engine_fixture.hpp"

namespace movement_busy_test
{

namespace
{

namespace busy = rozuz_ovezoz::plugins::movement::busy;
using rozuz_ovezoz::locks::write_named;

class MovementBusy : public ::testing::Test
{
protected:
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    // Declared after box and tiles because its initializer uses both, and members are built in
    // declaration order.
    rozuz_ovezoz::engine::Engine built = test_support::build_test_engine(box, tiles);
};

TEST_F(MovementBusy, movement_rests_in_seven_states_and_is_busy_in_every_other)
{
    namespace ms = ruzad_ived::plugins::movement::driver::state;
    const std::vector<std::string_view> resting =
        {"Idle", "Planned", "PausedEvent", "PausedOffMap", "WaitingOrigin", "Arrived", "Error"};
    // Makes a value-initialized state for each index below MOVEMENT_STATE_COUNT, so a state added
    // to the variant and its count joins the loop and is expected to be busy until it is named in
    // the resting list.
    const auto every_state = []<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::vector<ms::MovementState>{ms::MovementState(std::in_place_index<I>)...};
    }
    (std::make_index_sequence<ms::MOVEMENT_STATE_COUNT>{});
    for (const auto& state : every_state)
    {
        *write_named(built.context.movement->state, rozuz_ovezoz::plugins::movement::MOVEMENT_STATE_SLOT) = state;
        EXPECT_EQ(
            ms::state_name(*rozuz_ovezoz::plugins::movement::read_movement_state(*built.context.movement)),
            ms::state_name(state));
        const bool rests = std::find(resting.begin(), resting.end(), ms::state_name(state)) != resting.end();
        EXPECT_EQ(busy::movement_is_busy(*built.context.movement), !rests) << ms::state_name(state);
    }
}

TEST_F(MovementBusy, the_seconds_left_of_the_map_cooldown)
{
    auto& movement = *built.context.movement;
    const std::uint64_t now = 1'700'000'000'000;

    // The remainder is rounded up: 1200 ms gives 2 and 1 ms gives 1. A deadline equal to now, or
    // an inactive cooldown with 5000 ms to go, gives no value.
    const struct
    {
        rozuz_ovezoz::plugins::movement::MapCooldownState state;
        std::optional<std::uint64_t> left;
    } cases[] = {
        {{.deadline_ms = now + 1200, .active = true}, 2},
        {{.deadline_ms = now + 1000, .active = true}, 1},
        {{.deadline_ms = now + 1, .active = true}, 1},
        {{.deadline_ms = now, .active = true}, std::nullopt},
        {{.deadline_ms = now + 5000, .active = false}, std::nullopt},
    };

    for (const auto& c : cases)
    {
        *write_named(movement.map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = c.state;
        EXPECT_EQ(busy::map_cooldown_seconds_left(movement, now), c.left) << c.state.deadline_ms - now;
    }
}

} // namespace

} // namespace movement_busy_test
