/*
 * Supplies the trade-specific callbacks of the generic totals journal and wraps its append, emit
 * and clear operations. A stored line becomes an entry through parse, fold adds that entry to the
 * totals, view renders the totals as text, and encode turns an entry back into a line.
 */
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"

#include <system_error>

#include "common/json_order.hpp"

namespace rozuz_ovezoz::plugins::trade::journal
{

namespace rj = rozuz_ovezoz::records::journal;
namespace tt = ruzad_ived::plugins::trade::totals;
namespace tp = ruzad_ived::plugins::trade::parser;

TradeJournalStore::TradeJournalStore()
{
    this->journal.folder = FOLDER;
    this->journal.label = LABEL;
    this->journal.kind = rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords;
    event = EVENT;
    // A line the trade parser rejects yields no entry, and the parser's error is dropped here.
    parse = [](std::string_view line) -> std::optional<TradeEntry> {
        auto entry = tt::parse_trade_entry(line);
        if (!entry)
        {
            return std::nullopt;
        }
        return std::move(*entry);
    };
    fold = [](TradeTotals& totals, const TradeEntry& entry) {
        tt::apply_trade_entry(totals, entry);
    };
    encode = [](const TradeEntry& entry) {
        // Indent -1 keeps the JSON on one line, as a line-based journal needs. The replace handler
        // substitutes invalid UTF-8 where the default would throw.
        return tp::trade_entry_to_json(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    view = [](const TradeTotals& totals) {
        return common::json_order::sorted_text_replaced(tt::trade_totals_to_json(totals));
    };
    before_build = [](const rj::RecordPorts& ports) {
        remove_orphan_exchange_journal(ports);
    };
}

void remove_orphan_exchange_journal(const rj::RecordPorts& ports)
{
    const auto path = rj::record_path(ports, ORPHAN_FOLDER, rj::JOURNAL_EXTENSION);
    if (!path)
    {
        return;
    }
    std::error_code error;
    // This overload reports through the error code and does not throw. A file that does not exist
    // gives false with no error, so that case logs nothing.
    const bool removed = std::filesystem::remove(*path, error);
    if (error)
    {
        common::log::debug(
            LOG_TARGET,
            "trade: could not remove orphan exchange journal {}: {}",
            path->string(),
            error.message());
    }
    else if (removed)
    {
        common::log::info(LOG_TARGET, "trade: removed orphan exchange journal {}", path->string());
    }
}

std::optional<TradeTotals> append_trades(
    TradeJournalStore& store,
    const rj::RecordPorts& ports,
    std::span<const TradeEntry> entries)
{
    return rozuz_ovezoz::records::totals_journal::append_entries<TradeEntry, TradeTotals>(store, ports, entries);
}

void emit_trade_totals(const TradeJournalStore& store, const rj::RecordPorts& ports, const TradeTotals& totals)
{
    rozuz_ovezoz::records::totals_journal::emit_totals<TradeEntry, TradeTotals>(store, ports, totals);
}

std::expected<void, std::string> clear_trade_source(
    TradeJournalStore& store,
    const rj::RecordPorts& ports,
    std::optional<TradeSource> source)
{
    if (!source)
    {
        return rozuz_ovezoz::records::totals_journal::clear_journal<TradeEntry, TradeTotals>(store, ports);
    }
    // The predicate picks the entries to remove, not those to keep. The wanted source is copied
    // into it.
    return rozuz_ovezoz::records::totals_journal::clear_entries<TradeEntry, TradeTotals>(
        store,
        ports,
        [wanted = *source](const TradeEntry& entry) { return entry.source == wanted; });
}

} // namespace rozuz_ovezoz::plugins::trade::journal
