// The battle actions of the real engine against the game world double: the
// turn post and the give-up, the retries of a busy game, the end of a fight
// with its guard against a running protection countdown, the timeout claim,
// the finalize step and the carve. The page the web view shows is fed to the
// battle page intake first, as the battle page callback would.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/battle/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"

namespace world_battle_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace battle_kinds = rozuz_ovezoz::plugins::battle::kinds;
namespace pb = rozuz_ovezoz::plugins::battle;
namespace parser = ruzad_ived::plugins::battle::page::parser;
using ruzad_ived::plugins::battle::ActionOutcomeResult;
using ruzad_ived::plugins::battle::EndBattleOutcome;
using namespace std::chrono_literals;

// The engine logs in under this name and the world files the fight under it, so the constructor,
// `enter` and `fight` must all use the same one.
constexpr std::string_view NICK = "Странник";

// Keeps the fields in the order they were sent, repeats included, so a test can check the order of
// a form and not just its values.
std::vector<std::string> field_names(const gw::WorldRequest& request)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : request.form_fields)
    {
        out.push_back(name);
    }
    return out;
}

// Gives a reference into `page`, so the page must outlive it. A page of another kind makes
// `std::get` throw, which fails the test.
const parser::InProgress& in_progress(const parser::BattlePage& page)
{
    return std::get<parser::InProgress>(page);
}

// Fits a page whose fight was entered at the finished stage. `end` is dereferenced unchecked, so a
// settled page without an end form must not come here.
const parser::FightEnd& end_form(const parser::BattlePage& page)
{
    return *std::get<parser::Settled>(page).end;
}

