/*
 * Checks a map action from end to end: the path it requests, the outcome made from the reply, and
 * what the reply leaves in the stored page, the cooldown and the emitted events. The fixture puts
 * a reply on a local test server and runs the executor through the engine's movement ports; the
 * tests then read the outcome, the request log and the event lists. The drink tests build on the
 * same route and add the fatigue. Event lists are never cleared within a test, so later counts
 * include the earlier replies.
 */
#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"

namespace map_action_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace mv = rozuz_ovezoz::plugins::movement::executor;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using test_support::Reply;

// Parameters keep the order given and the cache buster comes last, even when there are no others.
// Keys are encoded like values: a bare & or = in one would otherwise split the query in the wrong
// place.
TEST(MapActionPath, encodes_keys_and_values_byte_by_byte_and_ends_with_the_cache_buster)
{
    EXPECT_EQ(
        mv::map_action_path("map_act_ajax.php", {{"act", "1"}, {"sm", "a b"}}, "0.000000001"),
        "gameplay/ajax/map_act_ajax.php?act=1&sm=a%20b&r=0.000000001");
    // Values are escaped as UTF-8 bytes, so "Нет" gives two bytes for every letter, although the
    // reply bodies in these tests are cp1251. The marks - _ . ~ pass unescaped.
    EXPECT_EQ(
        mv::map_action_path("map_act_ajax.php", {{"msg", "Нет"}, {"vcode", "Ab9-_.~"}}, "0.5"),
        "gameplay/ajax/map_act_ajax.php?msg=%D0%9D%D0%B5%D1%82&vcode=Ab9-_.~&r=0.5");
    EXPECT_EQ(mv::map_action_path("fish_ajax.php", {}, "0.1"), "gameplay/ajax/fish_ajax.php?r=0.1");
    EXPECT_EQ(mv::map_action_path("x.php", {{"a&b", "c=d"}}, "0.1"), "gameplay/ajax/x.php?a%26b=c%3Dd&r=0.1");
}

// The name is put into the request path, so it must be lowercase letters and underscores followed
// by .php at the very end. The refused names try an empty stem, a capital, a digit, a folder, a
// query and a longer suffix.
TEST(MapActionPath, only_bare_ajax_script_names_are_sent)
{
    for (const auto* script : {"map_act_ajax.php", "fish_ajax.php", "a.php"})
    {
        EXPECT_TRUE(mv::valid_map_action_script(script)) << script;
    }
    for (const auto* script : {"", ".php", "Map.php", "../main.php", "x.php?a=1", "x.phpx", "a/b.php", "x1.php"})
    {
        EXPECT_FALSE(mv::valid_map_action_script(script)) << script;
    }
}

const std::string AJAX = "/gameplay/ajax/map_act_ajax.php";

class MapAction : public test_support::ActionFixture
{
protected:
    // The body is written in UTF-8 here and encoded to cp1251 for the wire. The route is set again
    // on every call, which lets one test play several replies in turn.
    movement_kinds::MapActionOutcome act(std::string body, int status = 200)
    {
        server.on("GET", AJAX, Reply{.status = status, .headers = {}, .body = common::cp1251::encode(body)});
        return mv::map_action(
            rozuz_ovezoz::engine::movement_ports(ctx()),
            "map_act_ajax.php",
            {{"act", "1"}, {"vcode", "v1"}});
    }

    // A stored map page with its gti, one adjacent tile and one button.
    void store_page()
    {
        // The page is written straight into its slot, so the setup emits no movement:map-page
        // event and the counts below belong to the replies alone.
        ruzad_ived::page::MapPage page;
        page.outbound_gti = "7";
        page.outbound_timeout_sec = 7;
        page.adjacents = {ruzad_ived::page::AdjacentCell{.vcode = "c1", .col = 79, .row = 37}};
        page.mapbt = {ruzad_ived::page::button::PageButton{}};
        page.current_pos = {80, 36};
        *rozuz_ovezoz::locks::write_named(ctx().movement->map_page, "test") = page;
    }

    std::optional<ruzad_ived::page::MapPage> stored_page()
    {
        return rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx()));
    }

    // Sets the state in which a cooldown that comes with a message reloads the frame: the native
    // map switched off and the map as the current page. The inner block lets go of the settings
    // lock before the page lock is taken.
    void native_map_off_on_the_map()
    {
        {
            auto data = rozuz_ovezoz::locks::lock_named(ctx().settings_data->data, rozuz_ovezoz::settings::DATA_SLOT);
            data->plugins["movement"] = nlohmann::json{{"nativeMap", false}};
        }
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") =
            ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Map};
    }

    // A reload event without a source shows as an empty string instead of dropping out, so the
    // length of the list is the number of reloads.
    std::vector<std::string> reload_sources() const
    {
        std::vector<std::string> out;
        for (const auto& text : event_texts("frame:reload"))
        {
            out.push_back(nlohmann::json::parse(text).value("source", ""));
        }
        return out;
    }
};

