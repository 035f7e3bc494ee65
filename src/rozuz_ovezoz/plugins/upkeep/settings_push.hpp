#pragma once

// The elixir watches' part of the settings push: the restore and heal
// elixir configurations of the doctor section, kept to tell a change, which
// lifts the watch's out-of-stock latch.

#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::plugins::upkeep::settings_push
{

struct Ports
{
    std::shared_ptr<rozuz_ovezoz::settings::push_state::PushState> push_state;
    std::function<void(std::string_view reason)> lift_restore_latch;
    std::function<void(std::string_view reason)> lift_heal_latch;
};

void push_restore_elixir(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);
void push_heal_elixir(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::upkeep::settings_push
