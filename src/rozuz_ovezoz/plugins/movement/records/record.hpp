#pragma once

// The movement driver's record in the engine context: its event and island
// channels, the map and its cooldown, the island claim and status, the
// absence latches, the driver's published state and the last map page.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_cooldown.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/records/route_watch.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/tasks/state_answers.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement
{

// A latch of the movement plugin: a name and an empty optional flag.
struct AbsenceLatch
{
    explicit AbsenceLatch(std::string_view latch_name)
        : name(latch_name)
    {}

    std::string_view name;
    locks::Mutex<std::optional<bool>> flag;
};

inline constexpr std::string_view MOVEMENT_STATE_SLOT = "ruzad_ived::plugins::movement::driver::state::MovementState";
inline constexpr std::string_view MAP_PAGE_SLOT = "MovementMapPageState";
inline constexpr std::string_view ARRIVAL_BLISS_SLOT = "std::optional<bool>";

struct MovementRecord
{
    MovementRecord(map_store::StartupMap start, std::filesystem::path data, std::span<const std::byte> builtin_map)
        : map(std::move(start.graph), std::move(start.xml_path), std::move(data), builtin_map)
    {}

    tasks::channels::DriverChannel<ruzad_ived::plugins::movement::driver::state::MovementEvent> events{
        "movement event"};
    tasks::channels::DriverChannel<island::channel::IslandCommand> island{"island command"};
    map_store::MovementMapState map;
    locks::RwLock<map_store::CityLocationState> city_location;
    locks::Mutex<island::channel::IslandClaim> island_claim;
    route_watch::RouteWatchSlot route_watch;
    // The walk commands' asks for the driver's state after their request.
    tasks::state_answers::StateAnswers<ruzad_ived::plugins::movement::driver::state::MovementState> answers;
    // The island mode status while the mode is armed; none while it is off.
    locks::Mutex<std::optional<island::channel::IslandStatus>> island_status;
    AbsenceLatch reveal{"movement_absence.reveal"};
    AbsenceLatch dig{"movement_absence.dig"};
    locks::RwLock<ruzad_ived::plugins::movement::driver::state::MovementState> state;
    // The bliss-on-arrival option of the player's walk; none while no walk takes it.
    locks::RwLock<std::optional<bool>> arrival_bliss;
    locks::RwLock<MapCooldownState> map_cooldown;
    // Set while the user has been told of the dig button on the current map page.
    std::atomic<bool> dig_button_seen{false};
    // The last map page parsed; none until one was seen.
    locks::RwLock<std::optional<ruzad_ived::page::MapPage>> map_page;
};

// The driver's published state, held only while the caller copies from it.
[[nodiscard]] inline locks::ReadGuard<ruzad_ived::plugins::movement::driver::state::MovementState> read_movement_state(
    const MovementRecord& movement)
{
    return locks::read_named(movement.state, MOVEMENT_STATE_SLOT);
}

// The cooldown's deadline while it runs at `now_ms`, else none.
[[nodiscard]] inline std::optional<std::uint64_t> map_cooldown_active(
    const MovementRecord& movement,
    std::uint64_t now_ms)
{
    return map_cooldown_active(movement.map_cooldown, now_ms);
}

} // namespace rozuz_ovezoz::plugins::movement
