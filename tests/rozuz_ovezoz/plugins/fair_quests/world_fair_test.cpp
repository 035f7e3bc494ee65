// The fair, the buildings of map cells and the DNV exchange: the real
// engine against the game world double, from the action to the world's
// end state.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"

namespace world_fair_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace building_kinds = rozuz_ovezoz::plugins::movement::kinds_tile_building;
namespace dnv_market_kinds = rozuz_ovezoz::plugins::dnv_market::kinds;
namespace fair_quests_kinds = rozuz_ovezoz::plugins::fair_quests::kinds;
using ruzad_ived::page::PageKind;

constexpr std::string_view NICK = "Ярмарщик";
const std::string PUMPKIN = "Странная тыква";

// Adds up the stacks whose name matches exactly, case included; a character without the item gives
// 0.
std::uint32_t pieces_of(const gw::Character& character, const std::string& name)
{
    std::uint32_t total = 0;
    for (const gw::Item& item : character.inventory)
    {
        total += item.name == name ? item.count : 0;
    }
    return total;
}

// Joins the gtest fixture with the engine and world double, so each test starts from a fresh
// world: one character with 100 coins on cell 80, 50. The helpers below send one action and hand
// back its reply, while world.edit sets up or inspects the world directly.
class WorldFair
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldFair()
        : WorldEngine({.nick = std::string(NICK), .money = 100, .cell = {80, 50}})
    {}

    // Counts matching lines, not occurrences, so 1 means the message was logged once and 0 that it
    // never appeared since the capture began.
    std::size_t lines_with(std::string_view part) const
    {
        const auto lines = capture.lines();
        return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    // Looks the character up afresh on each call, so it shows where the last action left it. The
    // nick must exist in the world, as the result is dereferenced unchecked.
    gw::Place place() const
    {
        return world.character(NICK)->place;
    }

    // The run helper supplies the reply handle, the lambda moves it into the action, and the
    // answer comes back as the return value. The frame reload is requested here so that the castle
    // test can look for its event.
    building_kinds::EnterBuildingReply enter(building_kinds::TileBuilding building)
    {
        return run<building_kinds::EnterBuildingReply>([&](auto reply) {
            return building_kinds::EnterBuilding{.reply = std::move(reply), .building = building, .reload_frame = true};
        });
    }

    aq::ActionResult leave(building_kinds::TileBuilding building)
    {
        return run<aq::ActionResult>(
            [&](auto reply) { return building_kinds::ExitBuilding{.reply = std::move(reply), .building = building}; });
    }

    // One action serves both directions: hand_in false takes the quest, true gives its items back
    // for the reward.
    fair_quests_kinds::FairQuestActReply act(std::uint32_t qid, bool hand_in)
    {
        return run<fair_quests_kinds::FairQuestActReply>([&](auto reply) {
            return fair_quests_kinds::FairQuestAct{.reply = std::move(reply), .qid = qid, .hand_in = hand_in};
        });
    }

    // Lots of three and three pumpkins.
    fair_quests_kinds::FairShopReply buy_pumpkins()
    {
        return run<fair_quests_kinds::FairShopReply>([&](auto reply) {
            return fair_quests_kinds::FairShopBuy{
                .item = PUMPKIN,
                .portions = {3, 3},
                .reply = std::move(reply),
                .cat_id = 60};
        });
    }

    // Being a member, the capture is built after the engine base and destroyed before it, so it
    // covers the test body but not the engine's construction.
    common::log::ScopedCapture capture;
};

