#pragma once

// Reading the character's tiredness from the game again: the own info page
// fetched through the action queue, whose reader records the value in the
// player state.
//
// Thread: any task but the dispatcher's; waits for the fetch.

#include <chrono>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::tiredness
{

// The action queue the fetch goes to and the engine's stop, which cuts the
// wait short.
struct TirednessPorts
{
    std::shared_ptr<action_queue::ActionSender> queue;
    rt::StopToken stop;
};

// Queues the fetch and waits at most `limit` for it; a fetch that could not
// be queued logs "<label>: tiredness refresh not sent: <error>".
void refresh_tiredness(const TirednessPorts& ports, std::string_view label, std::chrono::seconds limit);

} // namespace rozuz_ovezoz::tiredness
