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
using nlohmann::json;
using sync::send;

} // namespace

void push_battle(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    // The gate compares what the driver is configured with: the switches
    // and waits as read, the groups as stored. The section's other keys
    // (bosses, alerts, reports) are read where they are used.
    const json& config = rules::section(plugins, "battle");
    auto read = ruzad_ived::plugins::battle::scenario::config::read_battle_settings(&config);
    const auto groups = config.is_object() ? config.find("groups") : config.end();
    const json gated{
        {"autoBattle", read.auto_battle},
        {"hpWait", read.between_battles.hp_wait},
        {"mpWait", read.between_battles.mp_wait},
        {"groups", config.is_object() && groups != config.end() ? *groups : json(nullptr)},
    };
    if (config_gates::pass_gate(ports.config_gates->battle, gated))
    {
        send(
            *ports.battle,
            ruzad_ived::plugins::battle::BattleEvent(ruzad_ived::plugins::battle::event::Config{
                .groups = std::move(read.groups),
                .hp_wait = read.between_battles.hp_wait,
                .mp_wait = read.between_battles.mp_wait,
                .auto_battle = read.auto_battle,
            }));
    }
}

} // namespace rozuz_ovezoz::plugins::battle::settings_push
