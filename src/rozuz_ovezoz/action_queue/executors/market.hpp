#pragma once

// The market's ajax replies: parts separated by "|", the listing code after
// the first "@" of the second part, and a status at the end.
//
// Thread: any; pure but for its warning line.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace rozuz_ovezoz::action_queue::executors::market
