/*
 * Runs three parsers over the same bytes and joins their results under the keys page, complects
 * and linked_items. Only parse_inventory_page can stop the command with a reported parse error;
 * the JSON is printed once, after all three have run. The helpers write null for absent parts, so
 * the page object has the same keys whatever the page held.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

namespace keldmark_page
{

namespace
{

namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
using nlohmann::ordered_json;

// Both branches are spelled as ordered_json because the conditional operator needs one common
// type. T must be convertible to ordered_json.
template <class T>
ordered_json optional_json(const std::optional<T>& value)
{
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json slot_json(const std::optional<inv::SlotEntry>& entry)
{
    if (!entry)
    {
        return nullptr;
    }
    return {
        {"name", entry->name},
        {"uid", entry->uid},
        {"vcode", entry->vcode},
        {"number", optional_json(entry->number)},
    };
}

ordered_json page_json(const inv::InventoryPage& page)
{
    ordered_json out;
    // Set before the test so that the key exists, as null, when there is no weight, and keeps its
    // place: ordered_json prints keys in insertion order. The occupancy and vitals keys work the
    // same way.
    out["weight"] = nullptr;
    if (page.weight)
    {
        out["weight"] = {{"current", page.weight->current}, {"max", page.weight->max}};
    }
    ordered_json items = ordered_json::array();
    for (const auto& item : page.items)
    {
        items.push_back({
            {"expiry", optional_json(item.expiry)},
            {"name", item.name},
            {"equip_link", item.equip_link},
            {"durability", optional_json(item.durability)},
            {"durability_max", optional_json(item.durability_max)},
            {"gift", item.gift},
        });
    }
    out["items"] = std::move(items);
    out["buttons"] = buttons_json(page.buttons);
    out["worn_weapon"] = optional_json(page.worn_weapon);
    out["primary"] = slot_json(page.primary);
    out["second"] = slot_json(page.second);
    out["occupancy"] = nullptr;
    if (const auto& o = page.occupancy)
    {
        // The inner braces of belt hold three plain values, not key and value pairs, so they
        // become an array; with only the middle one present it prints as [null, x, null].
        out["occupancy"] = {
            {"belt", {optional_json(o->belt[0]), optional_json(o->belt[1]), optional_json(o->belt[2])}},
            {"pocket", optional_json(o->pocket)},
            {"belt_worn", o->belt_worn},
        };
    }
    out["vitals"] = nullptr;
    if (const auto& v = page.vitals)
    {
        out["vitals"] = {{"hp", v->hp}, {"hp_max", v->hp_max}, {"mp", v->mp}, {"mp_max", v->mp_max}};
    }
    return out;
}

} // namespace

int run_inventory(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto page = inv::parse_inventory_page(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    ordered_json out;
    out["page"] = page_json(*page);
    ordered_json sets = ordered_json::array();
    // A failed read of the sets is not reported: value_or puts an empty vector in its place and
    // complects prints as [].
    for (const auto& set : inv::parse_complects(bytes).value_or(std::vector<inv::Complect>{}))
    {
        sets.push_back({{"name", set.name}, {"uid", set.uid}, {"vcode", set.vcode}});
    }
    out["complects"] = std::move(sets);
    ordered_json linked = ordered_json::array();
    for (const auto& row : ruzad_ived::plugins::inventory::page::item_link::parse_linked_items(bytes))
    {
        ordered_json durability = nullptr;
        if (row.durability)
        {
            // Two plain values make an array, so the pair 5 and 20 prints as [5, 20].
            durability = {row.durability->first, row.durability->second};
        }
        linked.push_back({
            {"uid", row.uid},
            {"name", row.name},
            {"link", row.link},
            {"durability", std::move(durability)},
            {"count", row.count},
        });
    }
    out["linked_items"] = std::move(linked);
    print_json(out);
    return 0;
}

} // namespace keldmark_page
