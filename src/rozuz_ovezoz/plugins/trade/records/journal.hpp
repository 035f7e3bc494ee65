#pragma once

// The trade journal ("trade/<key>.jsonl", never trimmed): the sales and
// purchases the chat reported, with their running totals ("trade:totals").
// Loading the totals for a character also removes the older exchange-only
// journal ("exchange-trades/<key>.jsonl") the client no longer reads.
//
// Thread: any; see `totals_journal` for the locks ("trades" first).

#include <optional>
#include <span>
#include <string_view>

#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/plugins/trade/totals.hpp"

namespace rozuz_ovezoz::plugins::trade::journal
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::trade";
inline constexpr std::string_view FOLDER = "trade";
inline constexpr std::string_view ORPHAN_FOLDER = "exchange-trades";
inline constexpr std::string_view LABEL = "trades";
inline constexpr std::string_view EVENT = "trade:totals";

using ruzad_ived::plugins::trade::parser::TradeEntry;
using ruzad_ived::plugins::trade::parser::TradeSource;
using ruzad_ived::plugins::trade::totals::TradeTotals;

// One per engine.
struct TradeJournalStore : rozuz_ovezoz::records::totals_journal::TotalsJournal<TradeEntry, TradeTotals>
{
    TradeJournalStore();
    TradeJournalStore(const TradeJournalStore&) = delete;
    TradeJournalStore& operator=(const TradeJournalStore&) = delete;
};

void remove_orphan_exchange_journal(const rozuz_ovezoz::records::journal::RecordPorts& ports);

[[nodiscard]] std::optional<TradeTotals> append_trades(
    TradeJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const TradeEntry> entries);

void emit_trade_totals(
    const TradeJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const TradeTotals& totals);

// Removes one source's entries (none: the whole journal) and publishes the
// totals left.
[[nodiscard]] std::expected<void, std::string> clear_trade_source(
    TradeJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::optional<TradeSource> source);

} // namespace rozuz_ovezoz::plugins::trade::journal