TEST_F(WorldFair, a_castle_on_the_cell_is_entered_and_left)
{
    world.edit([](gw::WorldState& state) {
        state.tile_buildings.push_back({.cell = {80, 50}, .kind = gw::TileBuildingKind::Castle, .name = "Замок"});
    });
    // Leaving while still on the map must be an error, not a silent success. The queries checked
    // next hold a single empty one, so the page was looked at but no exit was sent.
    EXPECT_EQ(
        leave(building_kinds::TileBuilding::Castle),
        aq::ActionResult(std::unexpected(std::string("не найден выход (вы в замке?)"))));
    EXPECT_EQ(queries(), std::vector<std::string>{""}) << "no exit request from the map";

    EXPECT_EQ(
        enter(building_kinds::TileBuilding::Castle),
        building_kinds::EnterBuildingReply(building_kinds::BuildingEntered{}));
    EXPECT_EQ(place(), gw::Place::TileBuilding);
    const auto reloads = harness.events_named("frame:reload");
    ASSERT_FALSE(reloads.empty());
    EXPECT_EQ(reloads.back().payload.at("source"), "enter-building");

    // Entering the building one is already in counts as success, which makes the action
    // repeatable. Asking for another building from inside fails instead, since that needs the map.
    EXPECT_EQ(
        enter(building_kinds::TileBuilding::Castle),
        building_kinds::EnterBuildingReply(building_kinds::BuildingEntered{}))
        << "already inside";
    EXPECT_EQ(
        enter(building_kinds::TileBuilding::Pier),
        building_kinds::EnterBuildingReply(
            building_kinds::BuildingFailed{"сейчас не на карте (бой или другая страница)"}));

    EXPECT_EQ(leave(building_kinds::TileBuilding::Castle), aq::ActionResult{});
    EXPECT_EQ(place(), gw::Place::Map);
    // Going in and out must not move the character.
    EXPECT_EQ(world.character(NICK)->cell, (gw::Cell{80, 50}));
}

TEST_F(WorldFair, a_dnv_sweep_bids_within_the_cap_and_returns_to_the_map)
{
    // The cap of 120 applies to each offer and includes its bound: 120 and 100 are both taken
    // though they add up to 220, and 210 is left. The purse of 1000 keeps money from being the
    // limit.
    world.edit([](gw::WorldState& state) {
        state.by_nick(NICK)->money = 1000;
        state.dnv_offers = {
            {.bid = 11, .amount = 7, .rate = 30, .cost = 210},
            {.bid = 12, .amount = 5, .rate = 24, .cost = 120},
            {.bid = 13, .amount = 4, .rate = 25, .cost = 100},
        };
    });
    // The sweep returns to the page it started from, so the map has to be the session's page
    // first; the assertion stops the test if that precondition fails.
    show_map();
    ASSERT_EQ(rozuz_ovezoz::proxy_state::session_page_kind(*harness.context().proxy_state), PageKind::Variant::Map);
    const bool retry = run<bool>([](auto reply) {
        return dnv_market_kinds::DnvMarketBid{
            .settings = {.max_spend = 120, .interval_minutes = 10, .enabled = true},
            .reply = std::move(reply)};
    });
    EXPECT_FALSE(retry);
    world.edit([](gw::WorldState& state) {
        EXPECT_EQ(state.dnv_bids, (std::vector<std::uint32_t>{12, 13}));
        // A failed assertion here leaves only the lambda, but that is enough to keep front() from
        // being called on an empty list.
        ASSERT_EQ(state.dnv_offers.size(), 1u);
        EXPECT_EQ(state.dnv_offers.front().bid, 11u) << "over the cap";
    });
    EXPECT_EQ(lines_with("chat: client line: Авто-Биржа DNV: оставлена заявка — 5 DNV за 120 NV."), 1u);
    EXPECT_EQ(lines_with("chat: client line: Авто-Биржа DNV: оставлена заявка — 4 DNV за 100 NV."), 1u);
    // The single offer counted is the one left after two bids, while the best rate 24 belongs to
    // offer 12, which was bid on. Lower is better: 24 beats 25 and 30.
    EXPECT_EQ(lines_with("dnv_market: swept — 1 offer(s), best rate 24, 2 bid(s) placed, session restored to map"), 1u);
    // Rules out the other form of the message, in which the return to the map carries a
    // reservation.
    EXPECT_EQ(lines_with("session restored to map but"), 0u);
    const auto steps = queries();
    ASSERT_FALSE(steps.empty());
    EXPECT_NE(steps.front().find("go=inf"), std::string::npos) << "through the cabinet";
    EXPECT_NE(steps.back().find("go=ret"), std::string::npos) << "and back";
    EXPECT_EQ(place(), gw::Place::Map);
}

