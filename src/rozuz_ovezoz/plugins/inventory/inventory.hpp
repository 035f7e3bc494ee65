#pragma once

// What the engine knows of the character's bag without opening it: the last
// mass reading ("inventory:weight"), the last parsed inventory page
// ("inventory:page") and the counted resources ("inventory:resources"), each
// in its own named slot, with the permits of the commands that re-measure
// them. Each operation holds one slot at a time and emits after releasing it.
//
// Thread: any. The record lives as long as the engine.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::inventory";
inline constexpr std::string_view WEIGHT_SLOT = "WeightSlot";
inline constexpr std::string_view INVENTORY_PAGE_SLOT = "InventoryPageSlot";
inline constexpr std::string_view RESOURCE_STOCK_SLOT = "ResourceStockSlot";
inline constexpr std::string_view LAST_REFRESH_SLOT = "inventory.last_refresh";
inline constexpr std::string_view OCCUPANCY_SEEN_SLOT = "inventory.occupancy_seen";
inline constexpr std::string_view WEIGHT_EVENT = "inventory:weight";
inline constexpr std::string_view PAGE_EVENT = "inventory:page";
inline constexpr std::string_view RESOURCES_EVENT = "inventory:resources";

struct WeightReading
{
    double current = 0;
    double max = 0;
    // Unix milliseconds of the last exact reading.
    std::uint64_t observed_at = 0;
    // An increment was added since the page reading.
    bool estimated = false;
};

struct ResourceRow
{
    std::uint32_t id = 0;
    std::string name;
    // Thousandths of a unit.
    std::uint32_t qty = 0;
    bool operator==(const ResourceRow&) const = default;
};

struct ResourceStock
{
    std::optional<std::uint64_t> scanned_at;
    std::map<std::uint32_t, ResourceRow> items;
    std::uint64_t observed_at = 0;
    // By workshop code: every resource id its page ever listed.
    std::map<std::uint32_t, std::set<std::uint32_t>> workshop_lists;
    bool auto_scan_failed = false;
};

struct ResourceSnapshot
{
    std::optional<std::uint64_t> scanned_at;
    // Ascending id.
    std::vector<ResourceRow> rows;
    std::uint64_t observed_at = 0;
};

// A one-permit gate taken without waiting; the holder gives it back.
class Permit
{
public:
    [[nodiscard]] bool try_take() noexcept
    {
        return !taken_.exchange(true);
    }

    void release() noexcept
    {
        taken_.store(false);
    }

    [[nodiscard]] bool taken() const noexcept
    {
        return taken_.load();
    }

private:
    std::atomic<bool> taken_{false};
};

// Held by the permit's taker for one scope.
class PermitHold
{
public:
    explicit PermitHold(Permit& permit)
        : permit_(&permit)
    {}

    PermitHold(const PermitHold&) = delete;
    PermitHold& operator=(const PermitHold&) = delete;

    ~PermitHold()
    {
        permit_->release();
    }

private:
    Permit* permit_;
};

struct InventoryRecord
{
    locks::RwLock<std::optional<WeightReading>> weight;
    locks::RwLock<std::optional<ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage>> page;
    locks::RwLock<ResourceStock> stock;
    Permit scan_permit;
    Permit refresh_permit;
    locks::Mutex<std::optional<rt::Instant>> last_refresh;
    // Where the belt and pocket an inventory page shows go (the loadout
    // driver, whose init fills it); empty: nobody listens.
    locks::Mutex<std::function<void(const ruzad_ived::plugins::inventory::page::inventory::SlotOccupancy&)>>
        occupancy_seen;
};

// {"current", "max", "observed_at", "estimated"}; a non-finite mass is null.
[[nodiscard]] nlohmann::ordered_json weight_json(const WeightReading& reading);
// null for none.
[[nodiscard]] nlohmann::ordered_json weight_to_json(const std::optional<WeightReading>& reading);

[[nodiscard]] std::optional<WeightReading> read_weight_slot(const InventoryRecord& record);

// Stores an exact reading stamped `now_ms`; emits when the slot was empty,
// a figure changed (NaN always does) or the stored one was an estimate.
void update_inventory_weight(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    double current,
    double max,
    std::uint64_t now_ms);
void update_inventory_weight(InventoryRecord& record, events::event_sink::EventSink& sink, double current, double max);

// What a driver just put in the bag, added to a known reading, which
// becomes an estimate; announced only when that changed something. A zero
// increment does nothing, a missing one only marks the reading estimated.
void add_estimated_weight(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    std::optional<double> increment);

// Another character comes: the mass, the kept page and the resource stock
// were the outgoing one's. Empties them and announces the empty mass and stock.
void reset_inventory_record(InventoryRecord& record, events::event_sink::EventSink& sink);

[[nodiscard]] ResourceSnapshot snapshot_resource_stock(const ResourceStock& stock);
[[nodiscard]] ResourceSnapshot read_resource_stock_slot(const InventoryRecord& record);
// {"rows": [{"id", "name", "qty"}], "scanned_at", "observed_at"}; qty in units.
[[nodiscard]] nlohmann::ordered_json resource_stock_to_json(const ResourceSnapshot& snapshot);
void emit_inventory_resources(events::event_sink::EventSink& sink, const ResourceSnapshot& snapshot);

// A completed full scan: the rows replace the stock's, both stamps `now_ms`;
// emits the new stock.
void write_resource_stock_slot(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    const std::vector<ResourceRow>& rows,
    std::uint64_t now_ms);

// What a workshop page lists of workshop `code`: ids it listed before and
// lists no more drop to 0, the listed rows replace theirs; "observed_at" and
// the event only when a row changed.
void update_workshop_stock(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    std::uint32_t code,
    const std::vector<ResourceRow>& rows,
    std::uint64_t now_ms);

// {"hpmp": {...} or null}
[[nodiscard]] nlohmann::json page_event_payload(
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page);

// The weight of the page, then the page kept, then "inventory:page". The
// restore-elixir look at the vitals and the loadout driver's occupancy
// notice come with those features.
void on_inventory_page(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page);

// Copies of the items worn in the two weapon slots of the kept page, the
// primary first; empty without a kept page.
[[nodiscard]] std::vector<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> weapon_slots_snapshot(
    const InventoryRecord& record);

} // namespace rozuz_ovezoz::plugins::inventory
