#pragma once

// The player's own drinks and sets: a bliss drink at once, whatever the bliss
// upkeep's switches and thresholds say, and one use of a consumable set; and
// the doctor's: a heal offered to a player, the automatic healing's status
// and the «Возобновить» of its pauses. The drinks, the set and the heal check
// the sequence guard, send one action and turn its reply into the answer;
// none keeps state nor emits an event.
//
// Thread: the actions each on its own command task, waiting for the
// dispatcher's reply without a time limit (the engine's stop still ends the
// wait); the status and the resume on the main thread, without waiting.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::upkeep
{

inline constexpr std::string_view KEEP_LAST_POTION_NOTE = " (последний заряд «Зелья Блаженства» не тратится)";

[[nodiscard]] std::span<const declared::Command> upkeep_commands();

} // namespace keldmark_lib::commands::upkeep
