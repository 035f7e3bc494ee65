#include "rozuz_ovezoz/plugins/city_hall/settings_push.hpp"

#include <utility>

namespace rozuz_ovezoz::plugins::city_hall::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_store_watch(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& watch = rules::object_at(rules::section(plugins, "city_hall"), "storeWatch");
    json character;
    {
        auto active = lock_player_settings(*ports.player_settings);
        if (active->has_value())
        {
            character = (*active)->puid.text();
        }
    }
    const json config{
        {"character", std::move(character)},
        {"enabled", rules::switch_at(watch, "enabled", false)},
        {"forpost", rules::switch_at(watch, "forpost", true)},
        {"oktal", rules::switch_at(watch, "oktal", true)},
        {"turotor", rules::switch_at(watch, "turotor", true)},
        {"swamp", rules::switch_at(watch, "swamp", true)},
        {"fort", rules::switch_at(watch, "fort", true)},
    };
    if (config_gates::pass_gate(ports.config_gates->store_watch, config))
    {
        send(*ports.city_hall, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::city_hall::settings_push
