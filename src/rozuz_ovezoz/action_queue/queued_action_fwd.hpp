#pragma once

// The action queue's ends by name only, for headers that hold them without
// sending or reading actions (the engine context). Sending one kind needs
// `action_queue.hpp`, handing on an action of any kind `action_box.hpp`;
// holding, building or looking into a whole action needs the composition
// root's `engine/queued_variant.hpp`.

#include "runtime/channel.hpp"

// The gathering tool's port, which the engine context holds.
namespace rozuz_ovezoz::plugins::gathering::tool::kinds
{
class GatheringToolPort;
} // namespace rozuz_ovezoz::plugins::gathering::tool::kinds

namespace rozuz_ovezoz::action_queue
{

struct QueuedAction;

using ActionSender = rt::Sender<QueuedAction>;
using ActionReceiver = rt::Receiver<QueuedAction>;

} // namespace rozuz_ovezoz::action_queue
