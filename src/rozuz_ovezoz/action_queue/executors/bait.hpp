#pragma once

// The bait that calls a fight: one inventory trip that finds the bait in the
// elixirs tab, uses it and tells a fight from a consumption that called none.
//
// Thread: the dispatcher's task.

#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/page/inventory.hpp"

namespace rozuz_ovezoz::action_queue::executors::bait
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::bait";
inline constexpr std::string_view BAIT_TAG = "bait";
inline constexpr std::string_view BAIT_USE_TAG = "bait-use";

// Every way out after the inventory opened settles the excursion.
[[nodiscard]] BaitOutcome use_bait(engine::context::EngineContext& context, ruzad_ived::page::inventory::BaitKind kind);

} // namespace rozuz_ovezoz::action_queue::executors::bait