// Flattens an outcome to one line, so the case tables can list plain text. A finished action reads
// "done", the number of messages, the tail in quotes, the cooldown, and "quiet" or "popup".
std::string describe(const movement_kinds::MapActionOutcome& outcome)
{
    return std::visit(
        []<class T>(const T& got) -> std::string {
            // The branch has to be chosen at compile time, because the alternatives have different
            // fields. An alternative not named here falls to the last branch and reads as
            // "failed", so a new one needs its own branch.
            if constexpr (std::is_same_v<T, movement_kinds::MapActionDone>)
            {
                return "done " + std::to_string(got.messages.size()) + " '" + got.tail + "' " +
                       std::to_string(got.cooldown) + (got.no_message ? " quiet" : " popup");
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionRefused>)
            {
                return "refused " + got.detail.value_or("-");
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionReload>)
            {
                return "reload";
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnreachable>)
            {
                return "unreachable";
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionDeferred>)
            {
                return "deferred " + got.message + " " + std::to_string(got.cooldown);
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnrecognized>)
            {
                return "unrecognized " + got.reason;
            }
            else
            {
                return "failed";
            }
        },
        outcome);
}

TEST_F(MapAction, each_reply_tag_gives_its_outcome)
{
    struct Case
    {
        std::string body;
        std::string expected;
        int status = 200;
    };

    // A tag must match as a whole, so RESOLVED is not RESO. Fields are split at @: "RESO@[]@[0]"
    // has 3, below the 5 needed, while what follows the fifth is joined again as the tail "a@b". A
    // single empty message is counted yet stays quiet. An ERR detail is trimmed, and an array in
    // its place is dropped. A cooldown of 100000 is held at 65535, the largest 16-bit value. A
    // leading @ is an untagged reply: a refusal if it has a message, otherwise unrecognized.
    // Status 503 is kept apart from 404.
    const std::vector<Case> cases = {
        {"F5", "reload"},
        {"QUEST", "reload"},
        {"ERR", "refused -"},
        {"ERR@", "refused -"},
        {"ERR@[1,2]", "refused -"},
        {"ERR@ Нет прохода ", "refused Нет прохода"},
        {"MESS@[\"Подождите\",0,30]", "deferred Подождите 30"},
        {"MESS@[\"x\",0,100000]", "deferred x 65535"},
        {"MESS", "deferred  0"},
        {"MESS@not json", "deferred  0"},
        {"RESO@[]@[0]@[]@[0]", "done 0 '' 0 quiet"},
        {"RESO@[\"\"]@[0]@[]@[0]@a@b", "done 1 'a@b' 0 quiet"},
        {"RESO@[]@[0]", "unrecognized RESO response has 3 fields, expected ≥5"},
        {"@[\"  Нельзя  \"]@[0]@[]@[0]", "refused Нельзя"},
        {"@[]@[0]@[]@[0]", "unrecognized unrecognized RESO body: \"@[]@[0]@[]@[0]\""},
        {"OK", "unrecognized unrecognized RESO body: \"OK\""},
        {"", "unrecognized unrecognized RESO body: \"\""},
        {"RESOLVED@[]@[0]@[]@[0]", "unrecognized unrecognized RESO body: \"RESOLVED@[]@[0]@[]@[0]\""},
        {"x", "unreachable", 503},
        {"x", "failed", 404},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(describe(act(c.body, c.status)), c.expected) << c.body;
    }
}

TEST_F(MapAction, the_request_carries_the_parameters_in_order)
{
    (void)act("RESO@[]@[0]@[]@[0]");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].target.starts_with(AJAX + "?act=1&vcode=v1&r=0.")) << requests[0].target;
    // The nine at the end are the digits after "0.", so the cache buster has a fixed width.
    EXPECT_EQ(requests[0].target.size(), AJAX.size() + std::string("?act=1&vcode=v1&r=0.").size() + 9);

    server.clear_requests();
    // The name is checked before anything is sent. The caller gets the same outcome as for a 404,
    // and the request log shows the difference.
    EXPECT_EQ(describe(mv::map_action(rozuz_ovezoz::engine::movement_ports(ctx()), "../main.php", {})), "failed");
    EXPECT_TRUE(server.requests().empty()) << "a script outside the ajax folder is never requested";
}

