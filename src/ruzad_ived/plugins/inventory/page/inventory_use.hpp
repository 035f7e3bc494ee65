#pragma once

// Using an item from the inventory page: which button or script call of the
// page uses it, which copy of several goes first, the form body of a use and
// the game's reply message. All pure.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory_use
{

// The order in which copies of one item are used, smallest first: the copy
// that expires first, then a worn one before a full one before one without
// durability, then a gift, then the fewest charges left.
struct CandidateRank
{
    // YYYYMMDDhhmmss; the largest value without an expiry.
    std::uint64_t expiry = UINT64_MAX;
    // 0 worn (current < maximum), 1 full, 2 no durability.
    std::uint8_t durability_class = 2;
    // 0 for a gift.
    std::uint8_t gift = 1;
    // The largest value without durability.
    std::uint64_t current = UINT64_MAX;

    friend auto operator<=>(const CandidateRank&, const CandidateRank&) = default;
};

[[nodiscard]] CandidateRank candidate_rank(
    std::optional<std::uint64_t> expiry,
    std::optional<inventory::Durability> durability,
    bool gift) noexcept;

// The rank of an item block: its expiry, durability and "/gift/gift".
[[nodiscard]] CandidateRank block_rank(std::string_view block);

// Current 1 of a maximum of 2 or more: the copy a kept last charge holds.
[[nodiscard]] bool on_last_charge(const std::optional<inventory::Durability>& durability) noexcept;

struct ItemUse
{
    // The button's location='…' target with "&amp;" unescaped; its query
    // holds "act".
    std::string link;
    // The title the page gives the item (stack count dropped), or the name
    // asked for when the button's block has none.
    std::string name;

    friend bool operator==(const ItemUse&, const ItemUse&) = default;
};

struct BaitUse
{
    struct Ready
    {
        std::string link;
        std::uint32_t charges = 0;
        friend bool operator==(const Ready&, const Ready&) = default;
    };

    // Carried, but no use button names it.
    struct NoUseLink
    {
        friend bool operator==(const NoUseLink&, const NoUseLink&) = default;
    };

    struct NotCarried
    {
        friend bool operator==(const NotCarried&, const NotCarried&) = default;
    };

    std::variant<Ready, NoUseLink, NotCarried> state;

    friend bool operator==(const BaitUse&, const BaitUse&) = default;
};

// The fields of a form use; texts go in unchanged (callers encode them).
struct ItemUseForm
{
    std::string_view vcode;
    std::string_view wuid;
    std::string_view wsolid;
    std::uint32_t post_id = 0;
    std::uint32_t wsubid = 0;
    std::span<const std::pair<std::string, std::string>> extra;
    std::string_view agree;
};

// The best "confirm('…')" button whose "location='…'" link uses the item.
// With `skip_last_charge` a copy on its last charge is never chosen.
[[nodiscard]] std::optional<ItemUse> parse_item_use(
    std::string_view page,
    std::string_view item_name,
    bool skip_last_charge);

// Absent when the page is no inventory page.
[[nodiscard]] std::optional<BaitUse> find_bait_use(std::string_view page, inventory::BaitKind kind);

// Each "&amp;" becomes '&' once.
[[nodiscard]] std::string unescape_amp(std::string_view text);

// "post_id=…&vcode=…&wuid=…&wsubid=…&wsolid=…[&key=value…]&agree=…".
[[nodiscard]] std::string build_item_use_body(const ItemUseForm& form);

// The plain text of the reply's "id=transfer" message block.
[[nodiscard]] std::optional<std::string> parse_transfer_form(std::string_view page);

// The use shapes of the catalog, with the values each request needs.
struct ItemUseWire
{
    struct SelfGet
    {
        std::string url;
        friend bool operator==(const SelfGet&, const SelfGet&) = default;
    };

    struct Magicreform
    {
        std::string uid;
        std::string vcode;
        friend bool operator==(const Magicreform&, const Magicreform&) = default;
    };

    struct AbilSvitok
    {
        std::string uid;
        std::string mid;
        std::string curs;
        std::string vcode;
        friend bool operator==(const AbilSvitok&, const AbilSvitok&) = default;
    };

    struct W28Form
    {
        std::string vcode;
        std::string wuid;
        std::string wsolid;
        std::uint8_t wsubid = 0;
        friend bool operator==(const W28Form&, const W28Form&) = default;
    };

    std::variant<SelfGet, Magicreform, AbilSvitok, W28Form> shape;

    friend bool operator==(const ItemUseWire&, const ItemUseWire&) = default;
};

struct ResolvedItemUse
{
    std::string name;
    ItemUseWire wire;

    friend bool operator==(const ResolvedItemUse&, const ResolvedItemUse&) = default;
};

struct W28Use
{
    std::string vcode;
    std::string wuid;
    std::string wsolid;

    friend bool operator==(const W28Use&, const W28Use&) = default;
};

enum class ItemPresence : std::uint8_t
{
    Absent,
    KeptLastCharges,
    Present,
};

// With `keep_last_charge` a copy on its last charge is passed over in every
// shape.
[[nodiscard]] std::optional<ResolvedItemUse> resolve_item_use(
    const consumables::ConsumableDef& item,
    std::string_view page,
    bool keep_last_charge);

// The trimmed arguments of the best `needle` call with `count` arguments
// whose argument `name_index` names the item.
[[nodiscard]] std::optional<std::vector<std::string>> find_call_use(
    std::string_view page,
    std::string_view needle,
    std::size_t count,
    std::size_t name_index,
    std::string_view wanted,
    bool keep_last_charge);

// (uid, vcode).
[[nodiscard]] std::optional<std::pair<std::string, std::string>> find_magicreform_use(
    std::string_view page,
    std::string_view wanted,
    bool keep_last_charge);

// The best "w28_form(" call whose third argument is `subid` exactly.
[[nodiscard]] std::optional<W28Use> find_w28_use(std::string_view page, std::string_view subid, bool keep_last_charge);

// The result and the position of the first matching "class=nickname"
// (meaningless for `Absent`).
[[nodiscard]] std::pair<ItemPresence, std::size_t> check_item_presence(
    const consumables::ConsumableDef& item,
    std::string_view page,
    bool keep_last_charge);

// The best unbroken, not excluded copy of the wanted name, else of its base
// name (an upgrade suffix " (+N)" dropped).
[[nodiscard]] const inventory_page::InventoryItem* pick_item_by_name(
    std::span<const inventory_page::InventoryItem> items,
    std::string_view wanted,
    std::span<const std::string> excluded);

// The first wanted name that finds an item.
[[nodiscard]] const inventory_page::InventoryItem* pick_item_by_names(
    std::span<const inventory_page::InventoryItem> items,
    std::span<const std::string> wanted);

// The normalised item name without its upgrade suffix equals `base`.
[[nodiscard]] bool base_name_matches(std::string_view base, std::string_view item_name);

// The link's trimmed "uid"; absent when missing or empty.
[[nodiscard]] std::optional<std::string> item_uid_param(std::string_view link);

} // namespace ruzad_ived::plugins::inventory::page::inventory_use
