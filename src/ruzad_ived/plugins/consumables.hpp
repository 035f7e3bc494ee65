#pragma once

// The built-in catalog of the consumable items the client knows how to use
// (food, alcohol, elixirs, scrolls and potions) and its lookups. Settings,
// consumable sets, hotkeys and timers store a row's `id`.
//
// Thread: any; the catalog is constant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/page/page.hpp"

namespace ruzad_ived::plugins::consumables
{

// The shape of the use request an item's inventory row offers.
struct ConsumableWire
{
    enum class Kind : std::uint8_t
    {
        SelfGet,     // a confirm('…') prompt with a location='…' link, fetched as a GET
        Magicreform, // a "magicreform('" call: a self-addressed form post
        AbilSvitok,  // an "abil_svitok('" call: a form post aimed at the player's own nick
        W28Form,     // a "w28_form(" popup, found by `code` as decimal text
    };

    Kind kind = Kind::SelfGet;
    std::uint8_t code = 0; // W28Form only

    friend bool operator==(const ConsumableWire&, const ConsumableWire&) = default;
};

enum class ConsumableCategory : std::uint8_t
{
    Food,
    Alcohol,
    Elixir,
    Scroll,
    Potion,
};

// "Еда", "Алкоголь", "Эликсиры", "Свитки", "Зелья".
[[nodiscard]] std::string_view category_label(ConsumableCategory category);

struct ConsumableDef
{
    std::string_view id;   // stable ASCII identifier, unique
    std::string_view name; // as the inventory page prints it, with its case and "ё"
    ConsumableWire wire;
    ConsumableCategory category;
    page::InventoryCategory view; // the inventory view that lists the item
};

inline constexpr std::size_t CONSUMABLE_COUNT = 119;

// In listing order.
extern const std::array<ConsumableDef, CONSUMABLE_COUNT> CONSUMABLES;

// The row whose id equals `id` byte for byte.
[[nodiscard]] const ConsumableDef* find_consumable(std::string_view id);

} // namespace ruzad_ived::plugins::consumables
