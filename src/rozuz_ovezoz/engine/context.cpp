#include "rozuz_ovezoz/engine/context.hpp"

#include <utility>

#include "runtime/task.hpp"

namespace rozuz_ovezoz::engine::context
{

void TaskRuntime::spawn(std::string name, std::move_only_function<void()> body)
{
    rt::spawn(std::move(name), std::move(body)).detach();
}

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

} // namespace rozuz_ovezoz::engine::context
