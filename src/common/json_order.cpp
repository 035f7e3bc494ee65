/*
 * Puts the members of every JSON object in a value into key order, nested ones included. Both
 * public functions own their argument, so they rearrange it in place and hand it back. One sorts
 * at once; the other first checks every key and string for valid UTF-8 and, on a failure, dumps
 * and reparses the value, which sorts it too.
 */
#include "common/json_order.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/utf8.hpp"

namespace common::json_order
{

namespace
{

using ojson = nlohmann::ordered_json;

void sort_in_place(ojson& value)
{
    if (value.is_array())
    {
        for (ojson& item : value)
        {
            sort_in_place(item);
        }
        return;
    }
    if (!value.is_object())
    {
        return;
    }
    auto& members = value.get_ref<ojson::object_t&>();
    // Children go first, because the early return below skips only this level's reordering.
    for (auto& member : members)
    {
        sort_in_place(member.second);
    }
    // Most payloads are built in key order already and cost no new map.
    if (std::ranges::is_sorted(members, [](const auto& a, const auto& b) { return a.first < b.first; }))
    {
        return;
    }
    // A key is const in the map: the members are moved into a new map in order.
    std::vector<ojson::object_t::value_type*> order;
    order.reserve(members.size());
    for (auto& member : members)
    {
        order.push_back(&member);
    }
    std::ranges::sort(order, [](const auto* a, const auto* b) { return a->first < b->first; });
    ojson::object_t sorted;
    // Appending through the vector base avoids the map's own duplicate search on each insert; the
    // keys are already unique.
    auto& items = static_cast<std::vector<ojson::object_t::value_type>&>(sorted);
    items.reserve(order.size());
    for (auto* member : order)
    {
        items.emplace_back(member->first, std::move(member->second));
    }
    // The pointers in `order` point into `members`, so it is replaced only after the last move.
    members = std::move(sorted);
}

bool text_well_formed(const ojson& value)
{
    if (value.is_string())
    {
        return common::utf8::is_valid(value.get_ref<const std::string&>());
    }
    if (value.is_array())
    {
        return std::ranges::all_of(value, [](const ojson& item) { return text_well_formed(item); });
    }
    if (value.is_object())
    {
        return std::ranges::all_of(value.get_ref<const ojson::object_t&>(), [](const auto& member) {
            return common::utf8::is_valid(member.first) && text_well_formed(member.second);
        });
    }
    return true;
}

} // namespace

ojson sorted_text_replaced(ojson value)
{
    if (!text_well_formed(value))
    {
        // A strict dump would throw on the ill-formed bytes.
        return ojson(nlohmann::json::parse(value.dump(-1, ' ', false, ojson::error_handler_t::replace)));
    }
    sort_in_place(value);
    return value;
}

ojson sorted_by_key(ojson value)
{
    sort_in_place(value);
    return value;
}

} // namespace common::json_order