// Joins the test framework's fixture with the engine wired to the world double. A test calls
// `enter` to get a parsed page, builds an action from that page's form, runs it through `act`, and
// then looks at both sides: the requests and the fight in the world, and the stored page, events
// and log lines in the engine.
class WorldBattle
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldBattle()
        : WorldEngine({.nick = std::string(NICK), .level = 12, .hp = 120, .hp_max = 150})
    {}

    // Puts the character into `fight` and lets the web view show its page,
    // which the intake stores.
    parser::BattlePage enter(gw::battle::Fight fight)
    {
        // The fight has to be in the world before the page is fetched, or `/main.php` would show
        // no fight for the intake to store.
        world.edit([&](gw::WorldState& state) { gw::battle::start_fight(state, NICK, std::move(fight)); });
        const auto shown = harness.get("/main.php");
        // The epoch is read after the fetch, so it is the current one and the intake accepts the
        // page. A page fed with an epoch from before a character switch is dropped.
        rozuz_ovezoz::plugins::battle::executor::feed_battle_response(
            rozuz_ovezoz::engine::battle_ports(harness.context()),
            shown.body,
            rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(harness.context().battle->page));
        // Forgets the page view and its event, so the counts in the tests cover the action alone.
        // With the view left in, a single turn would show two requests to `/main.php`.
        world.clear_requests();
        harness.sink->clear();
        auto page = pb::page_slot::battle_page_snapshot(harness.context().battle->page);
        // The `ASSERT_` macros need a function that returns void, so a missing page is recorded as
        // a failure here and a default page is handed back.
        EXPECT_TRUE(page.has_value());
        return page ? *page : parser::BattlePage{};
    }

    // Runs the action that `make` builds around the reply handle and returns what was answered.
    // The result has two layers: an error text if the action failed, otherwise an optional end
    // outcome, which stays empty for a turn.
    template <class Make>
    ActionOutcomeResult act(Make make)
    {
        return run<ActionOutcomeResult>(std::move(make));
    }

    // A turn of no hits, blocks or actions on the page's form.
    ActionOutcomeResult empty_turn(const parser::BattlePage& page)
    {
        // `page` may be captured by reference because `act` returns the finished result, so the
        // lambda has done its work while the page is still alive.
        return act([&](battle_kinds::BattleReply reply) {
            return battle_kinds::BattleTurn{
                .form = in_progress(page).turn,
                .inu = "",
                .inb = "",
                .ina = "",
                .reply = std::move(reply)};
        });
    }

    // Sends no captcha code, even for a page that shows a captcha.
    ActionOutcomeResult submit_end(const parser::BattlePage& page)
    {
        return act([&](battle_kinds::BattleReply reply) {
            return battle_kinds::EndBattle{.form = end_form(page), .code = std::nullopt, .reply = std::move(reply)};
        });
    }

    // Takes in GET and POST alike, and also requests that a scripted fault answered: one busy
    // answer and its retry count as two.
    [[nodiscard]] std::vector<gw::WorldRequest> main_requests()
    {
        std::vector<gw::WorldRequest> out;
        for (const auto& request : world.requests())
        {
            if (request.path == "/main.php")
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // Returns a copy taken inside `edit`, so it can be read without touching the world's state. It
    // is empty once the fight is closed, so tests that dereference it expect the fight to be still
    // there.
    [[nodiscard]] std::optional<gw::battle::Fight> fight()
    {
        std::optional<gw::battle::Fight> out;
        world.edit([&](gw::WorldState& state) { out = gw::battle::fight_of(state, NICK); });
        return out;
    }

    // Seconds from now to the end-retry deadline of the stored fight.
    [[nodiscard]] std::optional<double> end_retry_in(const std::string& fight_id)
    {
        // The deadline is looked up by fight id, and none is reported if nothing is pending for
        // that fight. The remaining time shrinks while the test runs, so callers check a range one
        // second wide instead of an exact value.
        const auto deadline = pb::pending_deadline_for(harness.context().battle->end_retry_deadline, fight_id);
        if (!deadline)
        {
            return std::nullopt;
        }
        return std::chrono::duration<double>(*deadline - rt::Clock::now()).count();
    }

    // Being a member, it is built after the `WorldEngine` base and destroyed before it, so what
    // the base logs while it is being constructed is not in it.
    common::log::ScopedCapture capture;
};

TEST_F(WorldBattle, a_turn_posts_the_form_in_order_and_its_answer_reaches_the_intake)
{
    const auto page = enter({});
    const auto& turn = in_progress(page).turn;
    // Two hits and one block are given as raw strings, so the same text can be looked for in the
    // form, in the world's fight and in the log.
    const auto got = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::BattleTurn{
            .form = turn,
            .inu = "1_1_0@0_5_12",
            .inb = "0_40_0",
            .ina = "",
            .reply = std::move(reply)};
    });
    ASSERT_TRUE(got) << got.error();
    // The turn succeeded, yet carries no end outcome: the inner optional is filled when an end
    // form is submitted.
    EXPECT_FALSE(got->has_value());

    const auto posts = main_requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    // Comparing the whole list pins the order: the fields of the page's form first, then the three
    // the action adds. Looking fields up by name would miss a swap.
    EXPECT_EQ(
        field_names(posts[0]),
        (std::vector<std::string>{
            "post_id",
            "vcode",
            "enemy",
            "group",
            "inf_bot",
            "inf_zb",
            "lev_bot",
            "ftr",
            "inu",
            "inb",
            "ina"}));
    EXPECT_EQ(posts[0].field("post_id"), "7");
    EXPECT_EQ(posts[0].field("vcode"), turn.vcode);
    EXPECT_EQ(posts[0].field("enemy"), "555");
    EXPECT_EQ(posts[0].field("inu"), "1_1_0@0_5_12");
    // The world took the hits as sent, so the post reached the fight and was not just recorded as
    // a request.
    EXPECT_EQ(fight()->last_post, "1_1_0@0_5_12");
    const auto lines = capture.lines();
    // The log splits the hits at `@`: `1_1_0` reads as «Торс Прицельный» and `0_5_12` as «Голова
    // Маг#5 MP12». The match stops at `block=`, so the wording of the block is left open.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("INFO rozuz_ovezoz::action_queue::executors::battle: battle: submit turn — "
                                "kicks=[Торс Прицельный, Голова Маг#5 MP12] block=");
    })) << ::testing::PrintToString(lines);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::battle: battle: turn POST response HTTP 200 OK"));

    // The answer, the end screen, is stored and announced once.
    const auto stored = pb::page_slot::battle_page_snapshot(harness.context().battle->page);
    // `stored` is tested first, because looking into an empty optional would be undefined.
    ASSERT_TRUE(stored && std::holds_alternative<parser::Settled>(*stored));
    ASSERT_EQ(harness.events_named("battle:page").size(), 1u);
    EXPECT_EQ(harness.events_named("battle:page")[0].payload["phase"], "settled");
    // The same reply fed again changes nothing.
    const auto version = harness.context().battle->page.battle_page_version.load();
    const auto again = harness.get("/main.php");
    rozuz_ovezoz::plugins::battle::executor::feed_battle_response(
        rozuz_ovezoz::engine::battle_ports(harness.context()),
        again.body,
        rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(harness.context().battle->page));
    rozuz_ovezoz::plugins::battle::executor::feed_battle_response(
        rozuz_ovezoz::engine::battle_ports(harness.context()),
        again.body,
        rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(harness.context().battle->page));
    // Two feeds of one body raise the version by one, not two: the repeat is recognised and stores
    // nothing.
    EXPECT_EQ(harness.context().battle->page.battle_page_version.load(), version + 1);
}

