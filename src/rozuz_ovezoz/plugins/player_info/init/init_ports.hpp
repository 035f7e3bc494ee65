#pragma once

// The ports of the player card lookup, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"

namespace rozuz_ovezoz::plugins::player_info::init_ports
{

// The player card lookup's view: the main host's URLs, the session's
// current client (one for the whole lookup), the id cache and the request
// bookkeeping.
[[nodiscard]] plugins::player_info::card::CardPorts player_card_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::player_info::init_ports
