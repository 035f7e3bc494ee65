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

#include "app/commands/declared.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/dropped.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"

namespace keldmark_lib::commands::inventory
{

inline constexpr std::string_view DROPPED_TEXT = rozuz_ovezoz::action_queue::dropped::DROPPED_TEXT;
inline constexpr std::string_view REFRESH_RUNNING_TEXT = "Масса уже обновляется.";
inline constexpr std::string_view TOO_OFTEN_TEXT = "Слишком часто — подождите несколько секунд.";
inline constexpr std::string_view NOT_IN_GAME_TEXT = rozuz_ovezoz::plugins::inventory::NOT_IN_GAME_TEXT;
inline constexpr std::string_view SCAN_RUNNING_TEXT = rozuz_ovezoz::plugins::inventory::SCAN_RUNNING_TEXT;

[[nodiscard]] std::span<const declared::Command> inventory_commands();

// The reason a "pageUrl" text is refused: it must be a game-relative
// "main.php?…" address, with no scheme, "//", "\\", line break or "#".
[[nodiscard]] std::string page_url_refusal(const nlohmann::json& value);

inline constexpr declared::Arg PAGE_URL_ARG{.key = "pageUrl", .type = declared::Type::Text, .check = page_url_refusal};

// A whole number from 0 to 4294967295, or none.
[[nodiscard]] std::optional<std::uint32_t> u32_value(const nlohmann::json* value);

// "count": a required `u32_value`; "expected u32" when absent or not one.
[[nodiscard]] std::string u32_refusal(const nlohmann::json& value);

inline constexpr declared::Arg U32_COUNT_ARG{
    .key = "count",
    .type = declared::Type::Any,
    .check = u32_refusal,
    .missing = "expected u32"};

// {"sent", "skipped", "error"}
[[nodiscard]] nlohmann::ordered_json send_outcome_json(
    const rozuz_ovezoz::plugins::post_office::kinds::SendOutcome& outcome);

// {"status", ["reason"]}
[[nodiscard]] nlohmann::ordered_json status(std::string_view name, const std::string* reason = nullptr);

// An equipment set's outcome: {"status":"equipped"|"notFound"} or
// {"status":"blocked"|"failed","reason"}.
[[nodiscard]] nlohmann::ordered_json complect_json(
    const rozuz_ovezoz::plugins::inventory::kinds_complects::ComplectOutcome& outcome);

} // namespace keldmark_lib::commands::inventory
