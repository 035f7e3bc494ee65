/*
 * Lists the gates with their filled flags, locking one gate at a time, so the result is not a
 * snapshot of a single moment.
 */
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::tasks::config_gates
{

namespace
{

template <class Config>
GateView view_of(ConfigGate<Config>& gate)
{
    // The temporary guard lives until the return expression ends, so the flag is read under the
    // lock.
    return GateView{.name = gate.name, .filled = locks::lock_named(gate.last, gate.name)->has_value()};
}

} // namespace

std::array<GateView, 17> ConfigGates::all()
{
    return {
        view_of(battle),
        view_of(battle_log),
        view_of(hunt),
        view_of(fishing),
        view_of(loadout),
        view_of(auto_mine),
        view_of(auto_torch),
        view_of(torches),
        view_of(monitor),
        view_of(auto_invis),
        view_of(doctor),
        view_of(fast_roster),
        view_of(bliss),
        view_of(reminders),
        view_of(store_watch),
        view_of(route_options),
        view_of(sound)};
}

} // namespace rozuz_ovezoz::tasks::config_gates
