#pragma once

// Item rows that carry a "main.php" link with "get_id=50" and the item's
// "uid" (treasury-like pages). All pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::inventory::page::item_link
{

struct ItemLinkRow
{
    // The link's "uid" value as written; it may be empty.
    std::string uid;
    // In `normalize_name` form, stack count dropped.
    std::string name;
    std::string link;
    std::optional<inventory::Durability> durability;
    // N of a title ending in "(xN)", else 1.
    std::uint32_t count = 1;

    friend bool operator==(const ItemLinkRow&, const ItemLinkRow&) = default;
};

// The row of the first position in `positions` that reads; the positions
// tried are taken off the front. Absent when they run out.
[[nodiscard]] std::optional<ItemLinkRow> read_item_link_row(
    std::string_view text,
    std::span<const std::size_t>& positions);

// Every row of a page's "get_id=50" links, in page order.
[[nodiscard]] std::vector<ItemLinkRow> parse_linked_items(std::string_view bytes);

} // namespace ruzad_ived::plugins::inventory::page::item_link
