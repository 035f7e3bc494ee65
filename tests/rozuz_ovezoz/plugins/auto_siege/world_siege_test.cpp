// The siege tower's late bid and the fort's attack, the real engine against
// the game world double: the executors read the building the character's
// main page shows, click, and the world's queue and fort change accordingly.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_citydef.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/auto_siege/siege.hpp"

namespace world_siege_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace auto_siege_kinds = rozuz_ovezoz::plugins::auto_siege::kinds;
using namespace std::chrono_literals;

namespace citydef = rozuz_ovezoz::plugins::auto_siege::executor_citydef;
namespace fort = rozuz_ovezoz::plugins::auto_siege::executor_fort;

const rozuz_ovezoz::action_queue::click_pause::ClickPause PAUSE{.fixed_ms = 20};

class WorldSiege
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldSiege()
        : WorldEngine({.nick = "Защитник"})
    {}

    // The character's main page shows the building `siege` names.
    void stand_in(gw::siege::Siege siege)
    {
        siege_ = std::make_shared<gw::siege::Siege>(std::move(siege));
        gw::siege::install(world, siege_);
        world.clear_requests();
    }

    std::vector<std::string> methods_and_paths() const
    {
        std::vector<std::string> out;
        for (const auto& request : world.requests())
        {
            out.push_back(request.method + " " + request.path);
        }
        return out;
    }

    gw::siege::Siege siege_now()
    {
        gw::siege::Siege out;
        world.edit([&](gw::WorldState&) { out = *siege_; });
        return out;
    }

    rozuz_ovezoz::plugins::auto_siege::kinds::FortReply attack()
    {
        return fort::fort_attack(rozuz_ovezoz::engine::fort_ports(harness.context()), 10, PAUSE);
    }

    // A late bid by `rule`, which comes back as the run left it. The draw is
    // far off: the burst measures its hops, and on a loaded machine three of
    // them and their pauses can take longer than a near draw leaves, which
    // would end the run out of time.
    auto_siege_kinds::SiegeBidReply late_bid(auto_siege_kinds::BidRule& rule)
    {
        auto [sender, waiting] = rt::oneshot<auto_siege_kinds::SiegeBidReply>();
        auto_siege_kinds::CitydefBid action{.rule = rule, .reply = std::move(sender), .draw_at = rt::Clock::now() + 1h};
        auto reply = citydef::citydef_bid(rozuz_ovezoz::engine::citydef_ports(harness.context()), action, PAUSE);
        rule = action.rule;
        return reply;
    }

    std::shared_ptr<gw::siege::Siege> siege_;
};

TEST_F(WorldSiege, a_late_bid_raises_click_by_click_while_the_queue_moves)
{
    gw::siege::Siege siege;
    // The rival at the top raises by 1000 after the character's first bid.
    siege.tower = gw::siege::Tower{
        .requests = {{.nick = "", .money = 3000}, {.nick = nick(), .money = 1000}, {.nick = "", .money = 500}},
        .moves = {1000}};
    stand_in(std::move(siege));

    auto_siege_kinds::BidRule rule{.cap = 5000, .bid = 0, .place = 1};
    const auto reply = late_bid(rule);
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::SiegeBidFinished>(reply)) << reply.index();
    const auto& finished = std::get<auto_siege_kinds::SiegeBidFinished>(reply);
    EXPECT_EQ(finished.clicks, 3u);
    EXPECT_EQ(finished.my_bid, 4000u);
    EXPECT_EQ(finished.total, 3u);
    EXPECT_EQ(finished.standing.code, ruzad_ived::plugins::auto_siege::page::citydef::BidStanding::Code::Ranked);

    EXPECT_EQ(
        methods_and_paths(),
        (std::vector<std::string>{
            "GET /main.php",
            "GET /gameplay/ajax/event.php",
            "POST /gameplay/ajax/event.php",
            "POST /gameplay/ajax/event.php",
            "POST /gameplay/ajax/event.php"}));
    const auto tower = siege_now().tower;
    EXPECT_EQ(tower.requests[1].money, 4000u);
    EXPECT_EQ(tower.requests[0].money, 4000u);
    EXPECT_EQ(rule.bid, 4000u);
    const auto reloads = harness.events_named("frame:reload");
    ASSERT_FALSE(reloads.empty());
    EXPECT_EQ(reloads.back().payload.dump(), R"({"kind":"replay","source":"citydef-bid"})");
}

// The game's figure wins: a click that finds the character's bid already
// raised (another copy clicked too) takes the bid up to it, not by 1000 alone.
TEST_F(WorldSiege, a_late_bid_takes_the_rule_up_to_the_bid_the_reply_shows)
{
    gw::siege::Siege siege;
    siege.tower = gw::siege::Tower{.requests = {{.nick = "", .money = 3000}, {.nick = nick(), .money = 1000}}};
    stand_in(std::move(siege));
    std::atomic<bool> raised{false};
    world.observe([&](const gw::WorldRequest& request) {
        if (request.field("action") == std::optional<std::string>("requestUp") && !raised.exchange(true))
        {
            world.edit([&](gw::WorldState&) { siege_->tower.requests[1].money += 2000; });
        }
    });

    auto_siege_kinds::BidRule rule{.cap = 5000, .bid = 0, .place = 1};
    const auto reply = late_bid(rule);
    world.observe({});
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::SiegeBidFinished>(reply)) << reply.index();
    EXPECT_EQ(std::get<auto_siege_kinds::SiegeBidFinished>(reply).clicks, 1u);
    EXPECT_EQ(siege_now().tower.requests[1].money, 4000u);
    EXPECT_EQ(rule.bid, 4000u) << "1000 above the bid before the click would be 2000";
}

