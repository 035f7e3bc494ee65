/*
 * Applies a freshly read mine page to the shared state and announces it. A body is parsed, the
 * page is stored in the mine record, the player's place, the inventory link and the inventory flag
 * follow, and last come the event and the message to the mine driver. Later edits go through
 * update_mine_page, which changes the stored page and emits it but sends the driver nothing.
 * Leaving goes through forget_mine_page, which tells the driver and emits no event.
 */
#include "rozuz_ovezoz/plugins/mines/pages.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"

namespace rozuz_ovezoz::plugins::mines::pages
{

namespace
{

using nlohmann::json;
namespace driver = ruzad_ived::plugins::mines::driver;

} // namespace

void store_inv_entry(proxy::service::ProxyService& proxy, const MinePage& page)
{
    // The first "inv" button with a code ends the search even when it has no url; the link stored
    // earlier then stays.
    for (const auto& button : page.buttons)
    {
        if (button.id == "inv" && !button.vcode.empty())
        {
            if (button.url)
            {
                *locks::write_named(proxy.inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT) = *button.url;
            }
            return;
        }
    }
}

nlohmann::ordered_json mine_page_json(const MinePage& page)
{
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (const auto& button : page.buttons)
    {
        buttons.push_back(
            {{"id", button.id},
             {"label", button.label},
             {"vcode", button.vcode},
             {"url", button.url ? nlohmann::ordered_json(*button.url) : nlohmann::ordered_json(nullptr)}});
    }
    nlohmann::ordered_json tunnels = nlohmann::ordered_json::array();
    for (const auto& row : page.tunnels)
    {
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        for (const auto& cell : row)
        {
            // The pair list becomes an object with the members "variant" and "open", because
            // nlohmann reads a list of two-element arrays that start with a string as members.
            cells.push_back({{"variant", cell.variant}, {"open", cell.open}});
        }
        tunnels.push_back(std::move(cells));
    }
    return nlohmann::ordered_json{
        {"pg_id", page.pg_id},
        {"x", page.x},
        {"y", page.y},
        {"level", page.level},
        {"mine_id", page.mine_id},
        {"cooldown_sec", page.cooldown_sec},
        {"mine_name", page.mine_name},
        {"dir_vcodes", page.dir_vcodes},
        {"buttons", std::move(buttons)},
        {"tunnels", std::move(tunnels)},
        {"hpmp", stores::player_state::hpmp_json(page.hpmp)},
    };
}

void emit_mine_page(rozuz_ovezoz::events::event_sink::EventSink& sink, const MinePage& page)
{
    sink.emit(MINE_PAGE_EVENT, mine_page_json(page));
}

bool update_mine_page(const MinePagePorts& ports, const std::function<void(MinePage&)>& change)
{
    std::optional<MinePage> copy;
    {
        auto slot = rozuz_ovezoz::plugins::mines::record::lock_mine_page(*ports.mine);
        if (!slot->has_value())
        {
            return false;
        }
        // Runs with the slot locked, so change must not lock the mine page itself. The copy is
        // taken under the same lock, so the event shows this change and not a later one.
        change(**slot);
        copy = **slot;
    }
    emit_mine_page(*ports.sink, *copy);
    return true;
}

std::optional<MinePage> read_mine_page(rozuz_ovezoz::plugins::mines::record::MineRecord& mine)
{
    // The copy is made while the temporary guard still lives, which is to the end of this
    // statement.
    return *locks::read_named(mine.page, rozuz_ovezoz::plugins::mines::record::MINE_PAGE_SLOT);
}

// The slot is emptied before PageLeft goes out, so a driver that reads the page on that message
// does not find the old one.
void forget_mine_page(rozuz_ovezoz::plugins::mines::record::MineRecord& mine)
{
    *rozuz_ovezoz::plugins::mines::record::lock_mine_page(mine) = std::nullopt;
    (void)mine.events.sender.sender.send(driver::MineEvent{driver::event::PageLeft{}});
}

void on_mine_page(const MinePagePorts& ports, MinePage page)
{
    common::log::debug(
        LOG_TARGET,
        "mine page: {} (mine {} L{}) at ({}, {})",
        page.mine_name,
        page.mine_id,
        page.level,
        page.x,
        page.y);
    *rozuz_ovezoz::plugins::mines::record::lock_mine_page(*ports.mine) = page;
    {
        auto player = locks::lock_named(ports.proxy_state->player_state, stores::player_state::SLOT_NAME);
        // Has to be worked out before place is overwritten. A second mine page in a row finds
        // InMine here, so the null tile event goes out once, on the way in from the map.
        const bool on_tile = std::holds_alternative<stores::player_state::OnWorldMap>(player->place) &&
                             player->tile_known && player->x < stores::player_state::MAP_COLUMNS &&
                             player->y < stores::player_state::MAP_ROWS;
        player->place = stores::player_state::InMine{.mine_id = page.mine_id, .level = page.level};
        player->town.reset();
        player->building.reset();
        if (on_tile)
        {
            ports.sink->emit(stores::player_state::PLAYER_TILE_EVENT, nullptr);
        }
    }
    store_inv_entry(*ports.proxy, page);
    *locks::lock_named(ports.proxy_state->current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) =
        true;
    // Emitted before the send below, which moves page away. The driver is told last, when the
    // shared state already matches the page.
    emit_mine_page(*ports.sink, page);
    // A driver that is gone drops the page.
    (void)ports.mine->events.sender.sender.send(driver::MineEvent{driver::event::Page{std::move(page)}});
}

void on_mine_page_body(const MinePagePorts& ports, std::string_view body)
{
    auto page = ruzad_ived::plugins::mines::parser::parse_mine_page(body);
    if (!page)
    {
        common::log::warn(LOG_TARGET, "mine page parse failed: {}", page.error().text());
        return;
    }
    on_mine_page(ports, std::move(*page));
}

} // namespace rozuz_ovezoz::plugins::mines::pages
