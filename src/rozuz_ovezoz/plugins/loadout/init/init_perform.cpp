// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include <chrono>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

constexpr std::chrono::seconds LOADOUT_FRAME_WAIT{5};

} // namespace

void perform(Performer& performer, LoadoutEnsure& action)
{
    const auto ports = executor_ports::session_ports(performer.context);
    executors::session::wait_frame_loads(ports, plugins::loadout::executor::LOADOUT_LABEL, LOADOUT_FRAME_WAIT);
    answer(action.reply, plugins::loadout::executor::run_loadout_ensure(ports, action));
}

void perform(Performer& performer, FetchSlotOccupancy& action)
{
    answer(
        action.reply,
        plugins::loadout::executor::fetch_slot_occupancy(executor_ports::session_ports(performer.context)));
}

} // namespace rozuz_ovezoz::action_queue
