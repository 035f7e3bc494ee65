#pragma once

// Shop pages and the caret-separated replies of the shops' ajax endpoint.
// All pure.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::shop
{

struct ShopReply
{
    // The first three "@" fields of the first segment; missing ones empty.
    std::array<std::string, 3> head;
    // The second segment split at every "@", empty pieces kept.
    std::vector<std::string> basic_act;
    // Everything after the fourth caret, carets included.
    std::string items;
    // Present when the shop refused ("ERROR@"), possibly empty.
    std::optional<std::string> error;

    friend bool operator==(const ShopReply&, const ShopReply&) = default;
};

struct ShopPage
{
    // The string elements of "basic_act"; never empty.
    std::vector<std::string> basic_act;
    // Element 9 of "build", untrimmed.
    std::optional<std::string> building_code;
    std::uint32_t pg_id = 0;

    friend bool operator==(const ShopPage&, const ShopPage&) = default;
};

// One item of a shop page's goods.
struct ShopItem
{
    // The name searched for.
    std::string name;
    // The second argument of the item's "shop_item_buy(" call, unquoted.
    std::string buy_text;
    // The glory ("Славы") asked on top of the price.
    std::optional<std::uint32_t> glory;
    // In NV.
    double price = 0;
    // The first argument of the buy call.
    std::uint32_t buy_id = 0;
    // "количество: X/Y"
    std::uint32_t quantity = 0;
    std::uint32_t quantity_max = 0;

    friend bool operator==(const ShopItem&, const ShopItem&) = default;
};

// A refusal ("ERROR@") is a successful read with `error` set.
[[nodiscard]] std::expected<ShopReply, text::PageParseError> parse_shop_reply(std::string_view bytes);

[[nodiscard]] std::expected<ShopPage, text::PageParseError> parse_shop_page(std::string_view bytes);

// Element 9 of the "build" array global when it is a string.
[[nodiscard]] std::optional<std::string> read_build_code(std::string_view page);

// The money after "У Вас с собой" up to "NV" in a reply's items; finite
// values only.
[[nodiscard]] std::optional<double> carried_money(std::string_view items);

// The item whose bold name is exactly `name`, read from its block (up to
// the next "<font class=nickname>"); absent when a part of it does not read.
[[nodiscard]] std::optional<ShopItem> find_shop_item(std::string_view page, std::string_view name);

} // namespace ruzad_ived::page::shop
