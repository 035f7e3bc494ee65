#pragma once

// A character's settings brought forward from the layouts of older releases:
// auction watches into reminders, the bait section and the attack-series keys
// into the recurring series, retired notification switches, the doctor's
// "friendsOnly" and the flat castle route keys. Each step acts only on members
// it removes itself, so a second run over its own output changes nothing.
//
// Log lines are information lines of the target "rozuz_ovezoz::settings".
// Thread: any; pure apart from the sections handed in.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/migrations/migrations.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::migrations::player_migrations
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::settings";

// What became of retired island point timers; written "Converted", "Dropped".
enum class IslandTimerRetirement : std::uint8_t
{
    Converted,
    Dropped,
};

[[nodiscard]] std::optional<IslandTimerRetirement> island_timer_retirement(migrations::IslandTimerMigration outcome);

// The five steps in their order; never fails.
void migrate_player_settings(settings::SectionMap& plugins);

// Retired per-loop stop switches and the auction switch of one object of
// notification switches; true when something was removed.
bool migrate_notification_toggles(nlohmann::json& switches);

inline constexpr std::string_view ISLAND_TIMERS_DROPPED_LINE =
    "Таймеры «Острова: точка» удалены — смену точки теперь настраивают в панели «Острова».";
inline constexpr std::string_view ISLAND_TIMERS_CONVERTED_LINE =
    "Таймеры «Острова: точка» перенесены в панель «Острова» — «Менять точку по времени».";

// Tells the log what became of retired island point timers and answers the
// line the player is told in the chat; nothing without an outcome.
[[nodiscard]] std::optional<std::string_view> island_retirement_line(std::optional<IslandTimerRetirement> outcome);

} // namespace ruzad_ived::migrations::player_migrations
