/*
 * Declares the push of the loadout settings and the ports it works through, both of which must be
 * set because push_loadout dereferences them unchecked.
 */
#pragma once

// The loadout's part of the settings push.

#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::plugins::loadout::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    rozuz_ovezoz::settings::sync::ConfigSender loadout;
};

void push_loadout(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::loadout::settings_push
