#pragma once

// Reading the character's tiredness from the game again: the own info page
// fetched through the action queue, whose reader records the value in the
// player state.
//
// Thread: any task but the dispatcher's; waits for the fetch.

#include <chrono>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::tiredness
{

// Queues the fetch and waits at most `limit` for it; a fetch that could not
// be queued logs "<label>: tiredness refresh not sent: <error>".
void refresh_tiredness(engine::context::EngineContext& context, std::string_view label, std::chrono::seconds limit);

} // namespace rozuz_ovezoz::tiredness
