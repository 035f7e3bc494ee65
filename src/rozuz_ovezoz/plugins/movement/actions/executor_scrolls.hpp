#pragma once

// Scrolls of the inventory's «Свитки» tab for the world-map features (the
// reveal, a teleport destination, an island teleport) and the read of how
// long the character may still stay on each island.
//
// Thread: the dispatcher's task; the pure readers any.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"

namespace rozuz_ovezoz::plugins::movement::executor_scrolls
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::scrolls";

// The entries of the first "allows_view" call's array, in page order; an
// entry needs an island below 256 and seconds below 2^32.
[[nodiscard]] std::vector<action_queue::executors::items_kinds::IslandAllowanceEntry> parse_island_allowances(
    std::string_view page_text);

// What a scroll touches: the excursion into the inventory, the map pages
// kept and published, and a page load through the local proxy after a
// teleport.
struct ScrollPorts
{
    action_queue::executors::session::SessionPorts session;
    rozuz_ovezoz::plugins::movement::pages::PagePorts pages;
    // A GET of `path` through the local proxy under `source`, as the frame loads it.
    std::function<void(std::string_view path, std::string_view source)> page_via_proxy;
};

[[nodiscard]] action_queue::executors::items_kinds::ScrollOutcome use_reveal_scroll(const ScrollPorts& ports);
[[nodiscard]] action_queue::executors::items_kinds::ScrollOutcome use_teleport_scroll(
    const ScrollPorts& ports,
    std::uint8_t wtelid);
[[nodiscard]] action_queue::executors::items_kinds::IslandAllowanceOutcome island_allowance(const ScrollPorts& ports);
[[nodiscard]] action_queue::executors::items_kinds::ScrollOutcome use_island_scroll(
    const ScrollPorts& ports,
    std::uint8_t island);

} // namespace rozuz_ovezoz::plugins::movement::executor_scrolls
