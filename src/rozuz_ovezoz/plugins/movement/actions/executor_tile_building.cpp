/*
 * Moves the character between the map tile and the building on it. Both directions fetch main.php
 * afresh, decide from that page where the character is, and then follow a button's link found in
 * its text. Entering fetches the link directly and may ask for a frame reload afterwards, whereas
 * leaving sends it through the proxy and checks the kind of page it landed on. A shared table ties
 * each building to its page kind and to the names used in logs and messages.
 */
#include "rozuz_ovezoz/plugins/movement/actions/executor_tile_building.hpp"

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::movement::executor_tile_building
{

namespace
{

using ruzad_ived::page::PageKind;
using ButtonKind = ruzad_ived::page::button::PageButtonKind;

constexpr std::string_view ENTER_REFRESH_TAG = "enter-building-refresh";
constexpr std::string_view ENTER_TAG = "enter-building";
constexpr std::string_view LEAVE_REFRESH_TAG = "leave-building-refresh";
constexpr std::string_view LEAVE_LABEL = "leave-building";

// One building's page kind, log name and Russian case forms. The log name need not match the page
// kind: CityDef is logged as "Tower" and Shop as "EmeraldShop".
struct BuildingRow
{
    PageKind::Variant page;
    std::string_view variant;
    std::string_view accusative;
    std::string_view genitive;
    std::string_view prepositional;
};

// Rows are looked up by the numeric value of TileBuilding, so their order must follow that enum; a
// swapped pair would give a building the wrong page kind and names.
constexpr std::array<BuildingRow, 5> BUILDINGS = {{
    {PageKind::Variant::Castle, "Castle", "замок", "замка", "замке"},
    {PageKind::Variant::CityDef, "Tower", "Дозорную башню", "Дозорной башни", "Дозорной башне"},
    {PageKind::Variant::Shop, "EmeraldShop", "Изумрудную лавку", "Изумрудной лавки", "Изумрудной лавке"},
    {PageKind::Variant::Pier, "Pier", "Причал", "Причала", "Причале"},
    {PageKind::Variant::Fort, "Fort", "форт", "форта", "форте"},
}};

const BuildingRow& row_of(kinds_tile_building::TileBuilding building)
{
    const auto index = static_cast<std::size_t>(building);
    // A value outside the table falls back to row 0, the castle, so at() never throws: with five
    // rows, index 5 becomes 0.
    return BUILDINGS.at(index < BUILDINGS.size() ? index : 0);
}

std::string main_url(const TileBuildingPorts& ports)
{
    return upstream::hosts::upstream_main_base(*ports.game.hosts) + "/main.php";
}

// Does nothing unless the caller asked for a reload. The sink is dereferenced when it did, so it
// must not be null then.
void reload_after_entry(const TileBuildingPorts& ports, bool reload_frame)
{
    if (reload_frame)
    {
        proxy_state::ProxyState& state = *ports.game.state;
        events::frame_reload::request_frame_reload(
            events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
            ENTER_RELOAD_SOURCE,
            events::frame_reload::FrameReloadKind::Fresh);
    }
}

} // namespace

PageKind building_page_kind(kinds_tile_building::TileBuilding building)
{
    return row_of(building).page;
}

std::string_view building_variant_name(kinds_tile_building::TileBuilding building)
{
    return row_of(building).variant;
}

std::string_view accusative_name(kinds_tile_building::TileBuilding building)
{
    return row_of(building).accusative;
}

std::string_view genitive_name(kinds_tile_building::TileBuilding building)
{
    return row_of(building).genitive;
}

std::string_view prepositional_name(kinds_tile_building::TileBuilding building)
{
    return row_of(building).prepositional;
}

// The entrance button does not tell which building it leads to. That is settled by classifying the
// answer, after the entry request has already been made.
kinds_tile_building::EnterBuildingReply enter_building(
    const TileBuildingPorts& ports,
    kinds_tile_building::TileBuilding building,
    bool reload_frame)
{
    const std::string url = main_url(ports);
    auto page = action_queue::util::get_body(ports.game, url, ENTER_REFRESH_TAG);
    if (!page)
    {
        return kinds_tile_building::BuildingRequestFailed{fmt::format("вход не выполнен: {}", page.error())};
    }
    const std::string text = ruzad_ived::page::text::decode_cp1251(*page);
    const PageKind wanted = building_page_kind(building);
    const auto link = ruzad_ived::page::button::map_button_link(text, ButtonKind::Variant::Dep);
    // No button has three readings: on the map, this tile has no entrance; on the wanted
    // building's page, the character is already inside; on another page, entry is not possible at
    // the moment.
    if (!link)
    {
        const PageKind here = ruzad_ived::page::classify_page(url, text);
        if (here == PageKind::Variant::Map)
        {
            return kinds_tile_building::BuildingNoEntrance{};
        }
        // Being inside already counts as entered, so a repeated request succeeds without a second
        // entry, and the frame is still reloaded if asked.
        if (here == wanted)
        {
            reload_after_entry(ports, reload_frame);
            return kinds_tile_building::BuildingEntered{};
        }
        common::log::warn(
            LOG_TARGET,
            "enter-building: self-fetch is {}, not the map — transient",
            proxy_state::page_kind_name(here));
        return kinds_tile_building::BuildingFailed{"сейчас не на карте (бой или другая страница)"};
    }
    // The port refuses a link that is no plain path, and the entry request is then not made.
    auto entry_url = ports.link_url(*link);
    if (!entry_url)
    {
        return kinds_tile_building::BuildingRequestFailed{fmt::format("вход не выполнен: {}", entry_url.error())};
    }
    auto answer = action_queue::util::get_body(ports.game, *entry_url, ENTER_TAG);
    if (!answer)
    {
        return kinds_tile_building::BuildingRequestFailed{fmt::format("вход не выполнен: {}", answer.error())};
    }
    const std::string answer_text = ruzad_ived::page::text::decode_cp1251(*answer);
    // An answer of another kind is a failure even though the fetch worked. Asking for the fort
    // where the button opens the shop ends below, with a message to check the tile and no frame
    // reload.
    if (ruzad_ived::page::classify_page(*link, answer_text) == wanted)
    {
        reload_after_entry(ports, reload_frame);
        return kinds_tile_building::BuildingEntered{};
    }
    common::log::warn(
        LOG_TARGET,
        "enter-building: dep response is not the {} page ({} bytes): {}",
        building_variant_name(building),
        answer->size(),
        action_queue::util::body_preview(*answer));
    return kinds_tile_building::BuildingFailed{
        fmt::format("это не вход в {} — проверьте клетку", accusative_name(building))};
}

// Success means the page load was seen to land on the map; sending the exit is not enough.
action_queue::ActionResult exit_building(const TileBuildingPorts& ports, kinds_tile_building::TileBuilding building)
{
    const std::string url = main_url(ports);
    auto page = action_queue::util::get_body(ports.game, url, LEAVE_REFRESH_TAG);
    if (!page)
    {
        return std::unexpected(fmt::format("не выполнено: {}", page.error()));
    }
    const std::string text = ruzad_ived::page::text::decode_cp1251(*page);
    const PageKind here = ruzad_ived::page::classify_page(url, text);
    const PageKind wanted = building_page_kind(building);
    // Checked before looking for the exit, because an "up" button on some other page would lead
    // out of a place the caller did not mean.
    if (here != wanted)
    {
        common::log::warn(
            LOG_TARGET,
            "leave-building: self-fetch is {}, not {} — not firing",
            proxy_state::page_kind_name(here),
            proxy_state::page_kind_name(wanted));
        return std::unexpected(fmt::format("не найден выход (вы в {}?)", prepositional_name(building)));
    }
    // The map-button search goes first, and the general button search is tried when it finds
    // nothing.
    auto link = ruzad_ived::page::button::map_button_link(text, ButtonKind::Variant::Up);
    if (!link)
    {
        link = ruzad_ived::page::button::find_button(text, ButtonKind::Variant::Up);
    }
    // Only a plain game path goes through the proxy.
    if (!link || !ports.link_url(*link))
    {
        return std::unexpected(fmt::format("не найден выход из {}", genitive_name(building)));
    }
    // The link goes out as it stood on the page. The URL built in the check above is discarded, as
    // it served just to test whether the link is acceptable.
    const std::optional<PageKind> landed = ports.fetch_via_proxy(*link, LEAVE_LABEL);
    // An empty optional compares unequal to any page kind, so a load that read nothing falls
    // through to the failure below.
    if (landed == PageKind::Variant::Map)
    {
        return {};
    }
    common::log::warn(
        LOG_TARGET,
        "leave-building: go=up did not land on the map (landed: {})",
        landed ? proxy_state::page_kind_name(*landed) : std::string_view("nothing read"));
    return std::unexpected(std::string("не удалось выйти на карту"));
}

} // namespace rozuz_ovezoz::plugins::movement::executor_tile_building
