#pragma once

// The inventory commands: putting on a saved equipment set (through the
// deferred queue, so it waits until the character is free), and the carried
// mass, as last read and re-measured at once. None talks to the game
// itself: each sends one action and turns its reply into the answer.
//
// Thread: `get_inventory_weight` the main thread; the other two their own
// command tasks, waiting for the dispatcher's reply.

#include <span>
#include <string_view>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/action_queue/dropped.hpp"

namespace keldmark_lib::commands::inventory
{

inline constexpr std::string_view DROPPED_TEXT = rozuz_ovezoz::action_queue::dropped::DROPPED_TEXT;
inline constexpr std::string_view REFRESH_RUNNING_TEXT = "Масса уже обновляется.";
inline constexpr std::string_view TOO_OFTEN_TEXT = "Слишком часто — подождите несколько секунд.";
inline constexpr std::string_view NOT_IN_GAME_TEXT = "Вы не в игре.";

using InventoryCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const InventoryCommand> inventory_commands();

} // namespace keldmark_lib::commands::inventory
