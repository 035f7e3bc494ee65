#pragma once

// The battle's part of the settings push: the switches, waits and groups
// the battle driver is configured with, sent when they changed.

#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::plugins::battle::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    rozuz_ovezoz::settings::sync::Sender<ruzad_ived::plugins::battle::BattleEvent> battle;
};

void push_battle(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::battle::settings_push
