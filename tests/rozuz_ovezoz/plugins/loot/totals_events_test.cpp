#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace events_totals_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::loot::totals_events;
using test_support::RecordingSink;

TEST(LootTotals, lists_its_members_and_leaves_out_an_absent_period_start)
{
    RecordingSink sink;
    emit_loot_totals(sink, LootTotals{});
    emit_loot_totals(
        sink,
        LootTotals{
            .started_ts_ms = 1700000000000ull,
            .exp = 1,
            .exp_earned = 2,
            .quest_exp = 3,
            .nv = 4,
            .dollars = 5,
            .count = 6,
            .items = {{"Шкура", {.count = 2, .weight_g = 1500}}, {"Bone", {.count = 1, .weight_g = 10}}},
        });
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(loot:totals {"count":0,"dollars":0,"exp":0,"exp_earned":0,"items":{},"nv":0,"quest_exp":0})",
            R"(loot:totals {"count":6,"dollars":5,"exp":1,"exp_earned":2,"items":{"Bone":{"count":1,"weight_g":10},)"
            R"("Шкура":{"count":2,"weight_g":1500}},"nv":4,"quest_exp":3,"started_ts_ms":1700000000000})",
        }));
}

TEST(TradeTotals, lists_only_sources_with_records_in_key_order)
{
    RecordingSink sink;
    emit_trade_totals(sink, TradeTotals{});

    TradeTotals totals{.started_ts_ms = 5, .total_sold_nv = 3};
    totals.sources[TradeSource::Numismatics] = {.sold_nv = 1};
    totals.sources[TradeSource::Exchange] = {.sold_nv = 2};
    totals.sources[TradeSource::Auction] = {.bought_nv = 7};
    // 1.5 money units for one item, in thousandths.
    totals.sources[TradeSource::Market] = {
        .sold_nv = 1,
        .sold = {{"Axe", {.milli_nv = 1500, .milli_amount = 1000, .trades = 1}}},
    };
    emit_trade_totals(sink, totals);

    const auto events = sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload.dump(), R"({"sources":{},"total_sold_nv":0})");
    const nlohmann::json& sources = events[1].payload.at("sources");
    std::vector<std::string> keys;
    for (const auto& [key, value] : sources.items())
    {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"auction", "exchange", "market", "numismatics"}));
    EXPECT_EQ(
        sources.at("market").dump(),
        R"({"bought":{},"bought_nv":0,"sold":{"Axe":{"milli_amount":1000,"milli_nv":1500,"trades":1}},"sold_nv":1})");
    EXPECT_EQ(events[1].payload.at("started_ts_ms"), 5);
    EXPECT_EQ(events[1].payload.at("total_sold_nv"), 3);
}

TEST(BossClanStatus, always_carries_the_fight_id_member)
{
    RecordingSink sink;
    emit_boss_clan_status(sink, "Tor", ClanStatus{.clan = "North", .fight_id = std::nullopt, .at_war = false});
    emit_boss_clan_status(sink, "Ulf", ClanStatus{.clan = "South", .fight_id = "123", .at_war = true});
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(boss:clan-status {"atWar":false,"clan":"North","fightId":null,"nick":"Tor"})",
            R"(boss:clan-status {"atWar":true,"clan":"South","fightId":"123","nick":"Ulf"})",
        }));
}

} // namespace

} // namespace events_totals_test
