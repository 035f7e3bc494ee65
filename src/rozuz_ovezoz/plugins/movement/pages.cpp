/*
 * Turns pages read from the game into shared movement state, events and notices. A map page goes
 * through on_map_page, which parses it, records the vitals, sets the cooldown, looks for a dig
 * button, stores and emits the page through publish_player_position, and tells the driver last. A
 * map action's reply instead patches the stored page in place, and a city page updates the place
 * and then counts as a page off the map. Writers and readers of the stored page share one named
 * lock, which is released before events are emitted or other tasks are told.
 */
#include "rozuz_ovezoz/plugins/movement/pages.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/binding.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::plugins::movement::pages
{

namespace
{

namespace island = plugins::movement::island::channel;
using nlohmann::json;
using plugins::movement::MAP_COOLDOWN_SLOT;
using plugins::movement::MAP_PAGE_SLOT;
using ruzad_ived::page::MapPage;

// Indexed by the TIMEOUT_* constants of the header, so the order here must follow their values: 0
// gives "step", 3 gives "transport".
constexpr std::string_view TIMEOUT_KINDS[] = {"step", "drink", "work", "transport"};

// A page that came by an executor never passed the page hook, so its
// inventory button is kept here; only the first one counts.
void emit_map_page(const PagePorts& ports, const MapPage& page)
{
    const auto inv = std::ranges::find_if(page.mapbt, [](const auto& button) {
        return button.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Inv;
    });
    // The search stops at the first inventory button. When that one has no link, nothing is kept,
    // even if a later one has a link.
    if (inv != page.mapbt.end() && inv->link && ports.store_inv_entry_url)
    {
        ports.store_inv_entry_url(*inv->link);
    }
    // The event takes a plain json value, which is why the ordered members come out in key order
    // here.
    ports.sink->emit(MAP_PAGE_EVENT, map_page_json(page));
}

} // namespace

nlohmann::ordered_json map_page_json(const MapPage& page)
{
    using ojson = nlohmann::ordered_json;
    ojson adjacents = ojson::array();
    for (const auto& cell : page.adjacents)
    {
        adjacents.push_back({{"x", cell.col}, {"y", cell.row}, {"vcode", cell.vcode}});
    }
    ojson buttons = ojson::array();
    for (const auto& button : page.mapbt)
    {
        buttons.push_back(
            {{"key", std::string(button.kind.code())},
             {"label", button.label},
             {"vcode", button.vcode},
             {"url", button.link ? ojson(*button.link) : ojson(nullptr)}});
    }
    // Stays null when the page shows no timer, so the key is present either way and the front end
    // can tell "no timer" from a timer with 0 s left.
    ojson fin = nullptr;
    if (page.fin_timeout)
    {
        fin = {
            {"kind", std::string(ruzad_ived::page::fin_timeout_kind_name(page.fin_timeout->kind))},
            {"remaining_sec", page.fin_timeout->remaining_sec}};
    }
    return ojson{
        {"current_pos", ojson::array({page.current_pos.x, page.current_pos.y})},
        {"outbound_timeout_sec", page.outbound_timeout_sec},
        {"outbound_gti", page.outbound_gti},
        {"adjacents", std::move(adjacents)},
        {"mapbt", std::move(buttons)},
        {"message", page.message ? ojson(*page.message) : ojson(nullptr)},
        {"hpmp", stores::player_state::hpmp_json(page.hpmp)},
        {"fin_timeout", std::move(fin)},
        {"time_of_day",
         page.time_of_day ? ojson(std::string(ruzad_ived::page::time_of_day_name(*page.time_of_day))) : ojson(nullptr)},
    };
}

void emit_movement_timeout(
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::optional<std::uint8_t> kind,
    std::uint64_t secs)
{
    // A kind beyond the table is answered like no kind at all, which also keeps the index below in
    // range. With four names, 3 is the last kind that gives an object.
    if (!kind || *kind >= std::size(TIMEOUT_KINDS))
    {
        sink.emit(TIMEOUT_EVENT, nullptr);
        return;
    }
    sink.emit(TIMEOUT_EVENT, json{{"kind", std::string(TIMEOUT_KINDS[*kind])}, {"secs", secs}});
}

void notice_dig_button(const PagePorts& ports, const MapPage& page)
{
    const bool shown = std::any_of(page.mapbt.begin(), page.mapbt.end(), [](const auto& button) {
        return button.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Dig;
    });
    // A page without the button rearms the notice, so the next dig button is told again.
    if (!shown)
    {
        ports.movement->dig_button_seen.store(false);
        return;
    }
    // Reads the old value and sets the new one in a single step, so when two tasks handle pages
    // with the button at once, just one of them goes on to the notice.
    if (ports.movement->dig_button_seen.exchange(true))
    {
        return;
    }
    std::optional<std::string> tile;
    const auto graph = plugins::movement::map_store::movement_map_snapshot(ports.movement->map);
    // Tiles lie row by row, 180 to a row: position (5, 2) is index 5 + 180 * 2 = 365.
    const std::size_t index = static_cast<std::size_t>(page.current_pos.x) + 180 * page.current_pos.y;
    // The column has to be checked by itself, since one past the row's end would still give a
    // valid index of another tile: (185, 2) gives 545, which is (5, 3). Outside the 180 by 114
    // grid, or without a map, the notice goes out with no tile name.
    if (graph && page.current_pos.x < 180 && page.current_pos.y < 114 && index < graph->tiles.size())
    {
        tile = graph->tiles[index].id;
    }
    common::log::info(LOG_TARGET, "movement: dig button appeared at {} — alerting", common::debug_text::value(tile));
    const std::string text = tile ? "Найдено место для раскопок (Копать) — " + *tile + "."
                                  : std::string("Найдено место для раскопок (Копать).");
    rozuz_ovezoz::events::client_notices::post_client_kind_line(
        ports.chat_hooks,
        text,
        ruzad_ived::plugins::chat::message::SystemKind::Treasure);
    if (ports.dig_site_found)
    {
        ports.dig_site_found(tile);
    }
}

void publish_player_position(const PagePorts& ports, MapPage page)
{
    // Stays true when no page was stored yet, so the first map page counts as a move and is pushed
    // to island mode and the roster.
    bool moved = true;
    {
        auto stored = locks::write_named(ports.movement->map_page, MAP_PAGE_SLOT);
        if (stored->has_value())
        {
            // Refers into the slot, so the comparison and the carried-over values must be taken
            // before the slot is overwritten below.
            const MapPage& previous = **stored;
            moved = previous.current_pos != page.current_pos;
            // The carried-over vitals and time of day go into the emitted page as well as the
            // stored one, so listeners don't see them vanish when one page lacks them.
            if (!page.hpmp)
            {
                page.hpmp = previous.hpmp;
            }
            if (!page.time_of_day)
            {
                page.time_of_day = previous.time_of_day;
            }
        }
        *stored = page;
    }
    emit_map_page(ports, page);
    if (moved)
    {
        // Sent after the page is stored, so a receiver that reads the last map page on this
        // command finds this page or a newer one. A failed send is only logged and does not stop
        // the roster push.
        auto sent = island::send_island_command(ports.movement->island.sender, island::PositionChanged{});
        if (!sent)
        {
            common::log::trace(island::LOG_TARGET, "island mode: position push failed: {}", sent.error());
        }
        if (ports.roster_moved)
        {
            if (auto pushed = ports.roster_moved(proxy_state::request_window::unix_now_ms()); !pushed)
            {
                common::log::debug(LOG_TARGET, "movement: roster position-change push failed: {}", pushed.error());
            }
        }
    }
}

void store_map_action_page(const PagePorts& ports, MapActionPage update)
{
    std::optional<MapPage> changed;
    {
        auto stored = locks::write_named(ports.movement->map_page, MAP_PAGE_SLOT);
        // There is nothing to patch before the first map page, and a reply alone has no position
        // to build a page from.
        if (!stored->has_value())
        {
            return;
        }
        MapPage& page = **stored;
        // Buttons are replaced as a whole, so a reply with an empty list removes the earlier ones,
        // while position, vitals and timer stay as they were.
        page.mapbt = std::move(update.buttons);
        if (update.new_map)
        {
            page.outbound_gti = std::move(update.new_map->number.text);
            page.outbound_timeout_sec = update.new_map->number.value;
            page.adjacents = std::move(update.new_map->adjacent);
        }
        if (update.dis_map)
        {
            page.flag = true;
        }
        // Copied out under the lock so that the emit below needs no lock. It is set on each path
        // that gets that far, which makes the dereference there valid.
        changed = page;
    }
    emit_map_page(ports, *changed);
}

void on_map_page(const PagePorts& ports, std::string_view body)
{
    auto parsed = ruzad_ived::page::parse_map_page(body);
    if (!parsed)
    {
        common::log::warn(LOG_TARGET, "movement: map page parse failed: {}", parsed.error().text());
        return;
    }
    // From here on the steps share this one page: vitals, timer and dig button are read from it
    // before it is moved into publish_player_position.
    MapPage page = std::move(*parsed);
    stores::player_state::emit_player_tile_xy(
        ports.proxy_state->player_state,
        *ports.sink,
        page.current_pos.x,
        page.current_pos.y);
    if (page.hpmp)
    {
        rozuz_ovezoz::session::binding::record_vitals(*ports.proxy_state, *page.hpmp);
        if (ports.vitals_seen)
        {
            ports.vitals_seen(*page.hpmp);
        }
    }
    std::optional<std::uint8_t> kind;
    std::uint16_t secs = 0;
    // A timer with nothing left is still the page's timer: its kind is told
    // with 0 s, and the cooldown it arms has already run out.
    if (page.fin_timeout)
    {
        // Two of the four countdown kinds can come from a page: transport is told apart, and other
        // timers count as work.
        kind = page.fin_timeout->kind == ruzad_ived::page::FinTimeoutKind::Transport ? TIMEOUT_TRANSPORT : TIMEOUT_WORK;
        secs = page.fin_timeout->remaining_sec;
    }
    {
        // Written for each parsed page, so a page without a timer ends a cooldown left by an
        // earlier one. With 90 s left at 1,000,000 ms the deadline becomes 1,090,000 ms.
        auto cooldown = locks::write_named(ports.movement->map_cooldown, MAP_COOLDOWN_SLOT);
        cooldown->active = kind.has_value();
        cooldown->deadline_ms =
            kind ? proxy_state::request_window::unix_now_ms() + static_cast<std::uint64_t>(secs) * 1000 : 0;
    }
    emit_movement_timeout(*ports.sink, kind, secs);
    notice_dig_button(ports, page);
    // Copied out for the log line, because the page is moved away by the next call.
    const auto x = page.current_pos.x;
    const auto y = page.current_pos.y;
    const auto gti_secs = page.outbound_timeout_sec;
    const auto adjacent = page.adjacents.size();
    publish_player_position(ports, std::move(page));
    common::log::debug(
        LOG_TARGET,
        "movement: map page parsed at ({}, {}), gti={}s, {} adjacent tiles",
        x,
        y,
        gti_secs,
        adjacent);
    (void)send_movement_event(ports, ruzad_ived::plugins::movement::driver::state::event::PageChanged{.on_map = true});
}

void on_other_page(const PagePorts& ports)
{
    (void)send_movement_event(ports, ruzad_ived::plugins::movement::driver::state::event::PageChanged{.on_map = false});
}

void on_city_page(const PagePorts& ports, std::string_view body)
{
    // Reading the body also updates the stored city location, which the rest of this function
    // relies on being done first.
    const auto location = plugins::movement::city_location::read_city_location(ports.movement->city_location, body);
    if (location)
    {
        common::log::debug(LOG_TARGET, "movement: city interior page — {}/{}", location->town, location->quarter);
        ports.sink->emit(CITY_LOCATION_EVENT, json{{"town", location->town}, {"quarter", location->quarter}});
    }
    else
    {
        common::log::debug(LOG_TARGET, "movement: city interior page — quarter unresolved");
        ports.sink->emit(CITY_LOCATION_EVENT, nullptr);
    }
    // Town, building and place change in one update, so the three agree. Without a resolved
    // quarter the character is put on the world map rather than left in the previous quarter.
    stores::player_state::update_player_state(
        ports.proxy_state->player_state,
        *ports.sink,
        [&](stores::player_state::PlayerState& state) {
            if (location)
            {
                state.town = location->town;
                state.building = location->quarter;
                state.place = stores::player_state::InCityQuarter{.town = location->town, .quarter = location->quarter};
            }
            else
            {
                state.town.reset();
                state.building.reset();
                state.place = stores::player_state::OnWorldMap{};
            }
        });
    on_other_page(ports);
}

std::optional<MapPage> last_map_page(const PagePorts& ports)
{
    // The guard lives until the copy is made, so the caller gets a whole page that later updates
    // do not touch.
    return *locks::read_named(ports.movement->map_page, MAP_PAGE_SLOT);
}

std::optional<std::string> map_object_url(const PagePorts& ports, const ruzad_ived::page::button::PageButtonKind& kind)
{
    auto stored = locks::read_named(ports.movement->map_page, MAP_PAGE_SLOT);
    if (!stored->has_value())
    {
        return std::nullopt;
    }
    for (const auto& button : (*stored)->mapbt)
    {
        // The first button of the kind decides: if it has no link, the answer is none and later
        // buttons are not tried. The link is copied while the lock is held.
        if (button.kind == kind)
        {
            return button.link;
        }
    }
    return std::nullopt;
}

std::expected<void, std::string> send_movement_event(
    const PagePorts& ports,
    ruzad_ived::plugins::movement::driver::state::MovementEvent event)
{
    return rozuz_ovezoz::events::event_sender::try_send_event(ports.movement->events.sender, std::move(event));
}

void press_page_return(const proxy::self_fetch::SelfFetchPorts& fetch, std::string_view source)
{
    auto escape = plugins::movement::map_store::read_current_page_escape(*fetch.state);
    // The page's own way out is used only when it is marked "ret" and its link passes
    // safe_page_link; otherwise the call falls through to the general map return below.
    if (escape && escape->via == "ret" && action_queue::util::safe_page_link(escape->link))
    {
        std::string path = std::move(escape->link);
        // The fetch gets the path without leading slashes, so "//a/b" is asked for as "a/b".
        while (path.starts_with('/'))
        {
            path.erase(0, 1);
        }
        const auto landed = proxy::self_fetch::fetch_page_via_proxy_lenient(fetch, std::move(path), source);
        common::log::debug(
            LOG_TARGET,
            "{}: the page's own «Вернуться» → {}",
            source,
            landed ? fmt::format("Some({})", ruzad_ived::page::to_text(*landed)) : std::string("None"));
        // Ends here even when the fetch gave no page: the general return is the alternative to the
        // page's own link, not a retry after it.
        return;
    }
    (void)proxy::self_fetch::fetch_map_return_page(fetch, source);
}

} // namespace rozuz_ovezoz::plugins::movement::pages