TEST_F(MapAction, a_reload_reply_asks_the_frame_once_from_the_ajax_source)
{
    common::log::ScopedCapture capture;
    (void)act("QUEST");
    // Exactly one reload must go out, and its source tells it from the reload caused by a
    // cooldown.
    EXPECT_EQ(reload_sources(), std::vector<std::string>{"movement-ajax"});
    const auto lines = capture.lines();
    // A QUEST reply is logged with the F5 wording too, since both tags give the reload outcome.
    EXPECT_EQ(
        std::count_if(
            lines.begin(),
            lines.end(),
            [](const std::string& line) { return line.find("map_act_ajax.php returned F5") != std::string::npos; }),
        1);
}

TEST_F(MapAction, a_result_updates_the_stored_page_and_a_cooldown_is_armed)
{
    store_page();
    // A map field of [0] brings no new map, so the gti, the step wait and the neighbours stay,
    // while the button list is replaced by the reply's empty one.
    ASSERT_EQ(describe(act("RESO@[]@[0]@[]@[0]")), "done 0 '' 0 quiet");
    auto page = stored_page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->outbound_gti, "7") << "no new map: the gti stays";
    EXPECT_EQ(page->outbound_timeout_sec, 7);
    EXPECT_EQ(page->adjacents.size(), 1u);
    EXPECT_TRUE(page->mapbt.empty()) << "the buttons follow the reply";
    EXPECT_FALSE(page->flag);
    EXPECT_TRUE(event_texts("movement:timeout").empty());

    // The 12 serves twice: as the gti "12" and as a step wait of 12 seconds. The two triples after
    // it replace the one stored neighbour.
    ASSERT_EQ(describe(act("RESO@[]@[12,[[1001,991,\"n1\"],[1002,991,\"n2\"]]]@[]@[1]")), "done 0 '' 0 quiet");
    page = stored_page();
    EXPECT_EQ(page->outbound_gti, "12");
    EXPECT_EQ(page->outbound_timeout_sec, 12) << "the step wait follows the new map";
    ASSERT_EQ(page->adjacents.size(), 2u);
    EXPECT_EQ(page->adjacents[1].vcode, "n2");
    EXPECT_TRUE(page->flag) << "a dis_map flag with no cooldown marks the page";
    EXPECT_EQ(event_texts("movement:map-page").size(), 2u);

    // A cooldown with a message reloads a map frame; without one it only arms.
    native_map_off_on_the_map();
    // The last field [1,[0,20]] holds the flag and a cooldown of 20 seconds. The message makes it
    // a popup, and with the page state set above that leads to a reload.
    ASSERT_EQ(describe(act("RESO@[\"Вы выпили\"]@[0]@[]@[1,[0,20]]")), "done 1 '' 20 popup");
    EXPECT_TRUE(stored_page()->flag) << "a set flag is never cleared by a reply";
    EXPECT_EQ(reload_sources(), std::vector<std::string>{"map-cooldown-refresh"});
    const auto timeouts = event_texts("movement:timeout");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(timeouts[0])["kind"], "work");
    // One second of slack: time may pass between arming the cooldown and announcing what is left
    // of it.
    EXPECT_GE(nlohmann::json::parse(timeouts[0])["secs"].get<int>(), 19);
    EXPECT_TRUE(rozuz_ovezoz::plugins::movement::map_cooldown_active(
                    *ctx().movement,
                    rozuz_ovezoz::proxy_state::request_window::unix_now_ms())
                    .has_value());
    // The same cooldown without a message. The reload list still has its one entry, so the message
    // is what decides.
    ASSERT_EQ(describe(act("RESO@[]@[0]@[]@[1,[0,20]]")), "done 0 '' 20 quiet");
    EXPECT_EQ(reload_sources().size(), 1u) << "no message: no reload";
}

