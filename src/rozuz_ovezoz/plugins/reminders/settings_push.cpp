/*
 * Reads the reminders section, turns each parsed reminder back into JSON and sends the resulting
 * config if the gate lets it pass.
 */
#include "rozuz_ovezoz/plugins/reminders/settings_push.hpp"

#include "ruzad_ived/plugins/reminders/reminders.hpp"

namespace rozuz_ovezoz::plugins::reminders::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_reminders(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    namespace reminders = ruzad_ived::plugins::reminders;
    auto found = plugins.find("reminders");
    // A character without the section takes the same path with a null pointer, and what the parser
    // returns for it still goes to the gate.
    const auto read = reminders::parse_reminders(found != plugins.end() ? &found->second : nullptr);
    json items = json::array();
    for (const auto& reminder : read.items)
    {
        items.push_back(json(reminders::reminder_to_json(reminder)));
    }
    const json config{{"items", std::move(items)}, {"auctionLeadMinutes", read.auction_lead_minutes}};
    // The gate is given the complete config, items and lead together; if it refuses, nothing is
    // sent.
    if (config_gates::pass_gate(ports.config_gates->reminders, config))
    {
        send(*ports.reminders, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::reminders::settings_push
