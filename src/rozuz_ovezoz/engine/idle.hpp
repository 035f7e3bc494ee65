#pragma once

// Whether the character is free for something the engine starts on its own,
// and the refusal texts for manual actions that must wait. The checks only
// read what the page hook and the drivers publish, one slot at a time, so
// the answer is a moment's snapshot.
//
// Thread: any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::engine::idle
{

inline constexpr std::string_view HARD_BLOCK_TEXT = "сейчас нельзя — идёт бой или блокировка";
inline constexpr std::string_view COOLDOWN_TEXT = "сейчас нельзя — идёт откат или перемещение";

// Craft, fishing or the mine driver is in the middle of something.
[[nodiscard]] bool automation_is_busy(
    records::CraftRecord& craft,
    records::FishingRecord& fishing,
    records::MineRecord& mine);
[[nodiscard]] bool movement_is_busy(const records::MovementRecord& movement);
[[nodiscard]] bool is_character_idle(context::EngineContext& context);
[[nodiscard]] bool inventory_ready(proxy_state::ProxyState& state, records::ActiveModifiers& modifiers);
// An action sequence is under way, paused or not.
[[nodiscard]] bool sequence_running(records::SequencesRecord& sequences);

// The lower-case name of a page kind ("resource_exchange", "city_hall").
[[nodiscard]] std::string_view page_kind_lower_name(ruzad_ived::page::PageKind::Variant kind);

// Log the block's circumstances at warn under `rozuz_ovezoz::engine` and
// return the texts above.
[[nodiscard]] std::string busy_text_battle(context::EngineContext& context, std::string_view action_label);
[[nodiscard]] std::string busy_text_cooldown(context::EngineContext& context, std::string_view action_label);

// Whole seconds left of the map cooldown at `now_ms`, a begun second counting
// whole; none when it is not running.
[[nodiscard]] std::optional<std::uint64_t> map_cooldown_seconds_left(
    const records::MovementRecord& movement,
    std::uint64_t now_ms);

} // namespace rozuz_ovezoz::engine::idle
