/*
 * Reads the sound switch from the pushed notification settings, with a default for when it is not
 * given, and stops playing sounds once the gate passes a value of off.
 */
#include "rozuz_ovezoz/notices/settings_push.hpp"

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::notices::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
using nlohmann::json;

} // namespace

void push_sound(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json sound =
        rules::switch_at(rules::section(plugins, "notifications"), "sound", defaults::NOTIFICATIONS_SOUND);
    // The gate is asked first, so it is handed the on values as well as the off ones.
    if (config_gates::pass_config_gate(ports.config_gates->sound, sound) && !sound.get<bool>())
    {
        ports.stop_sounds();
    }
}

} // namespace rozuz_ovezoz::notices::settings_push
