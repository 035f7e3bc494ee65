#pragma once

// The fishing's part of the settings push: the rods, baits and switches of
// the fishing driver.

#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::plugins::fishing::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    rozuz_ovezoz::settings::sync::ConfigSender fishing;
};

void push_fishing(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::fishing::settings_push
