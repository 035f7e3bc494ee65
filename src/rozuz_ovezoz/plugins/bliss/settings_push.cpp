/*
 * Turns the plugin settings into a JSON image of the bliss options and passes it to the config
 * gate. If the gate lets it through and a sender exists, the driver gets a one-byte message that
 * carries no settings.
 */
#include "rozuz_ovezoz/plugins/bliss/settings_push.hpp"

#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::bliss::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::send;

} // namespace

void push_bliss(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const auto read = ruzad_ived::plugins::bliss::items::read_bliss_settings(&plugins);
    // An option the driver must react to has to appear in this image, as the gate is shown nothing
    // else.
    const json config{
        {"enabled", read.enabled},
        {"order", static_cast<int>(read.order)},
        {"pohlebka_enabled", read.pohlebka_enabled},
        {"skip_during_hunt", read.skip_during_hunt},
        {"auto_hunt", read.auto_hunt},
        {"keep_last_bliss_potion", read.keep_last_bliss_potion},
        {"threshold", read.threshold},
        {"pohlebka_threshold", read.pohlebka_threshold},
    };
    // The bliss driver's channel carries one-byte kinds: on a change it is
    // told to read its settings again.
    if (config_gates::pass_gate(ports.config_gates->bliss, config) && ports.bliss)
    {
        send(*ports.bliss, std::uint8_t{1});
    }
}

} // namespace rozuz_ovezoz::plugins::bliss::settings_push
