/*
 * Keeps the last known weight, inventory page and resource stock, and turns changes to them into
 * events. A parsed page enters through on_inventory_page, which stores an exact weight;
 * add_estimated_weight then adjusts that figure until the next exact reading. Resource rows come
 * either from a full scan, which replaces the stock, or from a workshop page, which merges into
 * it. Writers build a copy under the slot's lock and emit from that copy, so an event matches what
 * was stored even if another thread writes in between.
 */
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

namespace
{

// JSON has no NaN or infinity, so such a figure becomes an explicit null, while 0.0 stays a
// number.
nlohmann::ordered_json finite_or_null(double value)
{
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json weight_json(const WeightReading& reading)
{
    nlohmann::ordered_json out;
    out["current"] = finite_or_null(reading.current);
    out["max"] = finite_or_null(reading.max);
    out["observed_at"] = reading.observed_at;
    out["estimated"] = reading.estimated;
    return out;
}

nlohmann::ordered_json weight_to_json(const std::optional<WeightReading>& reading)
{
    return reading ? weight_json(*reading) : nlohmann::ordered_json(nullptr);
}

std::optional<WeightReading> read_weight_slot(const InventoryRecord& record)
{
    // The copy is made while the temporary read guard is alive; the caller gets a value with no
    // lock attached.
    return *locks::read_named(record.weight, WEIGHT_SLOT);
}

// The reading is stored even when nothing is announced, so observed_at moves on silently when the
// same figures come again. Replacing an estimate is announced even with equal figures, because the
// estimated flag turns false.
void update_inventory_weight(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    double current,
    double max,
    std::uint64_t now_ms)
{
    WeightReading stored{.current = current, .max = max, .observed_at = now_ms, .estimated = false};
    bool announce = false;
    {
        auto slot = locks::write_named(record.weight, WEIGHT_SLOT);
        // Exact comparison on purpose: a NaN on either side always differs.
        announce = !*slot || (*slot)->current != current || (*slot)->max != max || (*slot)->estimated;
        *slot = stored;
    }
    if (announce)
    {
        events::event_sink::emit_event(sink, WEIGHT_EVENT, weight_json(stored));
    }
}

void update_inventory_weight(InventoryRecord& record, events::event_sink::EventSink& sink, double current, double max)
{
    update_inventory_weight(record, sink, current, max, proxy_state::request_window::unix_now_ms());
}

void add_estimated_weight(InventoryRecord& record, events::event_sink::EventSink& sink, std::optional<double> increment)
{
    // Must come before the lock and the flag: adding nothing leaves an exact reading exact. A
    // missing increment passes this test, since it stands for an unknown gain.
    if (increment && *increment == 0.0)
    {
        return;
    }
    std::optional<WeightReading> announced;
    {
        auto slot = locks::write_named(record.weight, WEIGHT_SLOT);
        // Without a base reading a sum would mean nothing, so the increment is dropped and the
        // slot stays empty.
        if (!*slot)
        {
            return;
        }
        // Copying the old reading keeps its maximum and observed_at. From 10.5 with an increment
        // of 0.5 the slot becomes 11.0, estimated, still stamped with the time of the exact
        // reading.
        WeightReading next = **slot;
        next.current += increment.value_or(0.0);
        next.estimated = true;
        // A NaN maximum always counts as a change.
        if (std::isnan((*slot)->max) || next.current != (*slot)->current || !(*slot)->estimated)
        {
            *slot = next;
            // Stays empty when a missing increment meets a reading that is already an estimate
            // with ordinary figures; then no event follows.
            announced = next;
        }
    }
    if (announced)
    {
        events::event_sink::emit_event(sink, WEIGHT_EVENT, weight_json(*announced));
    }
}

// Takes no lock itself, so a caller passing a shared stock must hold its lock. Rows come out in
// ascending id because the map is walked in key order.
ResourceSnapshot snapshot_resource_stock(const ResourceStock& stock)
{
    ResourceSnapshot out{.scanned_at = stock.scanned_at, .rows = {}, .observed_at = stock.observed_at};
    out.rows.reserve(stock.items.size());
    for (const auto& [id, row] : stock.items)
    {
        out.rows.push_back(row);
    }
    return out;
}

ResourceSnapshot read_resource_stock_slot(const InventoryRecord& record)
{
    // The temporary read guard lives to the end of the full expression, so the whole copy is made
    // under the lock.
    return snapshot_resource_stock(*locks::read_named(record.stock, RESOURCE_STOCK_SLOT));
}

nlohmann::ordered_json resource_stock_to_json(const ResourceSnapshot& snapshot)
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ResourceRow& row : snapshot.rows)
    {
        nlohmann::ordered_json item;
        item["id"] = row.id;
        item["name"] = row.name;
        // Stored thousandths become units: 1500 gives 1.5.
        item["qty"] = static_cast<double>(row.qty) / 1000.0;
        rows.push_back(std::move(item));
    }
    nlohmann::ordered_json out;
    out["rows"] = std::move(rows);
    out["scanned_at"] = snapshot.scanned_at ? nlohmann::ordered_json(*snapshot.scanned_at) : nullptr;
    out["observed_at"] = snapshot.observed_at;
    return out;
}

void emit_inventory_resources(events::event_sink::EventSink& sink, const ResourceSnapshot& snapshot)
{
    events::event_sink::emit_event(sink, RESOURCES_EVENT, resource_stock_to_json(snapshot));
}

