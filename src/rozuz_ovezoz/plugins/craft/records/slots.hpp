#pragma once

// The two slots the workshop and dwarf shop actions share with the page
// callbacks: the last workshop resource form seen, and the dwarf shop's
// access codes with its cooldown. Each is its own named read-write lock,
// taken for one read or write and never across a request.
//
// Thread: any.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"

namespace rozuz_ovezoz::plugins::craft::slots
{

inline constexpr std::string_view CRAFT_PAGE_SLOT = "CraftPageSlot";
inline constexpr std::string_view DWARF_SHOP_SLOT = "DwarfShopState";

struct StoredCraftPage
{
    ruzad_ived::plugins::craft::page::craft::FresForm form;
    rt::Instant seen_at{};
};

using CraftPageSlot = locks::RwLock<std::optional<StoredCraftPage>>;

struct DwarfShopState
{
    std::optional<rt::Instant> seen_at;
    // Access codes by action key: "getRecipes", "craft_<recipe id>".
    std::unordered_map<std::string, std::string> vcodes;
    // The building's cooldown in seconds as the game last gave it.
    std::uint32_t time_left = 0;
};

using DwarfShopSlot = locks::RwLock<DwarfShopState>;

void store_craft_page_slot(CraftPageSlot& slot, const ruzad_ived::plugins::craft::page::craft::FresForm& form);
[[nodiscard]] std::optional<StoredCraftPage> read_craft_page_slot(const CraftPageSlot& slot);

// `time_left` less the whole seconds since `seen_at`, not below 0; without
// `seen_at`, `time_left` itself.
[[nodiscard]] std::uint32_t remaining_cooldown(const DwarfShopState& state, rt::Instant now);
[[nodiscard]] std::uint32_t dwarf_shop_cooldown(const DwarfShopSlot& slot);
[[nodiscard]] std::optional<std::string> dwarf_shop_vcode(const DwarfShopSlot& slot, std::string_view key);

// Merges `vcodes` into the held codes, sets the cooldown and stamps now.
void update_dwarf_shop_state(
    DwarfShopSlot& slot,
    const std::unordered_map<std::string, std::string>& vcodes,
    std::uint32_t time_left);

// What a passing dwarf shop page gives: its codes replace the held ones.
void replace_dwarf_shop_state(
    DwarfShopSlot& slot,
    std::unordered_map<std::string, std::string> vcodes,
    std::uint32_t time_left);

} // namespace rozuz_ovezoz::plugins::craft::slots
