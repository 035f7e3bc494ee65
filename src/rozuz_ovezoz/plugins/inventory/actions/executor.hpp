#pragma once

// The self-info refresh: the info service's card about the character itself,
// spread through the engine (tiredness to the tile state, effects to the heal
// watch, vitals to the front end as "player:vitals"); and the readouts of the
// inventory pages: the carried mass and the resource stock; and the names of
// the worn items from the same card.
//
// Thread: the dispatcher's task.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"
#include "ruzad_ived/plugins/doctor/ledger.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::inventory";
inline constexpr std::string_view VITALS_EVENT = "player:vitals";
inline constexpr std::string_view NICK_COOKIE = "RuduvEder";
inline constexpr std::string_view SELF_INFO_LABEL = "player_info";

// What the inventory executors, and the post office's transfers and treasury
// runs over them, touch beyond an excursion's ports: the chat's client lines,
// and the calls into the heal watch, the treasury sets and the main page fetch.
struct InventoryPorts
{
    action_queue::executors::session::SessionPorts session;
    // Where the client's own chat lines go.
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
    // One reading of the character's effects, under a source label.
    std::function<
        void(std::span<const ruzad_ived::plugins::doctor::ledger::PlayerEffect> effects, std::string_view label)>
        effects_seen;
    // A treasury page read here, for the kept treasury sets.
    std::function<void(const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page)> treasury_seen;
    // A fresh main page for the frame after a treasury run, naming `source`.
    std::function<void(std::string_view source)> fetch_main_page;
};

// "modules/api/info.cgi?playerid=<id>&info=1&hmu=1&effects=1"
[[nodiscard]] std::string self_info_path(std::string_view player_id);

// The own card's URL with `extra` appended; none without a character cookie
// that passes the key check (the id goes into the URL).
[[nodiscard]] std::optional<std::string> self_info_url(
    const action_queue::util::GamePorts& game,
    std::string_view extra);

// The "player:vitals" payload of a read card, in the record's member order.
[[nodiscard]] nlohmann::ordered_json vitals_payload(
    std::string_view nick,
    const ruzad_ived::plugins::player_info::page::self_info::SelfInfo& info);

// `NoPlayerId` without a usable character cookie (no request then).
[[nodiscard]] kinds::SelfInfoReply fetch_self_info(const InventoryPorts& ports);

inline constexpr std::string_view NO_MASS_LINE_TEXT = "inventory page carried no mass line";
inline constexpr std::string_view SCAN_RUNNING_TEXT = plugins::inventory::SCAN_RUNNING_TEXT;
inline constexpr std::string_view SCAN_NOT_NEEDED_TEXT = "Подсчёт ресурсов больше не нужен.";

// The five resource tabs, in scan order: the "im" number and the tab's name.
struct ResourceTab
{
    std::uint8_t im = 0;
    std::string_view name;
};

inline constexpr std::array<ResourceTab, 5> RESOURCE_TABS = {{
    {1, "Алхимия"},
    {2, "Рыбалка"},
    {3, "Ресурсы"},
    {4, "Дерево"},
    {5, "Охота и продукты"},
}};

// Mass for the overweight checks: tag "inv_weight", settled `RestoreOnly`.
[[nodiscard]] kinds::WeightReply fetch_inventory_weight(const InventoryPorts& ports);
// Mass on request through the whole page handling: "weight-refresh", `RestoreAndReload`.
[[nodiscard]] kinds::WeightReply refresh_weight(const InventoryPorts& ports);
// The five tabs' resources: "kb-scan", `HoldIfInventory`; a failing tab keeps the old stock.
[[nodiscard]] kinds::ScanReply scan_resources(const InventoryPorts& ports, std::uint8_t scan_mode);

inline constexpr std::string_view SLOTS_TAG = "hunt_slots";
inline constexpr std::string_view NO_SLOTS_LINE_TEXT = "info.cgi response carried no 1| slots line";
// Kept between the game's last request and the worn-slots read.
inline constexpr std::chrono::milliseconds SLOTS_GAP{250};

// The rest of an info card's first line that begins with "1|" (the paper
// doll's slot list), decoded; absent without one.
[[nodiscard]] std::optional<std::string> self_slots_line(std::string_view body);

// The worn item names of that line; absent without one.
[[nodiscard]] std::optional<std::vector<std::string>> read_worn_slots_reply(std::string_view body);

// The worn items from the own info card, `SLOTS_GAP` after the game's last
// request; absent without a usable character cookie (no request then).
[[nodiscard]] action_queue::executors::items_kinds::WornSlotsReply fetch_self_slots(const InventoryPorts& ports);

} // namespace rozuz_ovezoz::plugins::inventory::executor

namespace rozuz_ovezoz::plugins::inventory::executor
{

// ---- Request helpers the feature executors share ----

// The pause between two consecutive clearing, transfer or post requests,
// 50 to 100 ms; false when `stop` fires meanwhile.
[[nodiscard]] bool pause_between_requests(const rt::StopToken& stop);

// One active busy state of a period the executor announces itself.
void show_progress(
    events::event_sink::EventSink& sink,
    std::string_view event,
    const std::string& title,
    std::string item,
    std::uint64_t used,
    std::uint64_t count);

// GET of a page link as a URL on the main game base; a link that is no
// plain path is refused before any request.
[[nodiscard]] std::expected<std::string, std::string> get_link(
    const action_queue::util::GamePorts& game,
    std::string_view link,
    std::string_view label);

using LinkGet = std::function<std::expected<std::string, std::string>(std::string_view link, std::string_view label)>;

// `get_link` as a port over the game's request ports.
[[nodiscard]] LinkGet link_get(action_queue::util::GamePorts game);

// True while the jar holds the character's cookie.
[[nodiscard]] bool has_session(const InventoryPorts& ports);

// Form values that go in as read must stay inside [A-Za-z0-9_.-].
[[nodiscard]] bool plain_form_value(std::string_view value);

} // namespace rozuz_ovezoz::plugins::inventory::executor
