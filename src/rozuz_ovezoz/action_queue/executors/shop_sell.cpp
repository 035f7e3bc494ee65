#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::action_queue::executors::shop_sell
{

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

} // namespace rozuz_ovezoz::action_queue::executors::shop_sell
