#pragma once

// Amounts as the game writes them in its texts, read into thousandths (1 NV
// or one unit is 1000). Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/chat/message.hpp"

namespace ruzad_ived::plugins::trade::parser
{

// Trimmed; ',' reads as '.'; the leading run of digits and '.' is the
// amount, with at most three decimals. Overflow gives none.
[[nodiscard]] std::optional<std::uint64_t> parse_milli_amount(std::string_view text);

// The amount written right before the first "NV": digits, '.' and white
// space walked backwards (a ',' stops the walk), the blanks dropped.
[[nodiscard]] std::optional<std::uint64_t> parse_nv_amount(std::string_view text);

// The trimmed text between the first `open` and the next closing character
// (» for «, else `open` itself), and the text after the closing one.
[[nodiscard]] std::optional<std::pair<std::string, std::string_view>> take_delimited(
    std::string_view text,
    std::string_view open);

enum class TradeKind : std::uint8_t
{
    Sell,
    Buy,
};

enum class TradeSource : std::uint8_t
{
    Exchange,
    Market,
    Auction,
    Numismatics,
};

[[nodiscard]] std::string_view trade_kind_name(TradeKind kind) noexcept;
[[nodiscard]] std::string_view trade_source_name(TradeSource source) noexcept;
// "Exchange", "Market", ... for log lines.
[[nodiscard]] std::string_view trade_source_log_name(TradeSource source) noexcept;

struct TradeEntry
{
    std::string name;
    std::uint64_t ts_ms = 0;
    std::uint64_t milli_nv = 0;
    // 0 when the line does not tell (market and auction lines).
    std::uint64_t milli_amount = 0;
    TradeKind kind = TradeKind::Sell;
    TradeSource source = TradeSource::Exchange;

    bool operator==(const TradeEntry&) const = default;
};

// The journal line: "ts_ms", "source", "kind", "name", "milli_nv", "milli_amount".
[[nodiscard]] nlohmann::ordered_json trade_entry_to_json(const TradeEntry& entry);

// The trade source a system kind stands for, if any.
[[nodiscard]] std::optional<TradeSource> trade_source_of(chat::message::SystemKind kind) noexcept;

// One message read as a trade line: none for lines of other kinds and for
// trade lines that do not read. Dated against `server_now` (Unix ms) when
// the line carries its game time.
[[nodiscard]] std::optional<TradeEntry> read_trade_line(
    const chat::message::ChatMessage& message,
    std::optional<std::uint64_t> server_now);

struct TradeLines
{
    std::vector<TradeEntry> entries;
    // Trade lines that yielded nothing, for the debug log.
    std::vector<std::pair<TradeSource, std::string>> unread;
};

[[nodiscard]] TradeLines parse_trade_lines(
    std::span<const chat::message::ChatMessage> messages,
    std::optional<std::uint64_t> server_now);

} // namespace ruzad_ived::plugins::trade::parser
