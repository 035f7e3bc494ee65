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

namespace rozuz_ovezoz::plugins::loadout::kinds
{

namespace
{

constexpr std::chrono::seconds LOADOUT_FRAME_WAIT{5};

} // namespace

void perform(action_queue::Performer& performer, LoadoutEnsure& action)
{
    const auto ports = engine::session_ports(performer.context);
    action_queue::executors::session::wait_frame_loads(
        ports,
        plugins::loadout::executor::LOADOUT_LABEL,
        LOADOUT_FRAME_WAIT);
    action_queue::answer(action.reply, plugins::loadout::executor::run_loadout_ensure(ports, action));
}

void perform(action_queue::Performer& performer, FetchSlotOccupancy& action)
{
    action_queue::answer(
        action.reply,
        plugins::loadout::executor::fetch_slot_occupancy(engine::session_ports(performer.context)));
}

} // namespace rozuz_ovezoz::plugins::loadout::kinds
