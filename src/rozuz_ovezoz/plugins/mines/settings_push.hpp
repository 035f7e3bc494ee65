#pragma once

// The mine's part of the settings push: the automatic mining and torch
// switches, and a change of the torch list.

#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"

namespace rozuz_ovezoz::plugins::mines::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    rozuz_ovezoz::settings::sync::Sender<ruzad_ived::plugins::mines::driver::MineEvent> mine;
};

void push_mine(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::mines::settings_push
