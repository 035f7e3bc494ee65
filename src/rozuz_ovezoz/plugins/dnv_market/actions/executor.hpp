#pragma once

// One sweep of the game's DNV exchange: from the map or a mine through the
// info cabinet to the exchange, bids on the cheapest offers that fit the
// spend cap, and the way back to where the sweep started.
//
// Thread: the dispatcher's task; the readers any.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::dnv_market";
inline constexpr std::string_view EXCHANGE_TITLE = "Биржа покупки DNV за NV";
inline constexpr std::string_view EXCHANGE_PATH = "main.php?mselect=12";
inline constexpr std::string_view RELOAD_SOURCE = "dnv-market";
inline constexpr std::uint32_t PAGE_LOAD_LIMIT = 20;
inline constexpr std::uint32_t SWEEP_BUDGET_SECS = 10;

// One offer row of the exchange page.
struct DnvOffer
{
    std::string link;
    // The link's "bid" value; empty when it has none.
    std::string bid;
    std::uint64_t amount = 0;
    std::uint64_t rate = 0;
    std::uint64_t cost = 0;
    friend bool operator==(const DnvOffer&, const DnvOffer&) = default;
};

// The rows of the decoded exchange page that offer «Оставить заявку» with a
// quoted location link and three numeric cells (every digit of a cell counts).
[[nodiscard]] std::vector<DnvOffer> parse_dnv_offers(std::string_view text);

// The row to bid on: cost within `max_spend`, its bid not used yet, the
// lowest rate, the upper row on a tie.
[[nodiscard]] std::optional<std::size_t> choose_offer(
    std::span<const DnvOffer> offers,
    std::uint64_t max_spend,
    const std::set<std::string>& bids_used);

// The "go=inf" link of the page the character rests on: the world map's
// first "inf" button or the mine page's first "inf" button with a code.
[[nodiscard]] std::optional<std::string> find_cabinet_link(
    const std::optional<ruzad_ived::page::MapPage>& map,
    const std::optional<ruzad_ived::plugins::mines::parser::MinePage>& mine,
    const std::optional<ruzad_ived::page::PageKind>& session_page);

// What a sweep touches: the game's requests and the session's page (in the
// proxy state), the stored map and mine pages, the captcha flag, the way
// back from a page, the frame reload's sink, the user notice and the chat.
struct DnvMarketPorts
{
    action_queue::util::GamePorts game;
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // Leaves the page through its «Вернуться», or out of a building.
    std::function<void(std::string_view label, std::string_view body)> leave_page;
    events::event_sink::SharedEventSink sink;
    std::function<void(ruzad_ived::plugins::notifications::UserNotice notice)> notify;
    // A client line in the game chat view.
    std::function<void(std::string_view text)> chat_line;
};

// The log line, the user notice and the chat line of a placed bid.
void report_dnv_bid(const DnvMarketPorts& ports, const DnvOffer& offer);

// The chat line of a sweep that found no offer within the spend cap.
[[nodiscard]] std::string sweep_result_text(
    std::size_t offers,
    std::optional<std::uint64_t> best_rate,
    std::uint64_t max_spend);

// True when the sweep was skipped or cut short and should run again soon.
[[nodiscard]] bool dnv_market_bid(const DnvMarketPorts& ports, const kinds::DnvMarketSettings& settings);

} // namespace rozuz_ovezoz::plugins::dnv_market::executor