TEST_F(WorldFair, a_dnv_sweep_that_finds_nothing_within_the_cap_says_so_in_the_chat_and_leaves_the_offers)
{
    world.edit([](gw::WorldState& state) {
        state.by_nick(NICK)->money = 1000;
        state.dnv_offers = {
            {.bid = 11, .amount = 7, .rate = 30, .cost = 210},
            {.bid = 12, .amount = 5, .rate = 24, .cost = 120},
        };
    });
    show_map();
    const bool retry = run<bool>([](auto reply) {
        // With a cap of 90 both costs, 210 and 120, are too high. The purse would cover either, so
        // only the cap can hold the bids back.
        return dnv_market_kinds::DnvMarketBid{
            .settings = {.max_spend = 90, .interval_minutes = 10, .enabled = true},
            .reply = std::move(reply)};
    });
    EXPECT_FALSE(retry);
    world.edit([](gw::WorldState& state) {
        EXPECT_TRUE(state.dnv_bids.empty());
        EXPECT_EQ(state.dnv_offers.size(), 2u);
    });
    // The best rate is reported from all offers seen, even when none is affordable under the cap;
    // otherwise the player could not tell an empty exchange from a dear one.
    EXPECT_EQ(
        lines_with("chat: client line: Авто-Биржа DNV: биржа проверена — 2 предложения, лучший курс 24; заявка не "
                   "оставлена: ни одно не укладывается в 90 NV."),
        1u);
    EXPECT_EQ(lines_with("оставлена заявка —"), 0u);
    EXPECT_EQ(place(), gw::Place::Map);
}

// The fair's shop on the quest giver's cell, six pumpkins at 20 coins.
void add_pumpkin_shop(gw::WorldState& state)
{
    // The shop stands on the character's starting cell, so it can be entered without moving. Its
    // stock of 6 equals both lots of 3, so stock never limits a purchase and money decides.
    state.tile_buildings.push_back(
        {.cell = {80, 50},
         .kind = gw::TileBuildingKind::Shop,
         .name = "Лавка ярмарки",
         .pg_id = 44,
         .goods = {{.w_uid = 31, .name = PUMPKIN, .price = 20, .stock = 6}}});
}

TEST_F(WorldFair, a_fair_quest_is_taken_its_items_bought_and_handed_in)
{
    // The giver shares the character's cell too. Quest 631 can be completed with pumpkins from the
    // shop, while 630 asks for an item the shop does not sell, which gives the later count and
    // recheck a negative case.
    world.edit([&](gw::WorldState& state) {
        state.quest_giver = gw::Cell{80, 50};
        state.fair_quests = {
            {.id = 631, .title = "Тыквы к празднику", .item = PUMPKIN, .count = 3, .reward = 500},
            {.id = 630, .title = "Знак Почёта", .item = "Знак Почёта", .count = 1, .reward = 50},
        };
        add_pumpkin_shop(state);
    });
    const auto menu = run<fair_quests_kinds::FairQuestMenuReply>(
        [](auto reply) { return fair_quests_kinds::FairQuestMenu{std::move(reply)}; });
    EXPECT_EQ(
        menu,
        fair_quests_kinds::FairQuestMenuReply(
            fair_quests_kinds::FairMenuList{{{"Тыквы к празднику", 631}, {"Знак Почёта", 630}}}));

    // A hand-in before the take is answered as not ready and does no harm: the take that follows
    // still succeeds.
    EXPECT_EQ(act(631, true), fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActNotReady{1}))
        << "not taken yet";
    EXPECT_EQ(
        act(631, false),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActDone{"Задание «Тыквы к празднику» принято"}));

    EXPECT_EQ(
        enter(building_kinds::TileBuilding::EmeraldShop),
        building_kinds::EnterBuildingReply(building_kinds::BuildingEntered{}));
    // 100 coins pay for 5 pumpkins: the lot of 3 fits, the next 3 do not.
    const auto bought = buy_pumpkins();
    // The wanted 6 is the sum of both lots, and the target 3 is the sum of those the money covers.
    // Buying reached the target, so there is no message even though fewer than wanted were bought.
    EXPECT_EQ(
        bought,
        (fair_quests_kinds::FairShopReply{
            .message = std::nullopt,
            .left_known = true,
            .left = 3,
            .wanted = 6,
            .target = 3,
            .bought = 3}));
    // 100 minus 3 pumpkins at 20 leaves 40.
    EXPECT_EQ(world.character(NICK)->money, 40u);
    EXPECT_EQ(leave(building_kinds::TileBuilding::EmeraldShop), aq::ActionResult{});

    // Names match without regard to case, and the reply repeats the spelling that was asked for.
    // An item not carried is reported with 0 instead of being left out.
    const auto counted = run<fair_quests_kinds::FairQuestItemsReply>([&](auto reply) {
        return fair_quests_kinds::FairQuestItems{.names = {"СТРАННАЯ ТЫКВА", "Знак Почёта"}, .reply = std::move(reply)};
    });
    EXPECT_EQ(
        counted,
        fair_quests_kinds::FairQuestItemsReply(
            fair_quests_kinds::FairItemCounts{{{"СТРАННАЯ ТЫКВА", 3}, {"Знак Почёта", 0}}}));

    // Only 631 comes back: it was taken and its 3 pumpkins are in the bag, while 630 was neither
    // taken nor supplied.
    const auto ready = run<fair_quests_kinds::FairRecheckReply>([](auto reply) {
        return fair_quests_kinds::FairQuestRecheck{.qids = {630, 631}, .reply = std::move(reply)};
    });
    EXPECT_EQ(ready, fair_quests_kinds::FairRecheckReply(fair_quests_kinds::FairRecheckOpen{{631}}));

    EXPECT_EQ(
        act(631, true),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActDone{"Задание «Тыквы к празднику» выполнено"}));
    const gw::Character after = *world.character(NICK);
    EXPECT_EQ(pieces_of(after, PUMPKIN), 0u);
    // The 40 coins left from the shop plus the reward of 500.
    EXPECT_EQ(after.money, 540u);
    EXPECT_EQ(after.place, gw::Place::Map);
    // The front entry is 631, the first quest put into the world above.
    world.edit([](gw::WorldState& state) { EXPECT_TRUE(state.fair_quests.front().done); });
}

