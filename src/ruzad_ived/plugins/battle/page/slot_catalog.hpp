#pragma once

// The built-in table of battle slots: the battle page names the slots a
// fighter may use only by id, and this gives each id its name, class and the
// mana (mp) and action point (od) costs. Constant data; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ruzad_ived::plugins::battle::page::slot_catalog
{

inline constexpr std::size_t SLOT_CATALOG_SIZE = 522;

// Class 1 attack, 2 block, 3 magic and abilities, 4 scrolls and potions,
// 5 to 7 one special slot each; 0 for an id without a slot.
struct SlotCatalogEntry
{
    std::string_view name;
    std::uint8_t slot_class = 0;
    std::uint16_t mp_cost = 0;
    std::uint32_t od_cost = 0;

    friend bool operator==(const SlotCatalogEntry&, const SlotCatalogEntry&) = default;
};

// The row of `id`; an empty entry for ids of the table's size or more.
// The name views static storage.
[[nodiscard]] SlotCatalogEntry slot_catalog(std::uint32_t id) noexcept;

} // namespace ruzad_ived::plugins::battle::page::slot_catalog
