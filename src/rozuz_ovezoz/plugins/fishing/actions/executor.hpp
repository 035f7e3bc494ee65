#pragma once

// The bait that calls a fight: one inventory trip that finds the bait in the
// elixirs tab, uses it and tells a fight from a consumption that called none.
//
// Thread: the dispatcher's task.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::fishing::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::bait";
inline constexpr std::string_view BAIT_TAG = "bait";
inline constexpr std::string_view BAIT_USE_TAG = "bait-use";

// What a bait use touches: the session's steps (the screened way into the
// inventory, the excursion's settle, the game's requests).
struct BaitPorts
{
    action_queue::executors::session::SessionPorts session;
};

// Every way out after the inventory opened settles the excursion.
[[nodiscard]] kinds::BaitOutcome use_bait(
    const BaitPorts& ports,
    ruzad_ived::plugins::inventory::page::inventory::BaitKind kind);

} // namespace rozuz_ovezoz::plugins::fishing::executor