// The count leaves the inventory and reloads no frame, even one that shows
// the inventory: the player's own view stays as it is.
TEST_F(WorldFair, the_item_count_returns_to_the_map_without_a_frame_reload)
{
    *rozuz_ovezoz::locks::lock_named(harness.context().proxy_state->current_page, "test") =
        ruzad_ived::page::PageKind(ruzad_ived::page::PageKind::Variant::Inventory);
    const auto counted = run<fair_quests_kinds::FairQuestItemsReply>([&](auto reply) {
        return fair_quests_kinds::FairQuestItems{.names = {"Знак Почёта"}, .reply = std::move(reply)};
    });
    EXPECT_EQ(counted, fair_quests_kinds::FairQuestItemsReply(fair_quests_kinds::FairItemCounts{{{"Знак Почёта", 0}}}));
    EXPECT_EQ(world.character(NICK)->place, gw::Place::Map);
    const auto queries_now = queries();
    ASSERT_FALSE(queries_now.empty());
    EXPECT_NE(queries_now.back().find("go=ret"), std::string::npos) << queries_now.back();
    // Reloads from other sources are allowed, so only the source name of the count is rejected. An
    // event without a source reads as empty text and passes, and so does an empty list.
    for (const auto& reload : harness.events_named("frame:reload"))
    {
        EXPECT_NE(reload.payload.value("source", ""), "fair-quest-items") << reload.payload.dump();
    }
}

TEST_F(WorldFair, a_shop_showing_infinite_money_sells_every_lot)
{
    world.edit([&](gw::WorldState& state) {
        // The shown money is text and differs from the real purse, so the purchase must cope with
        // a value that is no number. Both lots go through, and 1000 minus 6 times 20 leaves 880.
        state.by_nick(NICK)->money = 1000;
        state.by_nick(NICK)->shown_money = "INF";
        add_pumpkin_shop(state);
    });
    ASSERT_EQ(
        enter(building_kinds::TileBuilding::EmeraldShop),
        building_kinds::EnterBuildingReply(building_kinds::BuildingEntered{}));
    const auto bought = buy_pumpkins();
    EXPECT_EQ(bought.message, std::nullopt);
    EXPECT_EQ(bought.bought, 6u);
    EXPECT_EQ(world.character(NICK)->money, 880u);
}

} // namespace

} // namespace world_fair_test