TEST_F(WorldBattle, a_turn_answered_after_a_switch_leaves_the_former_characters_page_out)
{
    const auto page = enter({});
    // The switch to another character resets the watches while the turn's
    // answer is still on its way.
    auto& context = harness.context();
    // The observer runs while the post is being handled, after the turn has begun and before its
    // answer is read. That is the moment a switch can leave an old page on the way.
    world.observe([&context](const gw::WorldRequest& request) {
        if (request.method == "POST" && request.path == "/main.php")
        {
            rozuz_ovezoz::plugins::upkeep::watch_resets::reset_watches_on_character_switch(context);
        }
    });
    const auto got = empty_turn(page);
    // Takes the observer off again, so that later requests no longer pass through the reset.
    world.observe({});
    // Dropping the page is not an error of the turn: the post was made and answered, so the action
    // still succeeds.
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(main_requests().size(), 1u) << "the turn went out";

    // `enter` had stored a page, so an empty slot shows two things: the reset cleared it, and the
    // late answer did not fill it again.
    EXPECT_EQ(pb::page_slot::shared_battle_page(context.battle->page), nullptr)
        << "the former character's end screen was stored";
    EXPECT_TRUE(harness.events_named("battle:page").empty());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::battle: battle: dropped a page read before a switch or logout"));

    // The next character's own page is stored.
    const auto shown = harness.get("/main.php");
    // The epoch is read anew after the reset. One kept from before the switch would get this page
    // dropped as well.
    rozuz_ovezoz::plugins::battle::executor::feed_battle_response(
        rozuz_ovezoz::engine::battle_ports(context),
        shown.body,
        pb::page_slot::battle_page_epoch(context.battle->page));
    EXPECT_NE(pb::page_slot::shared_battle_page(context.battle->page), nullptr);
}

TEST_F(WorldBattle, a_give_up_adds_giveup_last_and_names_the_enemy)
{
    const auto page = enter({});
    const auto got = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::BattleGiveUp{.form = in_progress(page).turn, .reply = std::move(reply)};
    });
    ASSERT_TRUE(got) << got.error();
    const auto posts = main_requests();
    ASSERT_EQ(posts.size(), 1u);
    const auto names = field_names(posts[0]);
    // The eleven fields of a turn plus `giveup`. The move fields are still sent, with empty
    // values.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.back(), "giveup");
    EXPECT_EQ(posts[0].field("giveup"), "1");
    EXPECT_EQ(posts[0].field("inu"), "");
    EXPECT_EQ(posts[0].field("ina"), "");
    EXPECT_TRUE(fight()->gave_up);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::action_queue::executors::battle: battle: submit «Сдаться» (enemy=555)"));
}

