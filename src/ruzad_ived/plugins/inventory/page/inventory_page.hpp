#pragma once

// The inventory page ("gameplay/invent/") as one record: weight, wearable
// items with their equip links, the paper doll, vitals and buttons; and the
// equipment sets it offers. All pure.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory_page
{

struct InventoryItem
{
    // YYYYMMDDhhmmss.
    std::optional<std::uint64_t> expiry;
    // Without a trailing "(xN)".
    std::string name;
    // "main.php?...get_id=57...&s=1...": the put-on link.
    std::string equip_link;
    // Both present or both absent.
    std::optional<std::uint32_t> durability;
    std::optional<std::uint32_t> durability_max;
    bool gift = false;

    friend bool operator==(const InventoryItem&, const InventoryItem&) = default;
};

// One worn paper doll position.
struct SlotEntry
{
    std::string name;
    std::string uid;
    std::string vcode;
    std::optional<std::uint32_t> number;

    friend bool operator==(const SlotEntry&, const SlotEntry&) = default;
};

struct InventoryPage
{
    std::optional<inventory::InventoryWeight> weight;
    std::vector<InventoryItem> items;
    std::vector<ruzad_ived::page::button::PageButton> buttons;
    std::optional<std::string> worn_weapon;
    std::optional<SlotEntry> primary;
    std::optional<SlotEntry> second;
    std::optional<inventory::SlotOccupancy> occupancy;
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;
    // The page carried the paper doll's slot lists at all.
    bool has_slot_list = false;

    friend bool operator==(const InventoryPage&, const InventoryPage&) = default;
};

// The '@'-separated lists of the "slots_inv(" call: A names, B uids,
// C vcodes, D numbers.
struct SlotLists
{
    std::string_view names;
    std::string_view uids;
    std::string_view vcodes;
    std::optional<std::string_view> numbers;
};

// An equipment set of the page's "compl_view(" calls, texts as written.
struct Complect
{
    std::string name;
    std::string uid;
    std::string vcode;

    friend bool operator==(const Complect&, const Complect&) = default;
};

// `MissingMarker` "gameplay/invent/" is the only error.
[[nodiscard]] std::expected<InventoryPage, ruzad_ived::page::text::PageParseError> parse_inventory_page(
    std::string_view bytes);

[[nodiscard]] std::optional<SlotEntry> read_slot_entry(const SlotLists& lists, std::size_t position);

// The text after the first "slots_inv(" up to the first ';' after it.
[[nodiscard]] std::optional<std::string_view> find_slots_inv_args(std::string_view page);

// The inside of the n-th double-quoted string (from 0); the rest of the
// text when it ends inside that string.
[[nodiscard]] std::optional<std::string_view> nth_quoted(std::string_view text, std::size_t n);

// Absent when the page is no inventory page.
[[nodiscard]] std::optional<std::vector<Complect>> parse_complects(std::string_view bytes);

// The "uid" value of the item's link, trimmed; absent when missing or blank.
[[nodiscard]] std::optional<std::string> item_uid(const InventoryItem& item);

// The first listed item of that name (`names_match`) that has durability
// left and whose uid is not in `excluded`; null when none.
[[nodiscard]] const InventoryItem* find_item_uid(
    const InventoryPage& page,
    std::string_view name,
    std::span<const std::string> excluded);

} // namespace ruzad_ived::plugins::inventory::page::inventory_page
