#pragma once

// The trade journal's lines read back, and the running totals the journal
// keeps of them ("trade:totals"). Pure.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/trade/parser.hpp"

namespace ruzad_ived::plugins::trade::totals
{

using parser::TradeEntry;
using parser::TradeKind;
using parser::TradeSource;

// JSON readers of the two enumerations ("sell", "buy"; "exchange",
// "market", "auction", "numismatics").
[[nodiscard]] common::record_reader::Result<TradeKind> parse_trade_event_kind(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<TradeSource> parse_trade_source(const nlohmann::json& value);

// One journal line: all six fields required, keys that are no field ignored,
// a key given twice or text after the object an error.
[[nodiscard]] common::record_reader::Result<TradeEntry> parse_trade_entry(std::string_view line);

struct NameTally
{
    std::uint64_t milli_nv = 0;
    std::uint64_t milli_amount = 0;
    std::uint32_t trades = 0;

    bool operator==(const NameTally&) const = default;
};

struct SourceTotals
{
    std::uint64_t sold_nv = 0;
    std::uint64_t bought_nv = 0;
    std::map<std::string, NameTally, std::less<>> sold;
    std::map<std::string, NameTally, std::less<>> bought;

    bool operator==(const SourceTotals&) const = default;
};

struct TradeTotals
{
    std::optional<std::uint64_t> started_ts_ms;
    std::uint64_t total_sold_nv = 0;
    // By source, in the sources' declaration order; none until it has entries.
    std::array<std::optional<SourceTotals>, 4> sources;

    bool operator==(const TradeTotals&) const = default;
};

// Sums saturate.
void apply_trade_entry(TradeTotals& totals, const TradeEntry& entry);

// The "trade:totals" payload, keys in their order.
[[nodiscard]] nlohmann::ordered_json trade_totals_to_json(const TradeTotals& totals);

} // namespace ruzad_ived::plugins::trade::totals