TEST_F(WorldBattle, a_busy_game_is_asked_six_times_with_growing_pauses)
{
    const auto page = enter({});

    // The observer may run on another thread than the test body, so the times are guarded by a
    // mutex.
    struct Posts
    {
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> at;
    };

    // Shared ownership, because this observer is never taken off: the world still holds it when
    // the locals of the test are gone.
    auto seen = std::make_shared<Posts>();
    world.observe([seen](const gw::WorldRequest& request) {
        if (request.method == "POST" && request.path == "/main.php")
        {
            std::lock_guard lock(seen->mutex);
            seen->at.push_back(std::chrono::steady_clock::now());
        }
    });
    // Six faults use up all six attempts. With five, the last post would get through and the turn
    // would succeed.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 6});
    const auto got = empty_turn(page);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "turn POST returned HTTP 503 Service Unavailable");
    std::lock_guard lock(seen->mutex);
    const auto& posts = seen->at;
    ASSERT_EQ(posts.size(), 6u);
    // Five pauses lie between six posts. They add up to 8.9 seconds, which is the least this test
    // takes.
    const std::chrono::milliseconds pauses[] = {200ms, 500ms, 1200ms, 2000ms, 5000ms};
    for (std::size_t i = 0; i < 5; ++i)
    {
        // Only a lower bound is checked, since the gap between two arrivals also holds the round
        // trip and any delay of the scheduler.
        EXPECT_GE(posts[i + 1] - posts[i], pauses[i]) << "pause " << i;
    }
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::battle: battle: turn POST failed, retrying in 200ms: turn "
        "POST returned HTTP 503 Service Unavailable"));
    // A busy answer leaves the fight untouched, so after six of them it still waits for the same
    // turn.
    EXPECT_EQ(fight()->stage, gw::battle::Stage::Turn);
}

TEST_F(WorldBattle, one_busy_answer_is_retried_once)
{
    const auto page = enter({});
    // The single fault is used up by the first post, so the retry after it gets through and
    // finishes the fight.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1});
    const auto got = empty_turn(page);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(main_requests().size(), 2u);
    EXPECT_EQ(fight()->stage, gw::battle::Stage::Finished);
}

TEST_F(WorldBattle, a_retried_turn_keeps_the_client_it_started_with)
{
    const auto page = enter({});
    // The first post meets a busy game, and meanwhile the session's proxy
    // moves to one that takes no connection: the retry still goes out the
    // way the turn began.
    std::atomic<bool> moved{false};
    world.observe([&](const gw::WorldRequest& request) {
        // The path is tested before the flag is swapped, so a request to another page does not use
        // up the one chance. The swap makes sure the retry does not script a second fault.
        if (request.path == "/main.php" && !moved.exchange(true))
        {
            // The fault is scripted from within the observer and still hits the request being
            // observed. That is why two requests are expected: the busy one and its retry.
            world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1});
            rozuz_ovezoz::proxy_state::ProxyConfig dead{
                .enabled = true,
                .scheme = ruzad_ived::settings::proxy::ProxyScheme::Socks5,
                .host = "127.0.0.1",
                .port = 1,
                .username = std::nullopt,
                .password = std::nullopt};
            // From here on a newly built client would go through a proxy that refuses connections,
            // and its request would never reach the world.
            EXPECT_TRUE(rozuz_ovezoz::proxy_state::apply_proxy(*harness.context().proxy_state, std::move(dead)));
        }
    });
    const auto got = empty_turn(page);
    // The observer refers to the local `moved`, so it must be gone before the test returns.
    world.observe({});
    ASSERT_TRUE(got) << got.error();
    // The second request arriving is the proof: it came through the old client, not the dead
    // proxy.
    EXPECT_EQ(main_requests().size(), 2u);
    EXPECT_EQ(fight()->stage, gw::battle::Stage::Finished);
}

TEST_F(WorldBattle, the_end_form_closes_the_fight)
{
    const auto page = enter({.stage = gw::battle::Stage::Finished});
    const auto got = submit_end(page);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::optional(EndBattleOutcome::Closed));
    const auto queries = this->queries();
    // One query means the first submit was accepted and none was repeated.
    ASSERT_EQ(queries.size(), 1u);
    // The full string is compared to pin the order and the encoding of the parameters. The code is
    // taken from the page, because it is not a fixed value.
    EXPECT_EQ(
        queries[0],
        "get_id=61&act=7&fexp=120&fres=%CF%EE%E1%E5%E4%E0&vcode=" + end_form(page).vcode +
            "&ftype=bt&min1=1&max1=2&min2=-3&max2=4&sum1=5&sum2=6");
    EXPECT_FALSE(fight().has_value());
}

