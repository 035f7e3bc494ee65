/*
 * Builds the store watch's config from the plugin settings and the active character, and sends it
 * to the city hall's channel when the gate lets it through. The character's id travels with the
 * switches, so a change of character alters the config even when every switch stays the same.
 */
#include "rozuz_ovezoz/plugins/city_hall/settings_push.hpp"

#include <utility>

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::city_hall::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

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
    // Stays null when no character is active. The inner block frees the settings lock before the
    // gate and the send.
    json character;
    {
        auto active = lock_player_settings(*ports.player_settings);
        if (active->has_value())
        {
            character = (*active)->puid.text();
        }
    }
    // Each switch is read on its own with its own default, so the message carries the full state
    // and not a difference.
    const json config{
        {"character", std::move(character)},
        {"enabled", rules::switch_at(watch, "enabled", defaults::CITY_HALL_STORE_WATCH_ENABLED)},
        {"forpost", rules::switch_at(watch, "forpost", defaults::CITY_HALL_STORE_WATCH_FORPOST)},
        {"oktal", rules::switch_at(watch, "oktal", defaults::CITY_HALL_STORE_WATCH_OKTAL)},
        {"turotor", rules::switch_at(watch, "turotor", defaults::CITY_HALL_STORE_WATCH_TUROTOR)},
        {"swamp", rules::switch_at(watch, "swamp", defaults::CITY_HALL_STORE_WATCH_SWAMP)},
        {"fort", rules::switch_at(watch, "fort", defaults::CITY_HALL_STORE_WATCH_FORT)},
    };
    if (config_gates::pass_gate(ports.config_gates->store_watch, config))
    {
        send(*ports.city_hall, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::city_hall::settings_push
