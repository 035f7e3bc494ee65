#pragma once

// The frame watchdog's part of the settings push: the keep-alive gap.

#include <memory>

#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::watches::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::settings::push_state::PushState> push_state;
};

void push_keepalive(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::watches::settings_push
