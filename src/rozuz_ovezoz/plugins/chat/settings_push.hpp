#pragma once

// The chat's part of the settings push: the location monitor's switches
// and the fast roster's switch and pace.

#include <cstdint>
#include <functional>
#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::plugins::chat::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    rozuz_ovezoz::settings::sync::ConfigSender location_monitor;
    // Sends the chat driver its fast roster switch and pace; false when the
    // driver's channel refused it.
    std::function<bool(bool enabled, std::uint64_t interval_ms)> chat_fast_roster;
};

void push_location_monitor(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);
void push_fast_roster(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::chat::settings_push
