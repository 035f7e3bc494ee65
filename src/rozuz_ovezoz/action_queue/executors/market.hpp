#pragma once

// The market's ajax replies: parts separated by "|", the listing code after
// the first "@" of the second part, and a status at the end.
//
// Thread: any; pure but for its warning line.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::market
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::market";

struct MarketReply
{
    // Empty only when `error` is present.
    std::string code;
    // The fourth part when it is no status.
    std::string detail;
    std::optional<std::string> error;

    friend bool operator==(const MarketReply&, const MarketReply&) = default;
};

// A raw windows-1251 reply; failures read "<label>: <reason>".
[[nodiscard]] std::expected<MarketReply, std::string> parse_market_reply(std::string_view body, std::string_view label);

// The market action's GET of one market address: the reply body, or the
// request's failure text.
[[nodiscard]] std::expected<std::string, std::string> fetch_market_reply(
    engine::context::EngineContext& context,
    const std::string& url,
    std::string_view tag);

} // namespace rozuz_ovezoz::action_queue::executors::market
