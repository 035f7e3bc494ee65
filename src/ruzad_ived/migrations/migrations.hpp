#pragma once

// Conversions of settings layouts of older releases, applied in place to one
// character's sections whenever such a document is loaded. Each can run any
// number of times: a second run over its own output finds nothing to do.
//
// Thread: any; pure apart from the sections handed in.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::migrations
{

enum class IslandTimerMigration : std::uint8_t
{
    ScheduleWritten = 0,
    TimersRemoved = 1,
    NothingToDo = 2,
};

// The usable content of one old island target timer.
struct LegacyIslandTimer
{
    const plugins::movement::islands::IslandSpot* spot = nullptr;
    // "HH:MM" of the trigger; its seconds dropped.
    std::string time;
    bool enabled = false;

    bool operator==(const LegacyIslandTimer&) const = default;
};

// Moves every "setIslandTarget" timer out of "timers"."timers" and, when they
// were a usable pair and no island schedule is set yet, writes the island
// mode's schedule and target that the pair amounted to.
[[nodiscard]] IslandTimerMigration migrate_island_target_timers(settings::SectionMap& plugins);

// A known island spot, an "at" trigger with a valid time that fires every day,
// and whether the timer was enabled; none when any of it is missing.
[[nodiscard]] std::optional<LegacyIslandTimer> parse_legacy_island_timer(const nlohmann::json& timer);

// Moves "battle"."restoreElixir" into the doctor section unless the doctor
// already has one; true when a block was taken out of the battle section.
[[nodiscard]] bool move_restore_elixir_to_doctor(settings::SectionMap& plugins);

// Removes and returns "battle"."restoreElixir" when it is an object.
[[nodiscard]] std::optional<nlohmann::json> take_battle_restore_elixir(settings::SectionMap& plugins);

} // namespace ruzad_ived::migrations
