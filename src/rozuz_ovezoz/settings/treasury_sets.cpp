#include "rozuz_ovezoz/settings/treasury_sets.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/save.hpp"

namespace rozuz_ovezoz::settings::treasury_sets
{

namespace ts = ruzad_ived::plugins::clan_treasury::sets;

namespace
{

// The edit under the transaction: a missing section becomes an empty object,
// a section of another type an empty object with nothing to relabel.
void relabel_saved_sets(SectionMap& plugins, std::string_view section, const ts::LabelMap& labels)
{
    auto [entry, inserted] = plugins.try_emplace(std::string(section), nlohmann::json::object());
    nlohmann::json& value = entry->second;
    if (!value.is_object())
    {
        value = nlohmann::json::object();
        return;
    }
    if (const auto sets = value.find("sets"); sets != value.end())
    {
        (void)ts::relabel_treasury_sets(*sets, labels);
    }
}

} // namespace

void update_treasury_sets(
    const TreasurySetsPorts& ports,
    const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page)
{
    ts::LabelMap labels = ts::page_labels(page);
    if (auto sets = read_player_setting(*ports.publish.player, SECTION, "sets"))
    {
        if (ts::relabel_treasury_sets(*sets, labels))
        {
            auto saved = save::mutate_slice(
                *ports.publish.global,
                *ports.publish.player,
                SECTION,
                [&labels](SectionMap& plugins, std::string_view section) {
                    relabel_saved_sets(plugins, section, labels);
                });
            if (saved)
            {
                activation::push_and_publish(ports.publish);
            }
            else
            {
                common::log::warn(LOG_TARGET, "treasury: relabelling the saved sets failed: {}", saved.error());
            }
        }
    }
    ports.adopt_labels(std::move(labels));
}

void register_treasury_page_callback(plugins::registry::ParserRegistry& registry, TreasurySetsPorts ports)
{
    plugins::registry::register_page_callback(
        registry,
        plugins::registry::Slot::treasury,
        [ports = std::move(ports)](std::string_view body) {
            auto page = ruzad_ived::plugins::clan_treasury::page::treasury::parse_treasury_page(body);
            if (!page)
            {
                common::log::debug(LOG_TARGET, "treasury: the page does not read as a treasury page");
                return;
            }
            update_treasury_sets(ports, *page);
        });
}

} // namespace rozuz_ovezoz::settings::treasury_sets
