#pragma once

// The bliss potions' part of the settings push: on a change the bliss
// driver is told to read its settings again.

#include <cstdint>
#include <memory>

#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"

namespace rozuz_ovezoz::plugins::bliss::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::tasks::config_gates::ConfigGates> config_gates;
    // One-byte kinds; none without a bliss driver.
    rozuz_ovezoz::settings::sync::Sender<std::uint8_t> bliss;
};

void push_bliss(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::bliss::settings_push
