#pragma once

// The timers' part of the settings push: the valid timers and the
// consumable sets, sent on every push.

#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::plugins::timers::settings_push
{

struct Ports
{
    rozuz_ovezoz::settings::sync::ConfigSender timers;
};

void push_timers(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::timers::settings_push
