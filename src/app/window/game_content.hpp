#pragma once

// The game content of a host over the engine's ports, for the callers that
// hold them without the shell's engine state.
//
// Thread: the main thread; each request then runs on a worker task that
// serves no other request meanwhile, or on the caller's thread (`thread`).

#include <string>

#include "app/window/app_host.hpp"
#include "rozuz_ovezoz/engine/ports_app.hpp"

namespace keldmark_lib::window::app_host
{

// As `game_content` over the engine state, with the proxy's entry copied for
// each request.
[[nodiscard]] GameContent game_content(
    rozuz_ovezoz::engine::AppPorts engine,
    const std::string& content_origin,
    ContentThread thread = ContentThread::Worker);

} // namespace keldmark_lib::window::app_host
