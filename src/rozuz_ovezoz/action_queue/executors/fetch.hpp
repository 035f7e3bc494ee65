#pragma once

// Module fetches: a game page read or a form posted on a driver's behalf,
// answered with the page's text. `FetchFloor` refuses, unsent, a fetch that
// comes sooner than a second after the last under the same floor, or while
// the character is busy.
//
// Thread: the dispatcher's task.

#include <chrono>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::fetch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::fetch";
inline constexpr std::string_view FETCH_LABEL = "module-fetch";
inline constexpr std::chrono::seconds FLOOR{1};

[[nodiscard]] FetchReply fetch_floor(engine::context::EngineContext& context, FetchFloor& action);
[[nodiscard]] FetchReply module_fetch(engine::context::EngineContext& context, ModuleFetch& action);

} // namespace rozuz_ovezoz::action_queue::executors::fetch
