/*
 * Turns an inventory page into the list of its equipment set names and stores that list in the
 * settings. A page passes a cheap text check, the parser and a comparison with the stored list
 * before the save transaction is entered. The push and publish follow only a successful save.
 */
#include "rozuz_ovezoz/settings/complect_suggestions.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::settings::complect_suggestions
{

namespace
{

constexpr std::size_t SHORTEST_PAGE = 12;
constexpr std::string_view COMPLECT_CALL = "compl_view(\"";

} // namespace

void store_complect_suggestions(const activation::PublishPorts& ports, std::string_view body)
{
    // A body under 12 bytes or without the text `compl_view("` is dropped before the parser runs.
    if (body.size() < SHORTEST_PAGE || body.find(COMPLECT_CALL) == std::string_view::npos)
    {
        return;
    }
    const auto sets = ruzad_ived::plugins::inventory::page::inventory_page::parse_complects(body);
    // A page that yields no sets leaves the stored names alone instead of emptying them.
    if (!sets || sets->empty())
    {
        return;
    }
    nlohmann::json names = nlohmann::json::array();
    for (const auto& set : *sets)
    {
        names.push_back(set.name);
    }
    // With nothing stored yet the comparison is unequal and the list is written. Order counts: the
    // same names in another order are a change.
    if (read_player_setting(*ports.player, SECTION, KEY) == names)
    {
        return;
    }
    auto saved = save::mutate_slice(
        *ports.global,
        *ports.player,
        SECTION,
        [&names](SectionMap& plugins, std::string_view section) {
            // Indexing creates a null value for a missing section; it must become an object before
            // a member can be set by name.
            nlohmann::json& value = plugins[std::string(section)];
            if (!value.is_object())
            {
                value = nlohmann::json::object();
            }
            value[std::string(KEY)] = names;
        });
    if (!saved)
    {
        common::log::warn(LOG_TARGET, "timers: complect-suggestions persist failed: {}", saved.error());
        return;
    }
    activation::push_and_publish(ports);
}

void register_complect_page_callback(plugins::registry::ParserRegistry& registry, activation::PublishPorts ports)
{
    plugins::registry::register_page_callback(
        registry,
        plugins::registry::Slot::inventory,
        [ports = std::move(ports)](std::string_view body) { store_complect_suggestions(ports, body); });
}

} // namespace rozuz_ovezoz::settings::complect_suggestions
