#pragma once

// The hunt's page callbacks. A battle page tells the driver what is worn and
// that carves happened, adds each carve to the resource stock, journals it
// and keeps the current fight's tally; the first other page (map,
// inventory, info, login) ends the tally with one "Разделка: …" line and
// asks the driver to recheck the knife. A carve shown again on a changed
// page counts once: the fight id, the log line and the item id name it.
//
// Thread: the proxy's page hook; never waits for the driver. Lock order:
// `HuntState.carves`, then the resource stock.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/state.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

inline constexpr std::string_view SCAN_LABEL = "hunt after-fight";
// One carve in thousandths of a unit; twice that with the master's knife.
inline constexpr std::uint32_t CARVE_QTY = 100;

struct PagePorts
{
    std::shared_ptr<HuntState> state;
    // Sends to the driver on "hunt event"; the channel's error once it closed.
    std::function<std::expected<void, std::string>(const HuntEvent&)> feed;
    std::shared_ptr<inventory::InventoryRecord> inventory;
    events::event_sink::SharedEventSink sink;
    std::function<void(const journal::HuntJournalEntry&)> journal;
    // An ordinary client line in the game chat.
    std::function<void(std::string)> post_line;
    // Starts the after-fight scan on a task of its own.
    std::function<void()> start_scan;
    std::function<std::uint64_t()> now_ms;
};

void on_hunt_battle_page(const PagePorts& ports, std::string_view body);
void on_hunt_other_page(const PagePorts& ports, std::string_view body);

// The driver's message for the answer of a carve the battle automation
// sent: the body's hash, which becomes the last battle body, and the worn
// items when the answer shows them.
[[nodiscard]] event::CarveAnswer carve_answer(std::string_view body);

// A carve answer the battle executor fetched: what it shows goes to the
// hunt driver (a closed channel is logged).
void observe_hunt_page(const events::event_sender::EventSender<nlohmann::json>& driver, std::string_view body);

// SipHash-1-3 (zero keys) of the body's length (little-endian 64 bits) and bytes.
[[nodiscard]] std::uint64_t battle_body_hash(std::string_view body);

struct StockAdd
{
    bool known = false;
    std::uint32_t qty = 0; // the row's quantity after the add, or the carve's own
};

// Adds to the stock row of the item (saturating), or makes one when the
// stock was ever scanned; before the first scan nothing changes. Emits
// "inventory:resources" after a change.
[[nodiscard]] StockAdd add_carve_to_stock(
    inventory::InventoryRecord& record,
    events::event_sink::EventSink& sink,
    std::uint32_t item_id,
    const std::string& item_name,
    std::uint32_t qty,
    std::uint64_t now_ms);

// The tally's "Разделка: …" line, or none without rows; the tally is
// emptied (fight id and rows).
[[nodiscard]] std::optional<std::string> take_carve_summary(CarveTally& tally);

// ---- After-fight holdings scan ----

enum class ScanMode : std::uint8_t
{
    // Through the deferred-action queue, without the busy permit.
    Staged,
    // Straight to the action queue, with the holdings-scan permit.
    Direct,
};

struct ScanPorts
{
    std::shared_ptr<inventory::InventoryRecord> inventory;
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    std::shared_ptr<action_queue::ActionSender> actions;
    rt::StopToken stop;
};

// Counts the holdings once, unless the stock was scanned already or an
// automatic scan failed; the outcome is one log line. True when the scan
// went through the game's pages (counted, or failed there), after which
// the game frame reloads.
bool scan_holdings(const ScanPorts& ports, std::string_view label, ScanMode mode);

} // namespace rozuz_ovezoz::plugins::hunt
