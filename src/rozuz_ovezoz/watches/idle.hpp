#pragma once

// Whether the character is free for something the engine starts on its own,
// and the refusal texts for manual actions that must wait. The checks only
// read what the page hook and the drivers publish, one slot at a time, so
// the answer is a moment's snapshot.
//
// Thread: any.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/craft/record.hpp"
#include "rozuz_ovezoz/plugins/fishing/record.hpp"
#include "rozuz_ovezoz/plugins/mines/record.hpp"
#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"

namespace rozuz_ovezoz::plugins::battle
{
struct BattleRecord;
}

namespace rozuz_ovezoz::engine::idle
{

inline constexpr std::string_view HARD_BLOCK_TEXT = "сейчас нельзя — идёт бой или блокировка";
inline constexpr std::string_view COOLDOWN_TEXT = "сейчас нельзя — идёт откат или перемещение";

// Craft, fishing or the mine driver is in the middle of something.
[[nodiscard]] bool automation_is_busy(
    records::CraftRecord& craft,
    records::FishingRecord& fishing,
    rozuz_ovezoz::plugins::mines::record::MineRecord& mine);
[[nodiscard]] bool movement_is_busy(const records::MovementRecord& movement);

// What the idle check and the busy texts read: the page hook's state, the
// fight, the drivers' records, the move and the page's modifiers.
struct IdlePorts
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<plugins::battle::BattleRecord> battle;
    std::shared_ptr<records::CraftRecord> craft;
    std::shared_ptr<records::FishingRecord> fishing;
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    std::shared_ptr<records::MovementRecord> movement;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
};

[[nodiscard]] bool is_character_idle(const IdlePorts& ports);
[[nodiscard]] bool inventory_ready(
    proxy_state::ProxyState& state,
    rozuz_ovezoz::records::services::ActiveModifiers& modifiers);
// An action sequence is under way, paused or not.
[[nodiscard]] bool sequence_running(records::SequencesRecord& sequences);

// The lower-case name of a page kind ("resource_exchange", "city_hall").
[[nodiscard]] std::string_view page_kind_lower_name(ruzad_ived::page::PageKind::Variant kind);

// Log the block's circumstances at warn under `rozuz_ovezoz::engine` and
// return the texts above.
[[nodiscard]] std::string busy_text_battle(const IdlePorts& ports, std::string_view action_label);
[[nodiscard]] std::string busy_text_cooldown(const IdlePorts& ports, std::string_view action_label);

// Whole seconds left of the map cooldown at `now_ms`, a begun second counting
// whole; none when it is not running.
[[nodiscard]] std::optional<std::uint64_t> map_cooldown_seconds_left(
    const records::MovementRecord& movement,
    std::uint64_t now_ms);

} // namespace rozuz_ovezoz::engine::idle
