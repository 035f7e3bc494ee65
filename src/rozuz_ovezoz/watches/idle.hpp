#pragma once

// Whether the character is free for something the engine starts on its own,
// and the refusal texts for manual actions that must wait. The checks only
// read what the page hook and the drivers publish, one slot at a time, so
// the answer is a moment's snapshot. What the features publish comes
// through the ports the root fills.
//
// Thread: any.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"

namespace rozuz_ovezoz::watches::idle
{

inline constexpr std::string_view HARD_BLOCK_TEXT = "сейчас нельзя — идёт бой или блокировка";
inline constexpr std::string_view COOLDOWN_TEXT = "сейчас нельзя — идёт откат или перемещение";

// What the idle check and the busy texts read: the page hook's state and the
// page's modifiers, and what the fight, the drivers and the move publish.
struct IdlePorts
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // No fight under way.
    std::function<bool()> battle_idle;
    // Craft, fishing or the mine driver is in the middle of something.
    std::function<bool()> automation_busy;
    // The movement driver is mid-walk.
    std::function<bool()> movement_busy;
    // For the cooldown text's log line: the map cooldown's whole seconds left
    // now (none when it is not running) and the movement state's name.
    std::function<std::optional<std::uint64_t>()> map_cooldown_seconds_left;
    std::function<std::string_view()> movement_state_name;
};

[[nodiscard]] bool is_character_idle(const IdlePorts& ports);
[[nodiscard]] bool inventory_ready(
    proxy_state::ProxyState& state,
    rozuz_ovezoz::records::services::ActiveModifiers& modifiers);
// An action sequence is under way, paused or not.
[[nodiscard]] bool sequence_running(rozuz_ovezoz::sequences::SequencesRecord& sequences);

// The lower-case name of a page kind ("resource_exchange", "city_hall").
[[nodiscard]] std::string_view page_kind_lower_name(ruzad_ived::page::PageKind::Variant kind);

// Log the block's circumstances at warn under `rozuz_ovezoz::engine` and
// return the texts above.
[[nodiscard]] std::string busy_text_battle(const IdlePorts& ports, std::string_view action_label);
[[nodiscard]] std::string busy_text_cooldown(const IdlePorts& ports, std::string_view action_label);

} // namespace rozuz_ovezoz::watches::idle
