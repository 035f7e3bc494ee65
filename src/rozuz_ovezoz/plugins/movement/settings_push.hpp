#pragma once

// The movement's part of the settings push: the route options, the
// absence latches of the reveal scroll and the shovel, the world map and
// island mode.

#include <functional>
#include <memory>

#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    std::shared_ptr<rozuz_ovezoz::settings::push_state::PushState> push_state;
    rozuz_ovezoz::settings::sync::Sender<ruzad_ived::plugins::movement::driver::state::MovementEvent> movement_events;
    std::function<void()> sync_movement_map;
    std::function<void()> push_island_config;
};

void push_route_options(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);
void push_absence_latches(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);
void push_map_path(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);
void push_island(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::movement::settings_push
