#pragma once

// The inventory commands: putting on a saved equipment set (through the
// deferred queue, so it waits until the character is free), the carried mass
// and the counted resources, each as last read and measured again at once.
// None talks to the game itself: each sends one action and turns its reply
// into the answer.
//
// Thread: the two `get_…` readers the main thread; the others their own
// command tasks, waiting for the dispatcher's reply.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/dropped.hpp"
#include "rozuz_ovezoz/plugins/inventory/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"
#include "rozuz_ovezoz/plugins/post_office/kinds.hpp"

namespace keldmark_lib::commands::inventory
{

inline constexpr std::string_view DROPPED_TEXT = rozuz_ovezoz::action_queue::dropped::DROPPED_TEXT;
inline constexpr std::string_view REFRESH_RUNNING_TEXT = "Масса уже обновляется.";
inline constexpr std::string_view TOO_OFTEN_TEXT = "Слишком часто — подождите несколько секунд.";
inline constexpr std::string_view NOT_IN_GAME_TEXT = rozuz_ovezoz::plugins::inventory::NOT_IN_GAME_TEXT;
inline constexpr std::string_view SCAN_RUNNING_TEXT = rozuz_ovezoz::plugins::inventory::SCAN_RUNNING_TEXT;

using InventoryCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const InventoryCommand> inventory_commands();

// "pageUrl": a game-relative "main.php?…" address, with no scheme, "//",
// "\\", line break or "#"; anything else is the argument error.
[[nodiscard]] std::expected<std::string, std::string> page_url_arg(nlohmann::json& args, std::string_view name);

// A whole number from 0 to 4294967295, or none.
[[nodiscard]] std::optional<std::uint32_t> u32_value(const nlohmann::json* value);

// {"sent", "skipped", "error"}
[[nodiscard]] nlohmann::ordered_json send_outcome_json(const rozuz_ovezoz::action_queue::SendOutcome& outcome);

// {"status", ["reason"]}
[[nodiscard]] nlohmann::ordered_json status(std::string_view name, const std::string* reason = nullptr);

// An equipment set's outcome: {"status":"equipped"|"notFound"} or
// {"status":"blocked"|"failed","reason"}.
[[nodiscard]] nlohmann::ordered_json complect_json(const rozuz_ovezoz::action_queue::ComplectOutcome& outcome);

} // namespace keldmark_lib::commands::inventory
