/*
 * Reads a journal line back into a TradeEntry, folds entries one by one into running totals, and
 * writes those totals as JSON. parse_trade_entry reports failure through its Result, while
 * apply_trade_entry changes the caller's TradeTotals in place and has no failure result. The
 * numeric value of a TradeSource ties the two halves together: it picks the slot when an entry is
 * added and is turned back into the source's name on output. No state is kept here between calls.
 */
#include "ruzad_ived/plugins/trade/totals.hpp"

#include <limits>
#include <utility>

#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::trade::totals
{

namespace
{

namespace rr = common::record_reader;

constexpr std::string_view FIELDS[] = {"ts_ms", "source", "kind", "name", "milli_nv", "milli_amount"};

constexpr rr::EnumName<TradeKind> KIND_NAMES[] = {
    {"sell", TradeKind::Sell},
    {"buy", TradeKind::Buy},
};
constexpr rr::EnumName<TradeSource> SOURCE_NAMES[] = {
    {"exchange", TradeSource::Exchange},
    {"market", TradeSource::Market},
    {"auction", TradeSource::Auction},
    {"numismatics", TradeSource::Numismatics},
};

nlohmann::ordered_json names_to_json(const std::map<std::string, NameTally, std::less<>>& names)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [name, tally] : names)
    {
        out[name] = nlohmann::ordered_json{
            {"milli_nv", tally.milli_nv},
            {"milli_amount", tally.milli_amount},
            {"trades", tally.trades},
        };
    }
    return out;
}

} // namespace

rr::Result<TradeKind> parse_trade_event_kind(const nlohmann::json& value)
{
    return rr::read_enum<TradeKind>(value, KIND_NAMES);
}

rr::Result<TradeSource> parse_trade_source(const nlohmann::json& value)
{
    return rr::read_enum<TradeSource>(value, SOURCE_NAMES);
}

rr::Result<TradeEntry> parse_trade_entry(std::string_view line)
{
    auto value = rr::parse_strict(line);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    // An array gets past this check as well as an object; a bare number, string or null ends here
    // with a type error.
    if (!value->is_object() && !value->is_array())
    {
        return std::unexpected(rr::invalid_type(*value, "struct TradeEntry"));
    }
    auto record = rr::Record::open(*value, FIELDS);
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    TradeEntry entry;
    // required hands back a plain value, so a missing or badly typed field shows only in the
    // Result of finish; the entry must not be used before that.
    entry.ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>);
    entry.source = record->required("source", parse_trade_source);
    entry.kind = record->required("kind", parse_trade_event_kind);
    entry.name = record->required("name", rr::read_text);
    entry.milli_nv = record->required("milli_nv", rr::read_integer<std::uint64_t>);
    entry.milli_amount = record->required("milli_amount", rr::read_integer<std::uint64_t>);
    return record->finish(std::move(entry));
}

void apply_trade_entry(TradeTotals& totals, const TradeEntry& entry)
{
    // Entries may come in any order, since the earliest time wins: 500, then 300, then 400 leaves
    // 300.
    if (!totals.started_ts_ms || *totals.started_ts_ms > entry.ts_ms)
    {
        totals.started_ts_ms = entry.ts_ms;
    }
    const bool sell = entry.kind == TradeKind::Sell;
    if (sell)
    {
        page::util::add_saturating(totals.total_sold_nv, entry.milli_nv);
    }
    // The enumerator is the index, so the array needs a slot for each TradeSource; a fifth source
    // would need a longer array.
    auto& slot = totals.sources[static_cast<std::size_t>(entry.source)];
    if (!slot)
    {
        slot.emplace();
    }
    page::util::add_saturating(sell ? slot->sold_nv : slot->bought_nv, entry.milli_nv);
    // A name seen for the first time starts from a zero tally. Selling 2000 milli_amount for 1500
    // milli_nv adds 1500 to total_sold_nv, sold_nv and the name's milli_nv, and 2000 to its
    // milli_amount.
    auto& tally = (sell ? slot->sold : slot->bought)[entry.name];
    page::util::add_saturating(tally.milli_nv, entry.milli_nv);
    page::util::add_saturating(tally.milli_amount, entry.milli_amount);
    // The counter stays at its maximum, where a plain increment would wrap to 0.
    if (tally.trades < std::numeric_limits<std::uint32_t>::max())
    {
        ++tally.trades;
    }
}

nlohmann::ordered_json trade_totals_to_json(const TradeTotals& totals)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (totals.started_ts_ms)
    {
        out["started_ts_ms"] = *totals.started_ts_ms;
    }
    out["total_sold_nv"] = totals.total_sold_nv;
    nlohmann::ordered_json sources = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < totals.sources.size(); ++i)
    {
        const auto& slot = totals.sources[i];
        // Sources without entries are left out, so "sources" is an empty object before the first
        // trade.
        if (!slot)
        {
            continue;
        }
        sources[std::string(parser::trade_source_name(static_cast<TradeSource>(i)))] = nlohmann::ordered_json{
            {"sold_nv", slot->sold_nv},
            {"bought_nv", slot->bought_nv},
            {"sold", names_to_json(slot->sold)},
            {"bought", names_to_json(slot->bought)},
        };
    }
    out["sources"] = std::move(sources);
    return out;
}

} // namespace ruzad_ived::plugins::trade::totals
