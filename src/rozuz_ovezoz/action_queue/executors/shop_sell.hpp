#pragma once

// Selling in a shop: its page's shell (page id and listing code), the list of
// what it buys from the inventory, and the sale itself; and the shop's ajax
// replies as the sale reads them: the parser's record, or one Russian text
// for the player while the parser's reason goes to the log.
//
// Thread: the dispatcher's task; the readers any, pure but for their
// warning lines.

#include <expected>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "ruzad_ived/page/shop.hpp"

namespace rozuz_ovezoz::action_queue::executors::shop_sell
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::shop_sell";
inline constexpr std::string_view UNREADABLE_REPLY_TEXT = "не удалось прочитать ответ лавки";
inline constexpr std::string_view NOT_A_SHOP_TEXT = "это не страница лавки";

// A raw windows-1251 reply; `label` names the request in the log.
[[nodiscard]] std::expected<ruzad_ived::page::shop::ShopReply, std::string> read_shop_reply(
    std::string_view body,
    std::string_view label);

// The raw shop page's "pg_id" and the listing code, element 1 of its
// "basic_act"; the reader's reason on failure.
[[nodiscard]] std::expected<shop_sell_kinds::ShopShell, std::string> read_shop_shell(std::string_view body);

[[nodiscard]] shop_sell_kinds::ShopSellReply shop_sell(
    const util::GamePorts& game,
    const shop_sell_kinds::ShopSellKind& kind);

} // namespace rozuz_ovezoz::action_queue::executors::shop_sell