// The slots are emptied one after another, each lock released at the end of its statement, so a
// reader in between can see some emptied and others not. The new stock also forgets the workshop
// lists and the scan time. The occupancy listener stays registered.
void reset_inventory_record(InventoryRecord& record, events::event_sink::EventSink& sink)
{
    *locks::write_named(record.weight, WEIGHT_SLOT) = std::nullopt;
    // The kept page goes too, though a switch could keep it: the outgoing
    // character's page would show its weight for the incoming one.
    *locks::write_named(record.page, INVENTORY_PAGE_SLOT) = std::nullopt;
    *locks::write_named(record.stock, RESOURCE_STOCK_SLOT) = ResourceStock{};
    sink.emit(WEIGHT_EVENT, nlohmann::ordered_json(nullptr));
    emit_inventory_resources(sink, ResourceSnapshot{});
}

void write_resource_stock_slot(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    const std::vector<ResourceRow>& rows,
    std::uint64_t now_ms)
{
    ResourceSnapshot snapshot;
    {
        auto stock = locks::write_named(record.stock, RESOURCE_STOCK_SLOT);
        // Only the items are cleared; the workshop lists survive a full scan, so later workshop
        // pages can still tell which ids have vanished.
        stock->items.clear();
        for (const ResourceRow& row : rows)
        {
            // If an id occurs twice in the rows, the last row wins.
            stock->items[row.id] = row;
        }
        stock->scanned_at = now_ms;
        stock->observed_at = now_ms;
        snapshot = snapshot_resource_stock(*stock);
    }
    emit_inventory_resources(sink, snapshot);
}

// Merges one workshop's rows and leaves resources it never listed alone. If it listed 5 and 7
// before and now shows only 7, row 5 stays in the stock with quantity 0.
void update_workshop_stock(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    std::uint32_t code,
    const std::vector<ResourceRow>& rows,
    std::uint64_t now_ms)
{
    ResourceSnapshot snapshot;
    {
        auto stock = locks::write_named(record.stock, RESOURCE_STOCK_SLOT);
        // A workshop seen for the first time gets an empty list, so its first page can add or
        // replace rows but not zero any.
        std::set<std::uint32_t>& listed = stock->workshop_lists[code];
        bool changed = false;
        for (const std::uint32_t id : listed)
        {
            const bool still = std::ranges::any_of(rows, [id](const ResourceRow& row) { return row.id == id; });
            const auto item = stock->items.find(id);
            // The id may be absent after a full scan replaced the items. A quantity already at 0
            // is skipped, or the same page would count as a change each time.
            if (!still && item != stock->items.end() && item->second.qty != 0)
            {
                item->second.qty = 0;
                changed = true;
            }
        }
        for (const ResourceRow& row : rows)
        {
            // Remembered even if the row is unchanged, so that a resource first found by a full
            // scan can be zeroed once this workshop stops listing it.
            listed.insert(row.id);
            // An existing entry is left untouched by try_emplace, which lets the old row be
            // compared before it is overwritten.
            auto [item, inserted] = stock->items.try_emplace(row.id, row);
            if (!inserted && item->second != row)
            {
                item->second = row;
                changed = true;
            }
            changed = changed || inserted;
        }
        if (!changed)
        {
            return;
        }
        stock->observed_at = now_ms;
        snapshot = snapshot_resource_stock(*stock);
    }
    emit_inventory_resources(sink, snapshot);
}

nlohmann::json page_event_payload(const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page)
{
    if (!page.vitals)
    {
        return nlohmann::json{{"hpmp", nullptr}};
    }
    const auto& v = *page.vitals;
    return nlohmann::json{
        {"hpmp",
         {{"hp", v.hp},
          {"hp_max", v.hp_max},
          {"mp", v.mp},
          {"mp_max", v.mp_max},
          {"int_hp", v.int_hp},
          {"int_mp", v.int_mp}}}};
}

// The parts are optional: a page without a weight or occupancy leaves the stored weight alone or
// skips the listener, but it still replaces the kept page.
void on_inventory_page(
    InventoryRecord& record,
    events::event_sink::EventSink& sink,
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page)
{
    if (page.weight)
    {
        update_inventory_weight(record, sink, page.weight->current, page.weight->max);
    }
    if (page.occupancy)
    {
        // Copied out, so that the listener runs without the lock.
        const auto seen = *locks::lock_named(record.occupancy_seen, OCCUPANCY_SEEN_SLOT);
        if (seen)
        {
            seen(*page.occupancy);
        }
    }
    *locks::write_named(record.page, INVENTORY_PAGE_SLOT) = page;
    // Sent after the page is stored, so a listener that calls weapon_slots_snapshot does not find
    // the page before this one.
    events::event_sink::emit_event(sink, PAGE_EVENT, page_event_payload(page));
}

std::vector<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> weapon_slots_snapshot(
    const InventoryRecord& record)
{
    std::vector<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> out;
    const auto page = locks::read_named(record.page, INVENTORY_PAGE_SLOT);
    if (!page->has_value())
    {
        return out;
    }
    // Pointers avoid copying the optionals. An empty slot is skipped, so a single result may come
    // from either slot and its position does not tell which.
    for (const auto* entry : {&(*page)->primary, &(*page)->second})
    {
        if (entry->has_value())
        {
            out.push_back(**entry);
        }
    }
    return out;
}

} // namespace rozuz_ovezoz::plugins::inventory
