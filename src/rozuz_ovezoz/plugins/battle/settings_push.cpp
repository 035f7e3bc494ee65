#include "rozuz_ovezoz/plugins/battle/settings_push.hpp"

#include <utility>

#include "ruzad_ived/plugins/battle/scenario/config.hpp"

namespace rozuz_ovezoz::plugins::battle::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using sync::send;

} // namespace

void push_battle(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    // The gate compares the configuration as the driver reads it: a group
    // spelled differently but read the same (a built-in group's name, an
    // element that reads as no group) is no change.
    auto read = ruzad_ived::plugins::battle::scenario::config::read_battle_settings(&rules::section(plugins, "battle"));
    ruzad_ived::plugins::battle::event::Config config{
        .groups = std::move(read.groups),
        .hp_wait = read.between_battles.hp_wait,
        .mp_wait = read.between_battles.mp_wait,
        .auto_battle = read.auto_battle,
    };
    if (config_gates::pass_gate(ports.config_gates->battle, config_gates::OpaqueConfig(config)))
    {
        send(*ports.battle, ruzad_ived::plugins::battle::BattleEvent(std::move(config)));
    }
}

} // namespace rozuz_ovezoz::plugins::battle::settings_push
