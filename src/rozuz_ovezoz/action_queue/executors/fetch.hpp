#pragma once

// Module fetches: a game page read or a form posted on a driver's behalf,
// answered with the page's text. `FetchFloor` refuses, unsent, a fetch that
// comes sooner than a second after the last under the same floor, or while
// the character is busy.
//
// Thread: the dispatcher's task.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::action_queue::executors::fetch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::fetch";
inline constexpr std::string_view FETCH_LABEL = "module-fetch";
inline constexpr std::chrono::seconds FLOOR{1};

// What a fetch touches: the game's pages, the map-action cooldown, the
// character's idle check and the page load through the local proxy.
struct FetchPorts
{
    util::GamePorts game;
    // The map-action cooldown runs now.
    std::function<bool()> map_cooldown_running;
    std::function<bool()> character_idle;
    // A GET of `path` through the local proxy, judged by `mode`.
    std::function<proxy::self_fetch::FetchOutcome(std::string path, proxy::self_fetch::FetchMode mode)> via_proxy;
};

[[nodiscard]] items_kinds::FetchReply fetch_floor(const FetchPorts& ports, items_kinds::FetchFloor& action);
[[nodiscard]] items_kinds::FetchReply module_fetch(const util::GamePorts& game, items_kinds::ModuleFetch& action);

} // namespace rozuz_ovezoz::action_queue::executors::fetch
