#pragma once

// The battle commands: the stored battle page and the automation state with
// its two countdowns, the session's experience counters, the three driver
// events (one turn, the end of a pause, the fight pause), the turn preview
// awaited from the driver, the battle journal with its tally, and the fight
// log archive.
//
// Thread: the main thread, but for `preview_battle_turn` and
// `clear_battle_journal`, which wait for a driver on their own task.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/declared.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace keldmark_lib::commands::battle
{

// The answer of a turn preview: the turn form's three fields the driver would
// post, the planner's account of the turn and its note.
struct TurnPreview
{
    std::string inu;
    std::string inb;
    std::string ina;
    std::string plan;
    std::optional<std::string> reason;
    bool operator==(const TurnPreview&) const = default;
};

[[nodiscard]] TurnPreview turn_preview(const ruzad_ived::plugins::battle::scenario::TurnPlan& plan);

// {"inu","inb","ina","plan","reason"}, every key every time.
[[nodiscard]] nlohmann::ordered_json turn_preview_json(const TurnPreview& preview);

// {"total","earned"}.
[[nodiscard]] nlohmann::ordered_json session_xp_json(std::uint64_t total, std::uint64_t earned);

// {"wins","losses","draws","enemies"} in this order.
[[nodiscard]] nlohmann::ordered_json battle_stats_json(
    const rozuz_ovezoz::plugins::battle_log::journal_events::BattleStats& stats);

[[nodiscard]] std::span<const declared::Command> battle_commands();

} // namespace keldmark_lib::commands::battle
