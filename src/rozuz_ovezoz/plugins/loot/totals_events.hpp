#pragma once

// What the character's chat and fights reveal: the running loot totals
// ("loot:totals"), the trade totals by market place ("trade:totals"), and
// whether a player's clan met in a boss fight is at war with ours
// ("boss:clan-status"). The stores that add up the totals live elsewhere.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"

namespace rozuz_ovezoz::plugins::loot::totals_events
{

inline constexpr std::string_view LOOT_TOTALS_EVENT = "loot:totals";
inline constexpr std::string_view TRADE_TOTALS_EVENT = "trade:totals";
inline constexpr std::string_view BOSS_CLAN_STATUS_EVENT = "boss:clan-status";

struct LootItemTotals
{
    std::uint64_t count = 0;
    std::uint64_t weight_g = 0; // grams
};

struct LootTotals
{
    std::optional<std::uint64_t> started_ts_ms{}; // the member is left out when absent
    std::uint64_t exp = 0;
    std::uint64_t exp_earned = 0;
    std::uint64_t quest_exp = 0;
    std::uint64_t nv = 0;      // the game's main currency
    std::uint64_t dollars = 0; // its second currency
    std::uint64_t count = 0;
    std::map<std::string, LootItemTotals> items{}; // by item name
};

// Written "exchange", "market", "auction", "numismatics".
enum class TradeSource
{
    Exchange,
    Market,
    Auction,
    Numismatics,
};

[[nodiscard]] std::string_view trade_source_text(TradeSource source);

struct ItemTradeTotals
{
    std::uint64_t milli_nv = 0;     // money in thousandths
    std::uint64_t milli_amount = 0; // quantity in thousandths
    std::uint32_t trades = 0;
};

struct TradeSourceTotals
{
    std::uint64_t sold_nv = 0;
    std::uint64_t bought_nv = 0;
    std::map<std::string, ItemTradeTotals> sold{};   // by item name
    std::map<std::string, ItemTradeTotals> bought{}; // by item name
};

struct TradeTotals
{
    std::optional<std::uint64_t> started_ts_ms{}; // the member is left out when absent
    std::uint64_t total_sold_nv = 0;
    std::map<TradeSource, TradeSourceTotals> sources{}; // only sources with records
};

// The clan wars verdict on one player's clan.
struct ClanStatus
{
    std::string clan{};
    std::optional<std::string> fight_id{}; // null when no fight is known
    bool at_war = false;
};

void to_json(nlohmann::json& out, const LootItemTotals& totals);
void to_json(nlohmann::json& out, const LootTotals& totals);
void to_json(nlohmann::json& out, const ItemTradeTotals& totals);
void to_json(nlohmann::json& out, const TradeSourceTotals& totals);
void to_json(nlohmann::json& out, const TradeTotals& totals);

void emit_loot_totals(events::event_sink::EventSink& sink, const LootTotals& totals);
void emit_trade_totals(events::event_sink::EventSink& sink, const TradeTotals& totals);
// {"atWar", "clan", "fightId", "nick"}
void emit_boss_clan_status(events::event_sink::EventSink& sink, std::string_view nick, const ClanStatus& status);

} // namespace rozuz_ovezoz::plugins::loot::totals_events
