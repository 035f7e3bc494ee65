#pragma once

// The shop's ajax replies as the sale action reads them: the parser's record,
// or one Russian text for the player while the parser's reason goes to the log.
//
// Thread: any; pure but for its warning line.

#include <expected>
#include <string>
#include <string_view>

#include "ruzad_ived/page/shop.hpp"

namespace rozuz_ovezoz::action_queue::executors::shop_sell
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::shop_sell";
inline constexpr std::string_view UNREADABLE_REPLY_TEXT = "не удалось прочитать ответ лавки";

// A raw windows-1251 reply; `label` names the request in the log.
[[nodiscard]] std::expected<ruzad_ived::page::shop::ShopReply, std::string> read_shop_reply(
    std::string_view body,
    std::string_view label);

} // namespace rozuz_ovezoz::action_queue::executors::shop_sell
