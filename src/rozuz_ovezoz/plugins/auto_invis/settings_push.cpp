/*
 * Turns the plugin's settings section into the JSON config message the invisibility driver reads.
 * Each configured name is matched to a consumable, whose id then picks the row of the invisibility
 * catalog that supplies the duration. The finished config goes through a gate, and it is sent only
 * if the gate lets it pass.
 */
#include "rozuz_ovezoz/plugins/auto_invis/settings_push.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/auto_invis/items.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::auto_invis::settings_push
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

using InvisItem = ruzad_ived::plugins::auto_invis::items::InvisCatalogRow;
using ruzad_ived::plugins::auto_invis::items::INVIS_ITEMS;

} // namespace

void push_auto_invis(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "auto_invis");
    std::vector<InvisItem> items;
    auto names = ruzad_ived::page::names::lookup_by_name(&section, "items");
    // A missing list means the whole catalog in catalog order, while a list that is present but
    // empty leaves `items` empty.
    if (!names)
    {
        items.assign(INVIS_ITEMS.begin(), INVIS_ITEMS.end());
    }
    else
    {
        for (const std::string& name : *names)
        {
            const std::string wanted = ruzad_ived::page::names::normalize_name(name);
            // The search ends at the first consumable with the wanted name, even if it is no
            // invisibility item. Such a name, like an unknown one, adds nothing and raises no
            // error.
            for (const auto& def : ruzad_ived::plugins::inventory::page::consumables::CONSUMABLES)
            {
                if (ruzad_ived::page::names::normalize_name(def.name) != wanted)
                {
                    continue;
                }
                for (const InvisItem& item : INVIS_ITEMS)
                {
                    // A repeated name keeps its first position: A, B, A gives A, B.
                    const bool listed = std::any_of(items.begin(), items.end(), [&](const InvisItem& have) {
                        return have.id == item.id;
                    });
                    if (def.id == item.id && !listed)
                    {
                        items.push_back(item);
                    }
                }
                break;
            }
        }
    }
    json list = json::array();
    for (const InvisItem& item : items)
    {
        list.push_back({{"id", item.id}, {"duration_ms", item.duration_ms}});
    }
    // Switching off is sent as a config too, with the item list still filled in.
    const json config{
        {"items", std::move(list)},
        {"enabled", rules::switch_at(section, "enabled", defaults::AUTO_INVIS_ENABLED)}};
    if (config_gates::pass_gate(ports.config_gates->auto_invis, config))
    {
        send(*ports.auto_invis, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::auto_invis::settings_push