TEST_F(WorldBattle, a_running_protection_countdown_holds_the_end_submit)
{
    const auto page = enter({.stage = gw::battle::Stage::Finished, .protection_sec = 40, .captcha = "7731"});
    // Checks that the countdown set in the world came through the page and the parser, since the
    // expected deadline below depends on it.
    ASSERT_EQ(end_form(page).protection_sec, 40u);
    const auto got = submit_end(page);
    ASSERT_TRUE(got) << got.error();
    // Holding back counts as success with the fight left open, not as an error.
    EXPECT_EQ(*got, std::optional(EndBattleOutcome::LeftOpen));
    EXPECT_TRUE(world.requests().empty());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::action_queue::executors::battle: battle: not submitting act=7 — «Защита от автобоя» is "
        "already running on the live screen; leaving it for a later re-serve"));
    const auto in = end_retry_in("77123");
    ASSERT_TRUE(in);
    // The deadline is the 40 seconds of the countdown plus 5, so 45 at most. The second below it
    // is room for the time the test itself takes.
    EXPECT_GT(*in, 44.0);
    EXPECT_LE(*in, 45.0);
}

TEST_F(WorldBattle, three_fresh_codes_leave_the_fight_open_for_a_re_serve)
{
    // Three refusals match the three attempts the engine makes, so none of them closes the fight.
    const auto page = enter({.stage = gw::battle::Stage::Finished, .end_refusals = 3});
    const auto got = submit_end(page);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::optional(EndBattleOutcome::LeftOpen));
    const auto queries = this->queries();
    ASSERT_EQ(queries.size(), 3u);
    // Each resubmit carries the code the last answer showed.
    EXPECT_NE(queries[0], queries[1]);
    EXPECT_NE(queries[1], queries[2]);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::action_queue::executors::battle: battle: act=7 did not finalize — retrying with a rotated "
        "token in 250ms"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::action_queue::executors::battle: battle: act=7 still hasn't finalized after 3 attempts — "
        "leaving the fight open for a later re-serve"));
    const auto in = end_retry_in("77123");
    ASSERT_TRUE(in);
    // After giving up, the next try is set at most 61 seconds ahead. Again one second is left for
    // the run of the test.
    EXPECT_GT(*in, 60.0);
    EXPECT_LE(*in, 61.0);
    EXPECT_TRUE(fight().has_value());
}

TEST_F(WorldBattle, a_draw_claim_sends_mode_0_with_the_pages_gr)
{
    // `gr` is set in the world and has to come back in the query, so the test follows it through
    // the page, the parser and the action.
    const auto page = enter({.stage = gw::battle::Stage::Timeout, .gr = "2"});
    const auto& timeout = *std::get<parser::Settled>(page).timeout;
    const auto got = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::ClaimDraw{.vcode = timeout.vcode, .gr = timeout.gr, .reply = std::move(reply)};
    });
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(this->queries(), (std::vector<std::string>{"get_id=61&act=6&mode=0&gr=2&vcode=" + timeout.vcode}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::battle: battle: claim-timeout GET (mode=Draw, gr=2)"));
    EXPECT_FALSE(fight().has_value());
}

TEST_F(WorldBattle, a_finalize_sends_the_step_and_its_code)
{
    // The step is set in the world, and the query must carry it as the page showed it.
    const auto page = enter({.stage = gw::battle::Stage::Finalize, .st = 5});
    const auto& finalize = *std::get<parser::Settled>(page).finalize;
    const auto got = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::FinalizeBattle{.vcode = finalize.vcode, .st = finalize.st, .reply = std::move(reply)};
    });
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(this->queries(), (std::vector<std::string>{"get_id=61&act=5&st=5&vcode=" + finalize.vcode}));
    EXPECT_FALSE(fight().has_value());
}