TEST_F(MapAction, a_deferral_arms_its_cooldown_and_an_untagged_refusal_keeps_the_map)
{
    store_page();
    // The third element is the wait: 30 seconds arm a "work" timeout just as a finished action's
    // cooldown does.
    ASSERT_EQ(describe(act("MESS@[\"Подождите\",0,30]")), "deferred Подождите 30");
    const auto timeouts = event_texts("movement:timeout");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(timeouts[0])["kind"], "work");
    (void)act("MESS");
    EXPECT_EQ(event_texts("movement:timeout").size(), 1u) << "no seconds: nothing armed";

    // The reply does bring a map with gti 12, but without a tag it counts as a refusal. The stored
    // gti stays 7, while the buttons are still replaced.
    ASSERT_EQ(describe(act("@[\"Нельзя\"]@[12,[[1001,991,\"n1\"]]]@[]@[0]")), "refused Нельзя");
    const auto page = stored_page();
    EXPECT_EQ(page->outbound_gti, "7") << "an untagged refusal drops the new map";
    EXPECT_TRUE(page->mapbt.empty());
}

class DrinkExecutor : public MapAction
{
protected:
    ms::DrinkOutcome drink(std::string body, int status = 200, bool sm = true)
    {
        server.on("GET", AJAX, Reply{.status = status, .headers = {}, .body = common::cp1251::encode(body)});
        // The reply slot of the action stays unanswered: the outcome is taken from the return
        // value. The `sm` switch ends up in the query as 1 or 0.
        movement_kinds::Drink action{.vcode = "d1", .reply = test_support::unanswered<ms::DrinkOutcome>(), .sm = sm};
        return mv::drink(rozuz_ovezoz::engine::movement_ports(ctx()), action);
    }
};

TEST_F(DrinkExecutor, a_drink_lowers_the_fatigue_and_reports_the_cooldown)
{
    // A drink takes 3 off the fatigue. Starting at 2 tests the lower bound: the result must be 0
    // and not wrap below it.
    rozuz_ovezoz::stores::player_state::set_fatigue(ctx().proxy_state->player_state, *sink, 2);
    EXPECT_EQ(
        drink("RESO@[\"Вы попили воды\"]@[0]@[]@[1,[0,40]]"),
        (ms::DrinkOutcome{.kind = ms::DrinkOutcome::Kind::Ok, .cooldown_secs = 40}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].target.starts_with(AJAX + "?act=1&vcode=d1&sm=1&r=0.")) << requests[0].target;
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state);
    EXPECT_EQ(player.fatigue, 0) << "2 less 3 stops at 0";
    EXPECT_TRUE(player.fatigue_known);
    EXPECT_EQ(event_texts("player:tiredness"), std::vector<std::string>{"{\"tiredness\":0}"});

    rozuz_ovezoz::stores::player_state::set_fatigue(ctx().proxy_state->player_state, *sink, 50);
    // The log is emptied so that at(0) is the second drink's request.
    server.clear_requests();
    EXPECT_EQ(drink("RESO@[]@[0]@[]@[0]", 200, false).kind, ms::DrinkOutcome::Kind::Ok);
    EXPECT_NE(server.requests().at(0).target.find("&sm=0&"), std::string::npos);
    // 50 less 3, away from the bound. This reply has no cooldown and no message and still counts
    // as a drink that went through.
    EXPECT_EQ(rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state).fatigue, 47);
}

TEST_F(DrinkExecutor, every_other_reply_maps_to_its_drink_outcome)
{
    using K = ms::DrinkOutcome::Kind;

    struct Case
    {
        std::string body;
        int status;
        ms::DrinkOutcome expected;
    };

    // Both kinds of refusal, ERR and the untagged message, become ServerReject with the text as
    // the reason when there is one. A deferral and a reply that cannot be read both become
    // Skippable: they differ in the reason alone.
    const std::vector<Case> cases = {
        {"ERR@Тут нет воды", 200, {.kind = K::ServerReject, .reason = "Тут нет воды"}},
        {"ERR", 200, {.kind = K::ServerReject}},
        {"@[\"Нельзя\"]@[0]@[]@[0]", 200, {.kind = K::ServerReject, .reason = "Нельзя"}},
        {"F5", 200, {.kind = K::Reload}},
        {"MESS@[\"Подождите\",0,5]", 200, {.kind = K::Skippable, .reason = "Подождите"}},
        {"OK", 200, {.kind = K::Skippable, .reason = "unrecognized RESO body: \"OK\""}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(drink(c.body, c.status), c.expected) << c.body;
    }
    // A 503 is told apart from a 404, as with the plain map action.
    EXPECT_EQ(drink("x", 503).kind, K::Unavailable);
    EXPECT_EQ(drink("x", 404).kind, K::Failed);
    EXPECT_TRUE(event_texts("player:tiredness").empty()) << "only a drink that went through changes the fatigue";
}

} // namespace

} // namespace map_action_test
