/*
 * Turns one shop request into one ShopSellReply: shop_sell picks the helper by the variant's
 * alternative, the helper sends the request through the game ports, and the answer is parsed
 * before it goes back. Opening reads the whole shop page through read_shop_shell, while listing
 * and selling share answer_of and read_shop_reply. No state is kept between calls, so page id,
 * category and vcode come in with each request. A failed request puts its reason into the player's
 * text; a failed parse gives a fixed text and leaves the reason in the log.
 */
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/shop_requests.hpp"

namespace rozuz_ovezoz::action_queue::executors::shop_sell
{

namespace
{

namespace requests = ruzad_ived::page::shop_requests;

constexpr std::string_view OPEN_TAG = "shop-sell-open";
constexpr std::string_view LIST_TAG = "shop-sell-list";
constexpr std::string_view SELL_TAG = "shop-sell";

// The body has to hold a value, as it is dereferenced unchecked; both callers return their own
// failure text first.
shop_sell_kinds::ShopSellReply answer_of(std::expected<std::string, std::string> body, std::string_view label)
{
    auto reply = read_shop_reply(*body, label);
    if (!reply)
    {
        return shop_sell_kinds::ShopSellFailed{std::move(reply.error())};
    }
    return shop_sell_kinds::ShopAnswer{std::move(*reply)};
}

shop_sell_kinds::ShopSellReply open_shop(const util::GamePorts& game)
{
    auto page = util::get_body(game, upstream::hosts::upstream_main_base(*game.hosts) + "/main.php", OPEN_TAG);
    if (!page)
    {
        return shop_sell_kinds::ShopSellFailed{fmt::format("лавка не открылась: {}", page.error())};
    }
    auto shell = read_shop_shell(*page);
    if (!shell)
    {
        common::log::warn(LOG_TARGET, "shop-sell: shop shell didn't parse: {}", shell.error());
        return shop_sell_kinds::ShopSellFailed{std::string(NOT_A_SHOP_TEXT)};
    }
    return std::move(*shell);
}

shop_sell_kinds::ShopSellReply list_items(const util::GamePorts& game, const shop_sell_kinds::ShopSellList& list)
{
    const std::string path =
        requests::inv_show_items_url(list.pg_id, list.cat_id, list.vcode, util::cache_buster_value());
    auto body = util::get_body(game, upstream::hosts::upstream_url(*game.hosts, path), LIST_TAG);
    if (!body)
    {
        return shop_sell_kinds::ShopSellFailed{fmt::format("список товаров не открылся: {}", body.error())};
    }
    return answer_of(std::move(body), "listing");
}

shop_sell_kinds::ShopSellReply sell_items(const util::GamePorts& game, const shop_sell_kinds::ShopSellItems& sale)
{
    // Price per unit and count go in separately and no total is worked out here: 3 pieces at 2.5
    // are passed as 2.5 and 3, not as 7.5.
    const std::string form = requests::shop_sell_multiple_body(
        {.uid = std::to_string(sale.row.uid), .unit_price = sale.row.price},
        sale.count,
        sale.cat_id,
        sale.row.vcode,
        sale.pg_id,
        util::cache_buster_value());
    auto body = util::post_form_tagged(game, requests::SHOP, form, SELL_TAG);
    if (!body)
    {
        return shop_sell_kinds::ShopSellFailed{fmt::format("продажа не прошла: {}", body.error())};
    }
    // An unreadable answer comes after the post went through, so its text speaks of the reply and
    // does not say that the sale failed.
    return answer_of(std::move(body), "sell");
}

} // namespace

std::expected<ruzad_ived::page::shop::ShopReply, std::string> read_shop_reply(
    std::string_view body,
    std::string_view label)
{
    auto reply = ruzad_ived::page::shop::parse_shop_reply(body);
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "shop-sell: {} reply didn't parse: {}", label, reply.error().text());
        return std::unexpected(std::string(UNREADABLE_REPLY_TEXT));
    }
    return std::move(*reply);
}

std::expected<shop_sell_kinds::ShopShell, std::string> read_shop_shell(std::string_view body)
{
    // Both parts are required and the page id is read first, so its error wins when both are
    // missing. Nothing is logged here; open_shop does that.
    auto page = ruzad_ived::page::shop::parse_shop_page(body);
    if (!page)
    {
        return std::unexpected(page.error().text());
    }
    auto code = ruzad_ived::page::button::read_listing_code(body);
    if (!code)
    {
        return std::unexpected(code.error().text());
    }
    return shop_sell_kinds::ShopShell{.pg_id = page->pg_id, .code = std::move(*code)};
}

shop_sell_kinds::ShopSellReply shop_sell(const util::GamePorts& game, const shop_sell_kinds::ShopSellKind& kind)
{
    if (const auto* list = std::get_if<shop_sell_kinds::ShopSellList>(&kind))
    {
        return list_items(game, *list);
    }
    if (const auto* sale = std::get_if<shop_sell_kinds::ShopSellItems>(&kind))
    {
        return sell_items(game, *sale);
    }
    // Opening is what remains after the two tests, so a new alternative in ShopSellKind would end
    // up here without a compile error.
    return open_shop(game);
}

} // namespace rozuz_ovezoz::action_queue::executors::shop_sell
