#pragma once

// The inventory commands: putting on a saved equipment set (through the
// deferred queue, so it waits until the character is free), the carried mass
// and the counted resources, each as last read and measured again at once.
// None talks to the game itself: each sends one action and turns its reply
// into the answer.
//
// Thread: the two `get_…` readers the main thread; the others their own
// command tasks, waiting for the dispatcher's reply.

#include <span>
#include <string_view>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/action_queue/dropped.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"

namespace keldmark_lib::commands::inventory
{

inline constexpr std::string_view DROPPED_TEXT = rozuz_ovezoz::action_queue::dropped::DROPPED_TEXT;
inline constexpr std::string_view REFRESH_RUNNING_TEXT = "Масса уже обновляется.";
inline constexpr std::string_view TOO_OFTEN_TEXT = "Слишком часто — подождите несколько секунд.";
inline constexpr std::string_view NOT_IN_GAME_TEXT = rozuz_ovezoz::plugins::inventory::NOT_IN_GAME_TEXT;
inline constexpr std::string_view SCAN_RUNNING_TEXT = rozuz_ovezoz::plugins::inventory::SCAN_RUNNING_TEXT;

using InventoryCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const InventoryCommand> inventory_commands();

} // namespace keldmark_lib::commands::inventory
