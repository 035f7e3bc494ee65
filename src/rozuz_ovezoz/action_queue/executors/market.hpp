#pragma once

// The market read without changing anything, and its ajax replies: parts separated by "|", the listing code after
// the first "@" of the second part, and a status at the end.
//
// Thread: the reader any, pure but for its warning line; the query the
// dispatcher's task.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"

namespace rozuz_ovezoz::action_queue::executors::market
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::market";

using market_kinds::MarketReply;

// A raw windows-1251 reply; failures read "<label>: <reason>".
[[nodiscard]] std::expected<MarketReply, std::string> parse_market_reply(std::string_view body, std::string_view label);

// The market action's GET of one market address: the reply body, or the
// request's failure text.
[[nodiscard]] std::expected<std::string, std::string> fetch_market_reply(
    const util::GamePorts& game,
    const std::string& url,
    std::string_view tag);

// Opens the market page for its listing code, or lists the offers of a
// category or of one item.
[[nodiscard]] market_kinds::MarketQueryReply market_query(
    const util::GamePorts& game,
    const market_kinds::MarketQueryKind& kind);

} // namespace rozuz_ovezoz::action_queue::executors::market
