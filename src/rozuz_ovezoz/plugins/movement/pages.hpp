#pragma once

// What a world map page does to the movement feature's shared state: the
// stored last map page, the map-action cooldown, "movement:map-page" and
// "movement:timeout", the island task's position push and the driver's
// `PageChanged`; and the readers of the stored page. They take the few
// records they use, so that a page callback holds those and not the context.
//
// Thread: whichever task read the page; only short named locks are taken.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

namespace rozuz_ovezoz::plugins::movement::pages
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement";
inline constexpr std::string_view MAP_PAGE_EVENT = "movement:map-page";
inline constexpr std::string_view TIMEOUT_EVENT = "movement:timeout";
inline constexpr std::string_view CITY_LOCATION_EVENT = "movement:city-location";

// Countdown kinds of "movement:timeout".
inline constexpr std::uint8_t TIMEOUT_STEP = 0;
inline constexpr std::uint8_t TIMEOUT_DRINK = 1;
inline constexpr std::uint8_t TIMEOUT_WORK = 2;
inline constexpr std::uint8_t TIMEOUT_TRANSPORT = 3;

struct PagePorts
{
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    events::event_sink::SharedEventSink sink;
    proxy_state::SharedProxyState proxy_state;
    // The dig-site notice with the tile's name when known, on the user
    // notice road (its switch, cue, popup and Telegram).
    std::function<void(std::optional<std::string> tile)> dig_site_found;
    // Keeps the link of a map page's inventory button as the way into the
    // inventory; none: not kept.
    std::function<void(std::string)> store_inv_entry_url;
    std::shared_ptr<events::chat_hooks::ChatHooks> chat_hooks;
    // The vitals a map page shows, for the restore watch's maxima.
    std::function<void(const ruzad_ived::page::vitals::PageVitals&)> vitals_seen;
    // Tells the game chat the character moved (Unix ms now), for its user
    // list; the failure text when its driver is gone. None: nobody is told.
    std::function<std::expected<void, std::string>(std::uint64_t now_ms)> roster_moved;
};

// The record's form, members in the record's order (the command's answer);
// "movement:map-page" carries it with its members in key order.
[[nodiscard]] nlohmann::ordered_json map_page_json(const ruzad_ived::page::MapPage& page);

// null without a kind, else {"kind": "step"|"drink"|"work"|"transport", "secs"}.
void emit_movement_timeout(events::event_sink::EventSink& sink, std::optional<std::uint8_t> kind, std::uint64_t secs);

// Tells the user once of a dig button, until a map page without one shows.
void notice_dig_button(const PagePorts& ports, const ruzad_ived::page::MapPage& page);

// Stores the page as the last map page (keeping the earlier vitals and time of
// day when it has none), emits it, and on a changed position tells island mode
// and the game chat.
void publish_player_position(const PagePorts& ports, ruzad_ived::page::MapPage page);

// What a map action's reply changes of the stored page: its buttons, with a
// new map also its outbound gti and adjacent tiles, and a set dis_map flag
// (never cleared here). Emits the page; with no page stored nothing happens.
struct MapActionPage
{
    std::vector<ruzad_ived::page::button::PageButton> buttons;
    std::optional<ruzad_ived::plugins::movement::page::map_reply::ResoNMap> new_map;
    bool dis_map = false;
};

void store_map_action_page(const PagePorts& ports, MapActionPage update);

// The map page callback: the tile, the cooldown, the stored page and the
// driver's `PageChanged` {on_map: true}. An unreadable page changes nothing.
void on_map_page(const PagePorts& ports, std::string_view body);

// Any page that is not the map: the driver's `PageChanged` {on_map: false}.
void on_other_page(const PagePorts& ports);

// A city page: stores its town, quarter and links, announces the place
// ({"town","quarter"}, null when the page names none), puts the character in
// that quarter or back on its world-map tile ("player:tile" when the label
// changes), then tells the driver a page other than the map shows.
void on_city_page(const PagePorts& ports, std::string_view body);

// A copy of the last map page, or none.
[[nodiscard]] std::optional<ruzad_ived::page::MapPage> last_map_page(const PagePorts& ports);

// The link of the first map button of `kind` on the last map page; none when
// there is no page, no such button, or the first one has no link.
[[nodiscard]] std::optional<std::string> map_object_url(
    const PagePorts& ports,
    const ruzad_ived::page::button::PageButtonKind& kind);

// Sends on "movement event"; the failure text when the channel is closed
// (the driver is gone), which most callers may ignore.
std::expected<void, std::string> send_movement_event(
    const PagePorts& ports,
    ruzad_ived::plugins::movement::driver::state::MovementEvent event);

// A parked player route back to the map: the page's own «Вернуться» when its
// way out is one, else the link the inventory named as the way back (or the
// main page).
void press_page_return(const proxy::self_fetch::SelfFetchPorts& fetch, std::string_view source);

} // namespace rozuz_ovezoz::plugins::movement::pages
