#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::tasks::config_gates
{

std::array<Gate*, 17> ConfigGates::all()
{
    return {
        &battle,
        &battle_log,
        &hunt,
        &fishing,
        &loadout,
        &auto_mine,
        &auto_torch,
        &torches,
        &monitor,
        &auto_invis,
        &doctor,
        &fast_roster,
        &bliss,
        &reminders,
        &store_watch,
        &route_options,
        &sound};
}

} // namespace rozuz_ovezoz::tasks::config_gates
