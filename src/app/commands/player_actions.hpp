#pragma once

// The commands that act on another player: the list of what can be used on
// one, the attack from the world map, and a catalog action used on a player.
//
// Thread: the list on the main thread; the attack and the action on a task
// each, waiting for the action queue's answer (and the attack for the
// target's card first).

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"

namespace keldmark_lib::commands::player_actions
{

[[nodiscard]] std::span<const declared::Command> player_actions_commands();

// [{"id", "name", "group", "series", "repeatable"}, …] in catalog order.
[[nodiscard]] nlohmann::ordered_json player_actions_json();

// {"kind": "started"} or {"kind", "reason"}.
[[nodiscard]] nlohmann::ordered_json map_attack_json(
    const rozuz_ovezoz::plugins::player_actions::kinds::MapAttackOutcome& outcome);

// {"kind": "used", "message"}, {"kind": "outOfStock", "onlyKept"} or {"kind", "reason"}.
[[nodiscard]] nlohmann::ordered_json player_action_json(
    const rozuz_ovezoz::plugins::player_actions::kinds::PlayerActionOutcome& outcome);

} // namespace keldmark_lib::commands::player_actions
