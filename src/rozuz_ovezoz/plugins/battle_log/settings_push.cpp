/*
 * Builds the battle log's config from the plugin settings, with defaults for what the section
 * leaves out, and sends it to the battle log only when the config gate passes it.
 */
#include "rozuz_ovezoz/plugins/battle_log/settings_push.hpp"

#include <algorithm>
#include <cstdint>

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::battle_log::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::send;

} // namespace

void push_battle_log(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "battle_log");
    auto retention = static_cast<std::uint32_t>(defaults::BATTLE_LOG_RETENTION_DAYS);
    if (auto days = rules::number_at(section, "retentionDays"))
    {
        // The clamp works on the number as read, before the cast: 0 becomes 1, 45 becomes 10, and
        // 7.9 is cut to 7. The default above is not clamped.
        retention = static_cast<std::uint32_t>(std::clamp(*days, 1.0, 10.0));
    }
    const json config{
        {"retention_days", retention},
        {"enabled", rules::switch_at(section, "enabled", defaults::BATTLE_LOG_ENABLED)}};
    if (config_gates::pass_gate(ports.config_gates->battle_log, config))
    {
        // Filled from the JSON that the gate was given, so what is sent and what was checked
        // cannot differ.
        send(
            *ports.battle_log,
            plugins::battle_log::BattleLogMsg(plugins::battle_log::Config{
                .retention_days = config["retention_days"].get<std::uint32_t>(),
                .enabled = config["enabled"].get<bool>(),
            }));
    }
}

} // namespace rozuz_ovezoz::plugins::battle_log::settings_push
