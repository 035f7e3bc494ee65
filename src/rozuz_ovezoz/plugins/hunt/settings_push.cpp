/*
 * Reads the hunt's section of the settings into one JSON object and sends it to the hunt driver if
 * the config gate lets it pass.
 */
#include "rozuz_ovezoz/plugins/hunt/settings_push.hpp"

#include "ruzad_ived/plugins/hunt/hunt.hpp"

namespace rozuz_ovezoz::plugins::hunt::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_hunt(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    auto found = plugins.find("hunt");
    // A missing section goes in as null, and the settings that come back are pushed all the same.
    const auto hunt = ruzad_ived::plugins::hunt::read_hunt_settings(found != plugins.end() ? &found->second : nullptr);
    // The same five keys that `read_hunt_event` requires in a "Config" body.
    const json config{
        {"knives", hunt.knives},
        {"auto_hunt", hunt.auto_hunt},
        {"auto_equip_knife", hunt.auto_equip_knife},
        {"show_results_in_chat", hunt.show_results_in_chat},
        {"stop_on_overweight", hunt.stop_on_overweight},
    };
    if (config_gates::pass_gate(ports.config_gates->hunt, config))
    {
        send(*ports.hunt, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::hunt::settings_push
