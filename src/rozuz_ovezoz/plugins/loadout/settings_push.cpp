/*
 * Reads the loadout's settings out of the plugin sections as JSON and, if the loadout gate passes
 * that JSON, sends it as a config message; otherwise nothing goes out.
 */
#include "rozuz_ovezoz/plugins/loadout/settings_push.hpp"

#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

namespace rozuz_ovezoz::plugins::loadout::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_loadout(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json config = ruzad_ived::plugins::loadout::settings::loadout::read_loadout_settings(plugins);
    // The gate judges the same JSON value that is then sent.
    if (config_gates::pass_gate(ports.config_gates->loadout, config))
    {
        send(*ports.loadout, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::loadout::settings_push
