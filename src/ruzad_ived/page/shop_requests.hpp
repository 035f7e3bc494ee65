#pragma once

// The shop and market ajax requests, a greedy pick of purchases within a
// budget, and small finders around shop and inventory pages. Part of the
// page module; all pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::page::shop_requests
{

inline constexpr std::string_view SHOP = "gameplay/ajax/shop_ajax.php";
inline constexpr std::string_view MARKET = "gameplay/ajax/market_ajax.php";

struct SellItem
{
    std::string uid;
    double unit_price = 0;
};

// The texts (vcode, r, uid) go in the game's form encoding, so a value from
// a page or the front end cannot add pairs of its own.
[[nodiscard]] std::string shop_show_items_url(
    std::uint32_t page_id,
    std::uint32_t category_id,
    std::string_view vcode,
    std::string_view r);

[[nodiscard]] std::string inv_show_items_url(
    std::uint32_t page_id,
    std::uint32_t category_id,
    std::string_view vcode,
    std::string_view r);

// A form body; the total price is count × unit price with two decimals.
[[nodiscard]] std::string shop_sell_multiple_body(
    const SellItem& item,
    std::uint32_t count,
    std::uint32_t category_id,
    std::string_view vcode,
    std::uint32_t page_id,
    std::string_view r);

// A form body buying one unit of the row `weapon_uid` with the row's own code.
[[nodiscard]] std::string shop_buy_body(
    std::uint32_t category_id,
    std::uint32_t weapon_uid,
    std::string_view vcode,
    std::uint32_t page_id);

[[nodiscard]] std::string market_weapons_uid_url(
    std::uint32_t category_id,
    std::string_view weapon_uid,
    std::string_view vcode,
    std::string_view r);

[[nodiscard]] std::string market_weapons_url(std::uint32_t category_id, std::string_view vcode, std::string_view r);

// The indices of the costs picked in list order while the budget lasts;
// a cost above what is left is passed over.
[[nodiscard]] std::vector<std::size_t> pick_within_budget(std::span<const std::uint32_t> costs, std::uint64_t budget);

// The text after the first "slots_inv(" up to the next ';'.
[[nodiscard]] std::optional<std::string> find_slots_inv_args(std::string_view page);

// The inside of the n-th double-quoted string (from 0); the rest of the
// text when it ends inside it.
[[nodiscard]] std::optional<std::string> nth_quoted(std::string_view text, std::size_t n);

// The first "main.php" link at one of the positions (in their order) that
// has "get_id=50" and whose "wn" value, decoded and normalised, is the
// already normalised wanted name.
[[nodiscard]] std::optional<std::string> find_named_link(
    std::span<const std::size_t> positions,
    std::string_view page,
    std::string_view wanted);

} // namespace ruzad_ived::page::shop_requests
