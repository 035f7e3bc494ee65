#pragma once

// What a mine page does to the shared state: the slot "mine_page" and its
// event "movement:mine-page", the player's place, the inventory entry link,
// and the mine driver's `Page`. Used by the mine page callback, the mine
// executors and the landing-page handler.
//
// Thread: whichever task read the page; one short named lock at a time, and
// events only after the lock is released.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::plugins::mines::pages
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement_mine";
inline constexpr std::string_view MINE_PAGE_EVENT = "movement:mine-page";

using ruzad_ived::plugins::mines::parser::MinePage;

// The payload of "movement:mine-page" (and of `get_mine_page`).
[[nodiscard]] nlohmann::ordered_json mine_page_json(const MinePage& page);
void emit_mine_page(events::event_sink::EventSink& sink, const MinePage& page);

// What a mine page reaches: the mine record, the session state, the proxy
// service (the inventory entry link) and the sink.
struct MinePagePorts
{
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<proxy::service::ProxyService> proxy;
    events::event_sink::SharedEventSink sink;
};

// Applies `change` to the stored page under the slot's write lock and emits
// a copy; with no page stored nothing happens and false is returned.
bool update_mine_page(const MinePagePorts& ports, const std::function<void(MinePage&)>& change);

// A copy of the stored page, or none.
[[nodiscard]] std::optional<MinePage> read_mine_page(rozuz_ovezoz::plugins::mines::record::MineRecord& mine);

// The page belongs to the character that saw it: a switch or a logout empties
// the slot and tells the driver the mine is no longer shown.
void forget_mine_page(rozuz_ovezoz::plugins::mines::record::MineRecord& mine);

// The link of the first "inv" button with a code becomes the inventory entry.
void store_inv_entry(proxy::service::ProxyService& proxy, const MinePage& page);

// Stores the page, puts the player in the mine ("player:tile" null when it
// stood on a map tile), keeps the inventory entry link, marks the page as
// having an inventory, emits the page and hands it to the mine driver.
void on_mine_page(const MinePagePorts& ports, MinePage page);

// The same for a page body; a body that does not read changes nothing.
void on_mine_page_body(const MinePagePorts& ports, std::string_view body);

} // namespace rozuz_ovezoz::plugins::mines::pages
