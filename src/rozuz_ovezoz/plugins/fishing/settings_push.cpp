/*
 * Turns the fishing section of the plugin settings into one config message and sends it on when
 * the config gate passes it. Missing lists and switches are filled with defaults first, so the
 * gate is asked about a complete config.
 */
#include "rozuz_ovezoz/plugins/fishing/settings_push.hpp"

#include <string>
#include <utility>
#include <vector>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::fishing::settings_push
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

// The fallback is for a lookup that gives no list at all; a list that is found but empty stays
// empty.
json string_list(const json& object, std::string_view key, std::vector<std::string> fallback)
{
    auto list = ruzad_ived::page::names::lookup_by_name(&object, key);
    return json(list ? std::move(*list) : std::move(fallback));
}

// Takes the first DEFAULT_ROD_COUNT catalogue names, so that count must not exceed the catalogue's
// size. Built on first use.
const std::vector<std::string>& fallback_rods()
{
    namespace fishing = ruzad_ived::plugins::fishing;
    static const std::vector<std::string> rods(
        fishing::ROD_CATALOGUE.begin(),
        fishing::ROD_CATALOGUE.begin() + fishing::DEFAULT_ROD_COUNT);
    return rods;
}

} // namespace

void push_fishing(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "fishing");
    const json config{
        {"rods", string_list(section, "rods", fallback_rods())},
        {"baits", string_list(section, "baits", {})},
        {"auto_fish", rules::switch_at(section, "autoFish", defaults::FISHING_AUTO_FISH)},
        {"stop_on_overweight", rules::switch_at(section, "stopOnOverweight", defaults::FISHING_STOP_ON_OVERWEIGHT)},
        {"show_results_in_chat",
         rules::switch_at(section, "showResultsInChat", defaults::FISHING_SHOW_RESULTS_IN_CHAT)},
        {"equip_net", rules::switch_at(section, "equipNet", defaults::FISHING_EQUIP_NET)},
        {"require_net", rules::switch_at(section, "requireNet", defaults::FISHING_REQUIRE_NET)},
    };
    // The gate gets the same object that is sent, so both must stay built from one config.
    if (config_gates::pass_gate(ports.config_gates->fishing, config))
    {
        send(*ports.fishing, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::fishing::settings_push
