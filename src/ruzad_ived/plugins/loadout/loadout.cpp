/*
 * Decides by item name what is a shovel and what should be put on next. Names are compared through
 * the page name helpers, not byte by byte, so a list entry and a page name may differ in spelling
 * details. The pick is one step: it names a single item from the occupancy and carried lists
 * given, and the caller needs fresh ones for the next pick. Belt potions come before the pocket
 * scroll.
 */
#include "ruzad_ived/plugins/loadout/loadout.hpp"

#include <algorithm>

#include "ruzad_ived/page/names.hpp"

namespace ruzad_ived::plugins::loadout
{

bool is_shovel(std::string_view name)
{
    return std::ranges::any_of(SHOVEL_NAMES, [&](std::string_view shovel) {
        return page::names::names_match(name, shovel);
    });
}

std::optional<std::vector<std::string>> read_shovel_list(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& element : value)
    {
        // The type test must come first, since get_ref throws on an element that is not a string.
        if (element.is_string() && is_shovel(element.get_ref<const std::string&>()))
        {
            out.push_back(element.get<std::string>());
        }
    }
    return out;
}

bool name_in_list(std::span<const std::string> list, std::string_view name)
{
    const std::string wanted = page::names::normalize_name(name);
    return std::ranges::any_of(list, [&](const std::string& item) {
        return page::names::normalize_name(item) == wanted;
    });
}

LoadoutPick pick_loadout_item(
    const settings::loadout::LoadoutSettings& settings,
    const std::optional<inventory::page::inventory::SlotOccupancy>& occupancy,
    std::span<const std::string> carried_for_belt,
    std::span<const std::string> carried_for_pocket)
{
    // An unread occupancy makes this false, which is what allows the dereferences in the block
    // below.
    const bool belt_free =
        occupancy && std::ranges::any_of(occupancy->belt, [](const auto& slot) { return !slot.has_value(); });
    if (belt_free)
    {
        for (const auto& potion : settings.potions)
        {
            const std::string wanted = page::names::normalize_name(potion.name);
            const auto held = std::ranges::count_if(occupancy->belt, [&](const auto& slot) {
                return slot && page::names::normalize_name(*slot) == wanted;
            });
            // With a count of 2 and one slot already holding the potion, 1 < 2 picks it again; at
            // two held, the next configured potion is tried.
            if (held < potion.count && name_in_list(carried_for_belt, potion.name))
            {
                return BeltPick{potion.name};
            }
        }
    }
    // Unlike the belt, a pocket whose occupancy was not read counts as empty, so a scroll can
    // still be picked.
    const bool pocket_empty = !occupancy || !occupancy->pocket;
    if (settings.scroll.enabled && pocket_empty)
    {
        for (const std::string& name : settings.scroll.names)
        {
            if (name_in_list(carried_for_pocket, name))
            {
                return PocketPick{name};
            }
        }
    }
    return NothingToDo{};
}

} // namespace ruzad_ived::plugins::loadout
