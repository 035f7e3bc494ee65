#pragma once

// The small readers of an inventory page's item blocks. A block starts at a
// "nickname" marker; its title is the first bold tag after it (a stack ends
// in "(x5)"), a worn-out item shows "Долговечность:" with a bold "cur/max",
// and the carried weight follows "Масса Вашего инвентаря:". All pure; every
// position is a byte offset into UTF-8 text, on a character boundary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruzad_ived::plugins::inventory::page::inventory
{

inline constexpr std::string_view INVENTORY_MARKER = "gameplay/invent/";
inline constexpr std::string_view WEIGHT_MARKER = "Масса Вашего инвентаря:";
// The item list's heading on pages without the weight line.
inline constexpr std::string_view ITEMS_MARKER = "в инвентаре:";
inline constexpr std::string_view NICKNAME = "nickname";
// An item entry's own name cell; a bare "nickname" may stand anywhere on the page.
inline constexpr std::string_view CLASS_NICKNAME = "class=nickname";
inline constexpr std::string_view GIFT_MARKER = "/gift/gift";

// (current, maximum).
using Durability = std::pair<std::uint32_t, std::uint32_t>;

struct InventoryWeight
{
    double current = 0;
    double max = 0;

    friend bool operator==(const InventoryWeight&, const InventoryWeight&) = default;
};

// The belt and pocket part of the paper doll.
struct SlotOccupancy
{
    // Absent: an empty slot.
    std::array<std::optional<std::string>, 3> belt;
    std::optional<std::string> pocket;
    // Without a belt the belt slots do not exist.
    bool belt_worn = false;

    friend bool operator==(const SlotOccupancy&, const SlotOccupancy&) = default;
};

enum class BaitKind : std::uint8_t
{
    Bait,   // "Приманка Для Ботов"
    Planar, // "Планарный Призыв"
};

// The text after the first weight line, else after the first list
// heading; absent when the page has neither.
[[nodiscard]] std::optional<std::string_view> item_area(std::string_view page);

[[nodiscard]] std::string_view bait_item_name(BaitKind kind) noexcept;

// The total charges of a named item (current durability times stack size,
// saturating); absent when the page is no inventory page.
[[nodiscard]] std::optional<std::uint32_t> find_inventory_item(std::string_view page, std::string_view name);

// False for an expected count of 0.
[[nodiscard]] bool bait_charges_equal(BaitKind kind, std::uint32_t expected, std::string_view page);

// The trimmed text between the first "<b" tag's '>' and the next '<'; it may
// be empty. "<b" also matches "<br" and "<body".
[[nodiscard]] std::optional<std::string_view> parse_bold_fraction(std::string_view text);

// The name without a trailing "(xN)" and N, or the trimmed title and 1.
[[nodiscard]] std::pair<std::string_view, std::uint32_t> name_count_suffix(std::string_view title);

[[nodiscard]] std::optional<Durability> parse_durability(std::string_view block);

// Positions of the marker, left to right, not overlapping.
[[nodiscard]] std::vector<std::size_t> split_at_marker(std::string_view text, std::string_view marker);

// From the first "nickname" at or after `start` up to the next one (or the
// end); the whole rest when there is none.
[[nodiscard]] std::string_view nickname_span(std::string_view text, std::size_t start);

// The expiry after "Срок годности:" as the number YYYYMMDDhhmmss, so that a
// smaller key expires earlier.
[[nodiscard]] std::optional<std::uint64_t> parse_expiry(std::string_view text);

// Whether the title of the block at `start` (stack count dropped, name
// normalised) equals an already normalised wanted name.
[[nodiscard]] bool consumable_name_matches(std::string_view wanted, std::string_view page, std::size_t start);

[[nodiscard]] std::optional<InventoryWeight> read_inventory_weight(std::string_view bytes);
[[nodiscard]] std::optional<InventoryWeight> parse_inventory_weight(std::string_view squashed);

// A decimal floating-point number: optional sign, digits with an optional
// fraction and exponent (no "inf" or "nan").
[[nodiscard]] std::optional<double> parse_decimal_float(std::string_view text) noexcept;

// The '@'-separated slot string of the paper doll; absent with fewer than
// 10 pieces.
[[nodiscard]] std::optional<SlotOccupancy> parse_slot_occupancy(std::string_view slots);

// "picture:name:..." gives the name; a key "sl_..." is an empty slot.
[[nodiscard]] std::optional<std::string> slot_item_name(std::string_view piece);

[[nodiscard]] std::optional<BaitKind> bait_item_kind(std::string_view name);

} // namespace ruzad_ived::plugins::inventory::page::inventory
