/*
 * Shapes the loot totals, the trade totals and a clan's war status as JSON and emits them under
 * their event names. The to_json overloads are found by nlohmann's conversion, so converting a
 * total also converts the items, sources and trades nested in it.
 */
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"

namespace rozuz_ovezoz::plugins::loot::totals_events
{

namespace
{

// An absent start leaves the key out instead of writing null. It must be called after `out` is
// assigned, since that assignment replaces the whole value.
void put_started(nlohmann::json& out, const std::optional<std::uint64_t>& started_ts_ms)
{
    if (started_ts_ms)
    {
        out["started_ts_ms"] = *started_ts_ms;
    }
}

} // namespace

std::string_view trade_source_text(TradeSource source)
{
    switch (source)
    {
        case TradeSource::Exchange:
            return "exchange";
        case TradeSource::Market:
            return "market";
        case TradeSource::Auction:
            return "auction";
        case TradeSource::Numismatics:
            return "numismatics";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "exchange";
}

void to_json(nlohmann::json& out, const LootItemTotals& totals)
{
    out = nlohmann::json{{"count", totals.count}, {"weight_g", totals.weight_g}};
}

void to_json(nlohmann::json& out, const LootTotals& totals)
{
    out = nlohmann::json{
        {"exp", totals.exp},
        {"exp_earned", totals.exp_earned},
        {"quest_exp", totals.quest_exp},
        {"nv", totals.nv},
        {"dollars", totals.dollars},
        {"count", totals.count},
        {"items", totals.items},
    };
    put_started(out, totals.started_ts_ms);
}

void to_json(nlohmann::json& out, const ItemTradeTotals& totals)
{
    out = nlohmann::json{
        {"milli_nv", totals.milli_nv},
        {"milli_amount", totals.milli_amount},
        {"trades", totals.trades},
    };
}

void to_json(nlohmann::json& out, const TradeSourceTotals& totals)
{
    out = nlohmann::json{
        {"sold_nv", totals.sold_nv},
        {"bought_nv", totals.bought_nv},
        {"sold", totals.sold},
        {"bought", totals.bought},
    };
}

void to_json(nlohmann::json& out, const TradeTotals& totals)
{
    // Starting from an object makes a total without sources give an empty object; a default json
    // value would give null.
    nlohmann::json sources = nlohmann::json::object();
    for (const auto& [source, source_totals] : totals.sources)
    {
        // The enum key becomes its text, so totals kept under TradeSource::Market end up under
        // "market".
        sources[std::string(trade_source_text(source))] = source_totals;
    }
    out = nlohmann::json{{"total_sold_nv", totals.total_sold_nv}, {"sources", std::move(sources)}};
    put_started(out, totals.started_ts_ms);
}

void emit_loot_totals(events::event_sink::EventSink& sink, const LootTotals& totals)
{
    events::event_sink::emit_event(sink, LOOT_TOTALS_EVENT, totals);
}

void emit_trade_totals(events::event_sink::EventSink& sink, const TradeTotals& totals)
{
    events::event_sink::emit_event(sink, TRADE_TOTALS_EVENT, totals);
}

void emit_boss_clan_status(events::event_sink::EventSink& sink, std::string_view nick, const ClanStatus& status)
{
    nlohmann::json payload = nlohmann::json::object();
    payload["nick"] = nick;
    payload["clan"] = status.clan;
    // Unlike an absent start time in the totals, a missing fight keeps its key, with null, so the
    // payload has the same four keys each time.
    payload["fightId"] = status.fight_id ? nlohmann::json(*status.fight_id) : nlohmann::json(nullptr);
    payload["atWar"] = status.at_war;
    sink.emit(BOSS_CLAN_STATUS_EVENT, std::move(payload));
}

} // namespace rozuz_ovezoz::plugins::loot::totals_events
