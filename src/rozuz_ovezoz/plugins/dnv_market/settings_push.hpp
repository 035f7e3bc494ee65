#pragma once

// The market's part of the settings push: its pace, spending limit and
// switch, sent on every push.

#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::settings_push
{

struct Ports
{
    rozuz_ovezoz::settings::sync::ConfigSender dnv_market;
};

void push_dnv_market(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::dnv_market::settings_push
