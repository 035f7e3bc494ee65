#pragma once

// The gathering tool's part of the settings push: the automatic profession
// and the tool lists, kept in the tool latch; a change resets the latch,
// reports the visible change and starts a doll check of a new profession.

#include <functional>
#include <memory>

#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"

namespace rozuz_ovezoz::plugins::gathering::settings_push
{

struct Ports
{
    std::shared_ptr<plugins::gathering::push_state::PushState> push_state;
    std::function<void(
        const plugins::gathering::push_state::VisibleToolState& before,
        const plugins::gathering::push_state::VisibleToolState& after)>
        tool_changed;
    std::function<void(plugins::gathering::push_state::Profession profession)> start_tool_check;
};

void push_gathering_tool(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins);

} // namespace rozuz_ovezoz::plugins::gathering::settings_push
