#pragma once

// The ports of the clan wars cache, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/status.hpp"

namespace rozuz_ovezoz::plugins::clan_wars::init_ports
{

// The clan wars cache's view: wars.cgi on the main host, the player card,
// "boss:clan-status", the wall clock and the runtime's tasks.
[[nodiscard]] plugins::clan_wars::ClanWarsPorts clan_wars_ports(const engine::context::EngineContext& context);

// The warm-up after a login: with the session cookie in the jar, the feature
// not switched off and the war set not fresh, one refresh on a task of its own.
[[nodiscard]] std::function<void()> clan_wars_warm_up(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::clan_wars::init_ports
