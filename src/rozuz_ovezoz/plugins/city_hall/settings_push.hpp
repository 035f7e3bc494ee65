#pragma once

// The city hall's part of the settings push: the store watch of the active
// character.

#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::plugins::city_hall::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings> player_settings;
    rozuz_ovezoz::settings::sync::ConfigSender city_hall;
};

void push_store_watch(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::city_hall::settings_push