TEST_F(WorldSiege, an_attack_on_a_clan_held_fort_waits_for_a_defender)
{
    stand_in({.shown = gw::siege::Shown::Fort, .fort = {.bots = false, .phase = 1, .next_id = 612}});

    const auto first = attack();
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::FortWaiting>(first)) << first.index();
    EXPECT_EQ(std::get<auto_siege_kinds::FortWaiting>(first).request, 612u);
    // The page, the post, and the page again for the game frame.
    EXPECT_EQ(
        methods_and_paths(),
        (std::vector<std::string>{"GET /main.php", "POST /gameplay/ajax/event.php", "GET /main.php"}));
    const auto held = siege_now().fort;
    ASSERT_EQ(held.requests.size(), 1u);
    EXPECT_TRUE(held.requests[0].own);
    EXPECT_EQ(held.scrolls, 0u);

    // The request now stands on the page: the next attack finds it waiting
    // and posts nothing.
    world.clear_requests();
    const auto second = attack();
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::FortWaiting>(second));
    EXPECT_EQ(std::get<auto_siege_kinds::FortWaiting>(second).request, 612u);
    EXPECT_EQ(methods_and_paths(), (std::vector<std::string>{"GET /main.php"}));
    EXPECT_EQ(harness.context().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(WorldSiege, an_attack_without_a_siege_scroll)
{
    stand_in({.shown = gw::siege::Shown::Fort, .fort = {.bots = true, .phase = 1, .scrolls = 0}});
    const auto reply = attack();
    EXPECT_TRUE(std::holds_alternative<auto_siege_kinds::FortNoScroll>(reply)) << reply.index();
}

TEST_F(WorldSiege, an_attack_on_a_bots_fort_fights_at_once_and_names_the_fight)
{
    stand_in({.shown = gw::siege::Shown::Fort, .fort = {.bots = true, .phase = 1, .next_id = 700}});
    const auto reply = attack();
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::FortFightStarted>(reply)) << reply.index();
    // The world puts the fight 9000 above the request it filed.
    EXPECT_EQ(std::get<auto_siege_kinds::FortFightStarted>(reply).fight_id, std::optional<std::uint64_t>(9700));
    const auto fort_now = siege_now().fort;
    ASSERT_EQ(fort_now.requests.size(), 1u);
    EXPECT_EQ(fort_now.requests[0].fight, 9700u);
}

TEST_F(WorldSiege, the_statue_answers_the_new_countdown)
{
    stand_in({.shown = gw::siege::Shown::Fort, .fort = {.owned = true, .phase = 0, .effect = 0}});
    const auto reply = fort::fort_statue(rozuz_ovezoz::engine::fort_ports(harness.context()), false, PAUSE);
    EXPECT_EQ(reply, auto_siege_kinds::StatueReply(auto_siege_kinds::StatueApplied{"Сила камня", 3600}));
    EXPECT_EQ(siege_now().fort.effect, 3600);
}

// {"error":"session"} is the game's own answer: every fort action fails with
// the ajax reader's text, not as a reply it could not read.
TEST_F(WorldSiege, a_gone_session_fails_every_fort_post_under_its_actions_name)
{
    const auto gone = [](std::string_view what) {
        return std::string(what) + ": неожиданный ответ (a live session's reply, not `error: session`)";
    };
    const auto ports = [&] {
        return rozuz_ovezoz::engine::fort_ports(harness.context());
    };
    const auto fort_with = [](gw::siege::Fort fort_state) {
        fort_state.session_gone = true;
        return gw::siege::Siege{.shown = gw::siege::Shown::Fort, .fort = std::move(fort_state)};
    };

    common::log::ScopedCapture capture;
    stand_in(fort_with({.bots = true, .phase = 1}));
    EXPECT_EQ(attack(), auto_siege_kinds::FortReply(auto_siege_kinds::FortFailed{gone("атака не начата")}));

    stand_in(fort_with({.owned = true, .phase = 0, .effect = 0}));
    EXPECT_EQ(
        fort::fort_statue(ports(), false, PAUSE),
        auto_siege_kinds::StatueReply(auto_siege_kinds::StatueFailed{gone("бафф не применён")}));

    stand_in(fort_with({.phase = 1, .requests = {{.id = 31}}}));
    EXPECT_EQ(
        fort::fort_accept(ports(), 10),
        auto_siege_kinds::FortReply(auto_siege_kinds::FortFailed{gone("бой не принят")}));

    for (const auto& line : capture.sink().lines())
    {
        EXPECT_EQ(line.find("reply parse failed"), std::string::npos) << line;
    }
    // The accept did post its command, and reloaded the page after it.
    EXPECT_EQ(
        methods_and_paths(),
        (std::vector<std::string>{"GET /main.php", "POST /gameplay/ajax/event.php", "GET /main.php"}));
}

TEST_F(WorldSiege, a_failed_outpost_post_names_the_action_and_the_posts_error)
{
    stand_in({.shown = gw::siege::Shown::Fort, .fort = {.bots = true, .phase = 1, .server_down = true}});
    EXPECT_EQ(
        attack(),
        auto_siege_kinds::FortReply(
            auto_siege_kinds::FortFailed{"атака не начата: fort-attack POST returned HTTP 502 Bad Gateway"}));
    EXPECT_EQ(siege_now().fort.requests.size(), 0u);
    EXPECT_EQ(harness.context().proxy_state->requests_in_flight.load(), 0u);
}

} // namespace

} // namespace world_siege_test
