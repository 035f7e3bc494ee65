#pragma once

// Scrolls of the inventory's «Свитки» tab for the world-map features (the
// reveal, a teleport destination, an island teleport) and the read of how
// long the character may still stay on each island.
//
// Thread: the dispatcher's task; the pure readers any.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::scrolls
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::scrolls";

// The entries of the first "allows_view" call's array, in page order; an
// entry needs an island below 256 and seconds below 2^32.
[[nodiscard]] std::vector<IslandAllowanceEntry> parse_island_allowances(std::string_view page_text);

[[nodiscard]] ScrollOutcome use_reveal_scroll(engine::context::EngineContext& context);
[[nodiscard]] ScrollOutcome use_teleport_scroll(engine::context::EngineContext& context, std::uint8_t wtelid);
[[nodiscard]] IslandAllowanceOutcome island_allowance(engine::context::EngineContext& context);
[[nodiscard]] ScrollOutcome use_island_scroll(engine::context::EngineContext& context, std::uint8_t island);

} // namespace rozuz_ovezoz::action_queue::executors::scrolls
