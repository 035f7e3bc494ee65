#pragma once

// The global chat's part of the settings push: its two switches.

#include <functional>

#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::plugins::global_chat::settings_push
{

struct Ports
{
    // Sends the two switches when they changed.
    std::function<void(bool enabled, bool trade)> global_chat_settings;
};

void push_global_chat(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::global_chat::settings_push
