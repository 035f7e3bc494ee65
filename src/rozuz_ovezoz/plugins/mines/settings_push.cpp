/*
 * Sends the mine one event for each of its three settings that passes its config gate: the two
 * switches carry their value, while the torch event only says that the list changed.
 */
#include "rozuz_ovezoz/plugins/mines/settings_push.hpp"

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::mines::settings_push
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

void push_mine(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    using ruzad_ived::plugins::mines::driver::MineEvent;
    namespace mine_event = ruzad_ived::plugins::mines::driver::event;
    const json& section = rules::section(plugins, "mine");
    const json auto_mine = rules::switch_at(section, "autoMine", defaults::MINE_AUTO_MINE);
    if (config_gates::pass_config_gate(ports.config_gates->auto_mine, auto_mine))
    {
        // Reading a bool out of a json value throws when it holds another type, so the switch must
        // be a boolean by the time its gate lets it through.
        send(*ports.mine, MineEvent{mine_event::SetAutoMine{auto_mine.get<bool>()}});
    }
    const json auto_torch = rules::switch_at(section, "autoTorch", defaults::MINE_AUTO_TORCH);
    if (config_gates::pass_config_gate(ports.config_gates->auto_torch, auto_torch))
    {
        send(*ports.mine, MineEvent{mine_event::SetAutoTorch{auto_torch.get<bool>()}});
    }
    // Absence is its own value: {"present": false} never equals a stored null.
    auto torches = section.find("torches");
    const json stored =
        torches != section.end() ? json{{"present", true}, {"value", *torches}} : json{{"present", false}};
    if (config_gates::pass_gate(ports.config_gates->torches, stored))
    {
        // The torches value goes to the gate alone; the event has no payload, so whoever handles
        // it has to get the list elsewhere.
        send(*ports.mine, MineEvent{mine_event::TorchesChanged{}});
    }
}

} // namespace rozuz_ovezoz::plugins::mines::settings_push
