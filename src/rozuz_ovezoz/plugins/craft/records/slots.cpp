/*
 * Keeps the last workshop form and the dwarf shop's codes and cooldown, and hands out copies so
 * that callers hold no lock. The cooldown is stored as given together with the moment it was seen,
 * and is counted down when read.
 */
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"

#include <utility>

namespace rozuz_ovezoz::plugins::craft::slots
{

void store_craft_page_slot(CraftPageSlot& slot, const ruzad_ived::plugins::craft::page::craft::FresForm& form)
{
    *locks::write_named(slot, CRAFT_PAGE_SLOT) = StoredCraftPage{.form = form, .seen_at = rt::Clock::now()};
}

std::optional<StoredCraftPage> read_craft_page_slot(const CraftPageSlot& slot)
{
    return *locks::read_named(slot, CRAFT_PAGE_SLOT);
}

std::uint32_t remaining_cooldown(const DwarfShopState& state, rt::Instant now)
{
    if (!state.seen_at)
    {
        return state.time_left;
    }
    // A `now` before `seen_at` counts as no time passed. The difference is taken in signed 64
    // bits: 90 seconds seen 30.9 seconds ago leave 60, and seen 100 seconds ago give -10, answered
    // as 0.
    const auto elapsed =
        now > *state.seen_at ? std::chrono::duration_cast<std::chrono::seconds>(now - *state.seen_at).count() : 0;
    const auto left = static_cast<std::int64_t>(state.time_left) - elapsed;
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

std::uint32_t dwarf_shop_cooldown(const DwarfShopSlot& slot)
{
    return remaining_cooldown(*locks::read_named(slot, DWARF_SHOP_SLOT), rt::Clock::now());
}

std::optional<std::string> dwarf_shop_vcode(const DwarfShopSlot& slot, std::string_view key)
{
    const auto state = locks::read_named(slot, DWARF_SHOP_SLOT);
    const auto found = state->vcodes.find(std::string(key));
    // An empty code is answered like an absent one, so a returned code has content.
    if (found == state->vcodes.end() || found->second.empty())
    {
        return std::nullopt;
    }
    return found->second;
}

void update_dwarf_shop_state(
    DwarfShopSlot& slot,
    const std::unordered_map<std::string, std::string>& vcodes,
    std::uint32_t time_left)
{
    auto state = locks::write_named(slot, DWARF_SHOP_SLOT);
    // Keys absent from this reply keep their held codes.
    for (const auto& [key, code] : vcodes)
    {
        state->vcodes[key] = code;
    }
    state->time_left = time_left;
    state->seen_at = rt::Clock::now();
}

void replace_dwarf_shop_state(
    DwarfShopSlot& slot,
    std::unordered_map<std::string, std::string> vcodes,
    std::uint32_t time_left)
{
    auto state = locks::write_named(slot, DWARF_SHOP_SLOT);
    state->vcodes = std::move(vcodes);
    state->time_left = time_left;
    state->seen_at = rt::Clock::now();
}

} // namespace rozuz_ovezoz::plugins::craft::slots
