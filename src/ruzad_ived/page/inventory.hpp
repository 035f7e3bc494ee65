#pragma once

// Inventory items: which summoning item a configured name names.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruzad_ived::page::inventory
{

enum class BaitKind : std::uint8_t
{
    Bait,
    Planar,
};

// "Приманка Для Ботов" or "Планарный Призыв".
[[nodiscard]] std::string_view bait_item_name(BaitKind kind);

// The summoning item whose name equals `name` once both are normalised as game
// names (case, "ё", runs of white space, ends); none for any other name.
[[nodiscard]] std::optional<BaitKind> bait_item_kind(std::string_view name);

} // namespace ruzad_ived::page::inventory
