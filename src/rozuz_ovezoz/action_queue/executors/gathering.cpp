#include "rozuz_ovezoz/action_queue/executors/gathering.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/stand_ins.hpp"
#include "rozuz_ovezoz/movement_pages.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"

namespace rozuz_ovezoz::action_queue::executors::gathering
{

namespace
{

constexpr std::uint32_t RETURN_ATTEMPTS = 3;

} // namespace

std::expected<ruzad_ived::page::MapPage, std::string> excursion_return_to_map(
    engine::context::EngineContext& context,
    std::string_view label,
    std::string_view link)
{
    util::set_excursion_stage(util::busy_ports(context), session::RETURNING_STAGE);
    auto url = session::page_link_url(context, link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    auto body = util::get_body_retrying(context, *url, label, RETURN_ATTEMPTS);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    auto map = ruzad_ived::page::parse_map_page(*body);
    if (!map)
    {
        return std::unexpected(std::string(NOT_MAP_PREFIX) + map.error().text());
    }
    session::note_map_page(context, *map);
    movement_pages::publish_player_position(movement_pages::page_ports(context), *map);
    return std::move(*map);
}

std::expected<session::EquipOutcome, std::string> finish_gear_excursion(
    engine::context::EngineContext& context,
    const std::optional<std::string>& link,
    session::EquipOutcome outcome)
{
    if (!link)
    {
        return std::unexpected(std::string(NO_RETURN_LINK_TEXT));
    }
    auto map = excursion_return_to_map(context, GEAR_LABEL, *link);
    if (!map)
    {
        return std::unexpected(std::move(map.error()));
    }
    return outcome;
}

void log_worn_weapon_slots(engine::context::EngineContext& context, std::string_view label)
{
    if (!common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        return;
    }
    std::vector<std::string> entries;
    if (context.inventory)
    {
        for (const auto& entry : plugins::inventory::weapon_slots_snapshot(*context.inventory))
        {
            entries.push_back(fmt::format(
                "«{}» uid={} прочность={}",
                entry.name,
                entry.uid,
                entry.number ? std::to_string(*entry.number) : std::string("?")));
        }
    }
    if (entries.empty())
    {
        common::log::debug(LOG_TARGET, "fishing-gear: no weapon slots worn {}", label);
        return;
    }
    common::log::debug(LOG_TARGET, "fishing-gear: worn {}: {}", label, fmt::join(entries, ", "));
}

} // namespace rozuz_ovezoz::action_queue::executors::gathering
