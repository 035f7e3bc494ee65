#pragma once

// The game content of a host over a bare engine context, for the callers
// that hold one without the shell's engine state.
//
// Thread: the main thread; each request then runs on a task of its own.

#include <string>

#include "app/app_host.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace keldmark_lib::app_host
{

// As `game_content` over the engine state, with `engine` copied for each request.
[[nodiscard]] GameContent game_content(
    rozuz_ovezoz::engine::context::EngineContext engine,
    const std::string& content_origin);

} // namespace keldmark_lib::app_host
