/*
 * Reads stored consumable sets from JSON into typed records, then adjusts those that were read.
 * Each set is read with its items before unknown items are dropped and counts clamped, so those
 * two steps work on typed values only. Sets keep their stored order.
 */
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"

#include <algorithm>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace ruzad_ived::plugins::consumable_sets::settings::consumable_sets
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

constexpr std::string_view ITEM_FIELDS[] = {"item", "count"};
constexpr std::string_view SET_FIELDS[] = {"id", "name", "items", "confirm"};

rr::Result<ConsumableSetItem> read_item(const json& value)
{
    auto record = rr::Record::open(value, ITEM_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ConsumableSetItem item{
        .item = record->required("item", rr::read_text),
        .count = record->required("count", rr::read_integer<std::uint8_t>),
    };
    // The field readers hand back plain values, so it is the result of finish that tells a good
    // record from a bad one.
    return record->finish(std::move(item));
}

rr::Result<ConsumableSet> read_set(const json& value)
{
    auto record = rr::Record::open(value, SET_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ConsumableSet set{
        .id = record->required("id", rr::read_text),
        .name = record->required("name", rr::read_text),
        .items = record->or_default("items", rr::list_of(read_item), {}),
        .confirm = record->or_default("confirm", rr::read_bool, false),
    };
    return record->finish(std::move(set));
}

} // namespace

// Keeps only the message of the reader's error, and leaves the catalog check and the count range
// to the caller.
std::expected<ConsumableSetItem, std::string> read_set_item(const nlohmann::json& value)
{
    auto item = read_item(value);
    if (!item)
    {
        return std::unexpected(std::move(item.error().message));
    }
    return std::move(*item);
}

std::vector<ConsumableSet> parse_consumable_sets(const nlohmann::json* section)
{
    std::vector<ConsumableSet> out;
    // A null section, one that is no object, or one without a "sets" array all give an empty list.
    if (section == nullptr || !section->is_object())
    {
        return out;
    }
    auto sets = section->find("sets");
    if (sets == section->end() || !sets->is_array())
    {
        return out;
    }
    for (const auto& element : *sets)
    {
        auto set = read_set(element);
        if (!set)
        {
            continue;
        }
        // Runs after the read, so a set may lose all its items here and is still returned, with an
        // empty list.
        std::erase_if(set->items, [](const ConsumableSetItem& item) {
            return inventory::page::consumables::find_consumable(item.item) == nullptr;
        });
        for (auto& item : set->items)
        {
            // The field is 8 bits wide, so 0 becomes 1 and 200 becomes 99.
            item.count = std::clamp<std::uint8_t>(item.count, 1, 99);
        }
        out.push_back(std::move(*set));
    }
    return out;
}

} // namespace ruzad_ived::plugins::consumable_sets::settings::consumable_sets
