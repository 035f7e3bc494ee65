#pragma once

// The consumable set executor: the set's items one after another in one
// inventory trip, each told in the game chat, over the item executors' ports.
//
// Thread: the dispatcher's task; the filing helpers any.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::player_actions::executor_sets
{

inline constexpr std::string_view CONSUMABLE_SET_LABEL = "consumable-set";

// Files one item's run into the set's lists; the chat line it earns, if any.
// A stopped run (`ConsumableRunFailure`) files as an interruption.
[[nodiscard]] std::optional<std::string> file_set_item(
    kinds::SetDone& lists,
    const plugins::inventory::executor_items::ConsumableDef& row,
    const std::expected<
        action_queue::executors::items_kinds::ConsumableUseOutcome,
        plugins::inventory::executor_items::ConsumableRunFailure>& result);

// "Упивка: прервано (<reason>) — не использовано: «A», «B»" when something was
// used and something interrupted; names by catalog, else the id.
[[nodiscard]] std::optional<std::string> set_interrupted_line(
    const kinds::SetDone& lists,
    const std::optional<std::string>& reason);

// The set's items one after another in one inventory trip, each told in the
// game chat; a stopped run leaves the later items unused.
[[nodiscard]] kinds::SetUseOutcome use_consumable_set(
    const plugins::inventory::executor_items::ConsumablePorts& ports,
    const std::vector<kinds::ConsumableSetItem>& items,
    bool reload_after);

} // namespace rozuz_ovezoz::plugins::player_actions::executor_sets