TEST_F(WorldBattle, a_carve_that_fails_answers_its_fixed_text)
{
    // The id is larger than 32 bits can hold (the limit is 4294967295), so a narrower type on the
    // way would change it in the query.
    const auto page = enter({.stage = gw::battle::Stage::Finished, .carve_uid = 9000000000});
    const auto carve = std::get<parser::Settled>(page).carve;
    ASSERT_TRUE(carve);
    // One fault is enough to fail the carve: unlike a turn, it is not retried, or the second
    // request would have succeeded.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1});
    const auto failed = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::Carve{.form = *carve, .reply = std::move(reply)};
    });
    ASSERT_FALSE(failed);
    // The error is a fixed text without the HTTP status, unlike the one a turn gives.
    EXPECT_EQ(failed.error(), "carve GET failed");

    // The same form is used again: the busy answer did not close the fight, so its code still
    // holds.
    const auto got = act([&](battle_kinds::BattleReply reply) {
        return battle_kinds::Carve{.form = *carve, .reply = std::move(reply)};
    });
    ASSERT_TRUE(got) << got.error();
    // The last query is checked, as the failed carve may have left one before it.
    EXPECT_EQ(this->queries().back(), "get_id=17&type=3&p=4&uid=9000000000&s=6&m=7&vcode=" + carve->vcode);
    EXPECT_FALSE(fight().has_value());
}

TEST_F(WorldBattle, the_start_delay_counts_from_the_fight_logs_first_minute)
{
    // The fight began at 12:00:20 game time; the game's clock shows 12:01:09.5.
    constexpr std::int64_t start = gw::DEFAULT_START_MS / 1000 + 20;
    // The fight is added straight to the world's list and the character is not put into it: the
    // start time is looked up in the fight's log by its id.
    world.edit([](gw::WorldState& state) { state.fights.push_back({.fid = "77123", .started_at = start}); });
    // 69.5 seconds after 12:00:00 gives 12:01:09.5. The odd half second shows how the engine deals
    // with a clock that tells whole seconds.
    world.advance(69500ms);
    auto events = rozuz_ovezoz::tasks::channels::try_take_receiver(harness.context().battle->events);
    ASSERT_TRUE(events);
    const auto ports = rozuz_ovezoz::plugins::battle::init_ports::battle_ports(harness.context());
    // The callback returns at once, so a pause asked of it costs no real time. The 2 is the delay
    // in minutes, counted from 12:00:00 and not from 12:00:20.
    rozuz_ovezoz::plugins::battle::actions::resolve_start_delay(ports, "77123", 2, [](std::chrono::milliseconds) {
        return true;
    });
    EXPECT_EQ(this->queries("/logs.fcg"), (std::vector<std::string>{"fid=77123"}));
    // The login's settings push came first.
    std::optional<std::optional<std::uint32_t>> resolved;
    // Reads the queue until it is empty and passes over other events. The outer optional tells
    // whether the event came at all, the inner one whether it held a wait.
    while (auto event = events->try_recv())
    {
        if (const auto* got = std::get_if<ruzad_ived::plugins::battle::event::StartDelayResolved>(&*event))
        {
            resolved = got->wait_ms;
        }
    }
    ASSERT_TRUE(resolved);
    const auto wait = *resolved;
    ASSERT_TRUE(wait);
    // The target is 12:02:00. The Date header's whole second (09:01:09 UTC)
    // is taken as its middle, so the engine's clock reads 12:01:09.5: 50.5 s
    // ahead, and the half second on top.
    EXPECT_LE(*wait, 51000U);
    EXPECT_GT(*wait, 50900U);
    // The record is copied out within this statement, so the lock is not held during the checks.
    const auto record =
        *rozuz_ovezoz::locks::read_named(harness.context().battle->timed_resume.record, pb::TIMED_RESUME_SLOT);
    EXPECT_TRUE(record.armed);
    // `start - 20` is the full minute, 12:00:00, and 120 seconds more give 12:02:00. The half
    // second on top is part of the wait, not of the stored target.
    EXPECT_EQ(record.target_unix_secs, static_cast<std::uint64_t>(start - 20 + 120));
}

} // namespace

} // namespace world_battle_test
