// The real engine walks the stand-in world of the game world double: the
// movement driver, the action dispatcher and the page hook, start to finish;
// and island mode takes the character from the planar gate to its spot.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/timers/timers.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"

namespace world_walk_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace island = rozuz_ovezoz::plugins::movement::island::channel;
namespace sq = rozuz_ovezoz::sequences;
namespace seq = ruzad_ived::plugins::sequences::records;
using namespace std::chrono_literals;

// The two teleports of the stand-in world the walk uses, and where it starts.
constexpr gw::Cell OUTPOST_TELEPORT{92, 48}; // "9-303"
// Far to the south-east of the start. A route here is short when it goes through the outpost
// teleport, which is how the tests get a plan with both steps and a transit in it.
constexpr gw::Cell TRACT_TELEPORT{105, 85};  // "27-286"
// Three columns west of the outpost teleport on the same row, so the walking part of the routes
// takes a few seconds.
constexpr gw::Cell START{89, 48};
constexpr std::string_view NICK = "Путник";

gw::WorldOptions stand_in_options()
{
    gw::WorldOptions options;
    options.map = gw::stand_in_world();
    // A real travel timer on a running clock: a step sent before it ran
    // out would get the double's MESS answer.
    options.move_cooldown = 1s;
    // With the clock running, the one-second timer really elapses between steps, which is why the
    // tests wait for states and do not read them straight after a send.
    options.real_time = true;
    options.default_content = false;
    return options;
}

// Commands go in through send, and results are read in three places: the driver's published
// states, the requests the double received and the character the double holds. The tests compare
// them with one another.
class WorldWalk : public ::testing::Test
{
protected:
    // The walker is the first character added, and the tests reach it as `characters[0]` when they
    // edit the world.
    WorldWalk()
    {
        world.add_character({.nick = std::string(NICK), .password = "pw", .cell = START});
        // Both ends are needed: one to step into and the other as the destination.
        world.edit([](gw::WorldState& state) { state.teleports = {OUTPOST_TELEPORT, TRACT_TELEPORT}; });
    }

    // Logs in, starts the dispatcher and the movement plugin, and shows the
    // map through the local proxy, as the game frame would.
    void start_engine()
    {
        // The recorder is put in before the engine starts, so popups raised from the start on can
        // be read by popup_titles.
        harness.context().notifier = notifier;
        const auto started = test_support::start_movement_fixture(harness, std::string(NICK), "pw", true);
        ASSERT_TRUE(started) << started.error();
    }

    void send(ms::MovementEvent event)
    {
        test_support::send_movement_event(harness, std::move(event));
    }

    // The placeholder gives a timed-out wait something to print when the driver has published
    // nothing.
    std::string last_state() const
    {
        const auto all = states();
        return all.empty() ? std::string("no state") : all.back();
    }

    // The full history since the harness was built. clear_requests does not shorten it, unlike
    // requests_to.
    std::vector<std::string> states() const
    {
        std::vector<std::string> out;
        for (const auto& event : harness.events_named("movement:state"))
        {
            out.push_back(event.payload.dump());
        }
        return out;
    }

    // Looks at the newest state alone. After a second WalkTo it would still be true until the
    // driver publishes its next state. The quotes keep the name from matching inside a longer one.
    bool arrived() const
    {
        const auto all = states();
        return !all.empty() && all.back().find("\"Arrived\"") != std::string::npos;
    }

    // Requests since the last clear_requests, in the order the double recorded them. Tests index
    // into the result, so they clear the log after the engine has started.
    std::vector<gw::WorldRequest> requests_to(std::string_view path) const
    {
        std::vector<gw::WorldRequest> out;
        for (auto& request : world.requests())
        {
            if (request.path == path)
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // The popups the walk's notices raised, by title.
    std::vector<std::string> popup_titles() const
    {
        std::vector<std::string> out;
        for (const auto& popup : notifier->popups())
        {
            out.push_back(popup.title);
        }
        return out;
    }

    gw::GameWorld world{stand_in_options()};
    // Takes the world's address, so it has to be declared after the world.
    test_support::ProxyHarness harness{world.base_url(), gw::stand_in_tiles_image()};
    std::shared_ptr<test_support::RecordingNotifier> notifier = std::make_shared<test_support::RecordingNotifier>();
};

// Compares the end of the title, so text in front of it does not matter.
bool route_done_popup(const std::vector<std::string>& titles)
{
    return std::ranges::any_of(titles, [](const std::string& title) { return title.ends_with("Маршрут пройден"); });
}

TEST_F(WorldWalk, the_stand_in_cells_of_the_walk_are_its_tiles)
{
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(OUTPOST_TELEPORT.x, OUTPOST_TELEPORT.y), "9-303");
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(TRACT_TELEPORT.x, TRACT_TELEPORT.y), "27-286");
    const auto map = gw::stand_in_world();
    // The row from the start to the teleport, and 90,50, where the drift of the next test puts the
    // character.
    for (const gw::Cell cell : {START, gw::Cell{90, 48}, gw::Cell{91, 48}, gw::Cell{90, 50}, OUTPOST_TELEPORT})
    {
        EXPECT_TRUE(map->walkable(cell)) << cell.x << "," << cell.y;
    }
}

// One walk that meets a refusal, a drift off the route and a transit. The waits are on the final
// state; what happened on the way is read afterwards from the state history and the request log.
TEST_F(WorldWalk, a_walk_to_a_far_tile_steps_retries_replans_and_takes_the_teleport)
{
    common::log::ScopedCapture capture;
    start_engine();
    // The first step is refused once without a reason; the step after it
    // drifts the character two rows south.
    world.script_fault({.kind = gw::FaultKind::Refused, .path = "/gameplay/ajax/map_ajax.php", .count = 1});
    // The step that is accepted first lands on 90,50 instead of its target, so the rest of the
    // planned route no longer fits and has to be planned again.
    world.edit([](gw::WorldState& state) { state.drifts = {gw::Cell{90, 50}}; });
    world.clear_requests();

    // WalkTo plans the route and StartWalk sets it going. Sent alone, WalkTo leaves the driver in
    // the Planned state.
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return arrived(); }, 30s)) << last_state();

    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->cell, TRACT_TELEPORT);

    // Each step names its target in image coordinates; the refused one goes
    // again after the two-second pause.
    const auto steps = requests_to("/gameplay/ajax/map_ajax.php");
    // The refused step and its repeat make two. From 90,50 the teleport at 92,48 is two columns
    // and two rows away, which takes at least two more, even on the diagonal.
    ASSERT_GE(steps.size(), 4u);
    // Every way east from the start crosses column 90 (image x 1012).
    EXPECT_EQ(steps[0].field("mx"), "1012");
    EXPECT_EQ(steps[1].field("mx"), steps[0].field("mx")) << "the refused step is sent again";
    EXPECT_EQ(steps[1].field("my"), steps[0].field("my"));
    for (const auto& step : steps)
    {
        EXPECT_EQ(step.field("act"), "1");
        EXPECT_TRUE(step.field("vcode").has_value());
    }

    const auto all = states();
    // Searches the states of the whole walk, since short-lived ones such as Retrying are long gone
    // when it ends.
    const auto has = [&](std::string_view text) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& s) {
            return s.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("\"Retrying\""));
    EXPECT_TRUE(has("\"replans_used\":1")) << "the drift re-planned the route once";
    // A second count would mean that the refusal, or the new route itself, had also been taken for
    // a drift.
    EXPECT_FALSE(has("\"replans_used\":2"));
    EXPECT_TRUE(has("\"Cooldown\""));
    EXPECT_TRUE(has("\"cooldown_secs\":1")) << "each step waits the page's travel timer";
    EXPECT_FALSE(has("PausedEvent")) << "no step went before the timer ran out";
    // The front end gets each variant's fields in their written order, not by name.
    const std::vector<std::pair<std::string, std::vector<std::string>>> forms{
        {"Stepping", {"route", "idx", "replans_used", "attempt", "outbound_secs", "stop_requested"}},
        {"Cooldown", {"route", "idx", "replans_used", "cooldown_secs", "stop_requested"}},
        {"Retrying", {"route", "idx", "replans_used", "attempt"}},
    };
    // The raw text is needed here: nlohmann::json keeps an object's keys sorted, so the parsed
    // payloads of events_named cannot show the order in which they were written. ordered_json
    // keeps it.
    const auto wire = harness.sink->wire_payloads("movement:state");
    for (const auto& [variant, members] : forms)
    {
        int seen = 0;
        for (const std::string& text : wire)
        {
            const auto state = nlohmann::ordered_json::parse(text);
            // A state without fields is a bare string, such as "Arrived", and has no members to
            // compare.
            if (!state.is_object() || !state.contains(variant))
            {
                continue;
            }
            ++seen;
            std::vector<std::string> keys;
            for (const auto& [key, value] : state[variant].items())
            {
                keys.push_back(key);
            }
            // Compares the full list, so a missing, an added or a moved field fails.
            EXPECT_EQ(keys, members) << text;
        }
        // Without this count, a variant that did not occur in the walk would pass unchecked.
        EXPECT_GT(seen, 0) << variant;
    }
    EXPECT_EQ(wire.back(), R"("Arrived")");
    const auto timeouts = harness.events_named("movement:timeout");
    EXPECT_TRUE(std::ranges::any_of(timeouts, [](const auto& event) {
        return event.payload == nlohmann::json{{"kind", "step"}, {"secs", 1}};
    }));

    // Into the teleport by its map button, then the destination in image
    // coordinates with the menu's price.
    const auto mains = requests_to("/main.php");
    // `go=dep` steps into the teleport and the request with `get_id=16` names the destination; the
    // test requires both to have been sent.
    const auto enter =
        std::find_if(mains.begin(), mains.end(), [](const gw::WorldRequest& r) { return r.field("go") == "dep"; });
    ASSERT_NE(enter, mains.end());
    const auto select =
        std::find_if(mains.begin(), mains.end(), [](const gw::WorldRequest& r) { return r.field("get_id") == "16"; });
    ASSERT_NE(select, mains.end());
    // Image coordinates are the cell shifted by a fixed offset: 90 is 1012 and 105 is 1027, both
    // 922 more. For rows the offset is 954, so 85 becomes 1039.
    EXPECT_EQ(select->field("x"), "1027");
    EXPECT_EQ(select->field("y"), "1039");
    EXPECT_EQ(select->field("pr"), "10");

    const auto tiles = harness.events_named("player:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.back().payload, "27-286");
    EXPECT_TRUE(test_support::wait_for([&] { return route_done_popup(popup_titles()); })) << "the route-done notice";
}

// A select may have reached the game even when its answer is lost, so the driver has to end the
// route with TransitFailed and neither wait for the server nor repeat the transit.
TEST_F(WorldWalk, an_outage_of_the_teleport_select_ends_the_route_without_a_second_select)
{
    start_engine();
    world.clear_requests();
    std::atomic<bool> scripted{false};
    // The enter request goes to /main.php too, so a fault scripted in advance would hit that one.
    // The observer waits for the select and scripts a single fault when it arrives.
    world.observe([&](const gw::WorldRequest& request) {
        if (request.path == "/main.php" && request.field("get_id") == "16" && !scripted.exchange(true))
        {
            world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1});
        }
    });
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return last_state().find("TransitFailed") != std::string::npos; }, 30s))
        << last_state();
    // Removes the observer, which holds a reference to the local `scripted`, before the checks go
    // on.
    world.observe({});
    const auto mains = requests_to("/main.php");
    EXPECT_EQ(std::ranges::count_if(mains, [](const gw::WorldRequest& r) { return r.field("get_id") == "16"; }), 1);
    EXPECT_EQ(std::ranges::count_if(mains, [](const gw::WorldRequest& r) { return r.field("go") == "dep"; }), 1)
        << "the transit is not run again";
    for (const std::string& state : states())
    {
        EXPECT_EQ(state.find("WaitingServer"), std::string::npos) << state.substr(0, 300);
    }
    // The outage has to leave the character where it was, which shows that the select was not
    // carried out behind the failure.
    EXPECT_NE(world.character(NICK)->cell, TRACT_TELEPORT);
}

// The walk is the one from the far-tile test, which expects the popup. Here the switch is off and
// the same arrival must raise none.
TEST_F(WorldWalk, the_route_done_notice_minds_its_switch_in_the_notification_settings)
{
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Changes one switch of the notification section; the walk itself runs with the settings it
    // had.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "notifications",
        nlohmann::json{{"movementDone", false}});
    ASSERT_TRUE(saved) << saved.error();
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    // The driver tells its notices before it publishes the state they follow.
    ASSERT_TRUE(test_support::wait_for([&] { return arrived(); }, 30s)) << last_state();
    EXPECT_FALSE(route_done_popup(popup_titles()));
}

// The session is lost after the first step, and the route has to survive the new login: the driver
// must carry on with the same destination.
TEST_F(WorldWalk, a_walk_goes_on_after_the_session_expires_and_the_client_logs_in_again)
{
    start_engine();
    world.clear_requests();
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    // Waits for a step to be sent, so the session expires with the walk under way and not before
    // it.
    ASSERT_TRUE(test_support::wait_for([&] { return !requests_to("/gameplay/ajax/map_ajax.php").empty(); }, 20s));
    const std::string session = test_support::expire_and_log_in_again(world, harness, NICK);
    ASSERT_FALSE(session.empty()) << "no relogin";
    EXPECT_TRUE(test_support::wait_for([&] { return arrived(); }, 60s)) << last_state();
    EXPECT_EQ(world.character(NICK)->cell, TRACT_TELEPORT);
    // Arrival alone could come from requests made before the expiry. This asks for a step that
    // carries the new session.
    EXPECT_TRUE(test_support::requested_on_session(world, "/gameplay/ajax/map_ajax.php", session))
        << "no step on the new session";
}

// An answer that cannot be read says nothing about whether the step was made. The driver waits as
// it does for a busy server and then sends the same step again, without ending the route in an
// error.
TEST_F(WorldWalk, a_garbage_map_reply_waits_like_a_busy_server_and_the_walk_goes_on)
{
    common::log::ScopedCapture capture;
    start_engine();
    world.script_fault({.kind = gw::FaultKind::Garbage, .path = "/gameplay/ajax/map_ajax.php", .count = 1});
    world.clear_requests();
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    // One server wait (30 s) on the way.
    ASSERT_TRUE(test_support::wait_for([&] { return arrived(); }, 90s)) << last_state().substr(0, 300);
    EXPECT_EQ(world.character(NICK)->cell, TRACT_TELEPORT);
    const auto steps = requests_to("/gameplay/ajax/map_ajax.php");
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[1].field("mx"), steps[0].field("mx")) << "the unread step is sent again";
    const auto all = states();
    EXPECT_TRUE(
        std::ranges::any_of(all, [](const std::string& s) { return s.find("WaitingServer") != std::string::npos; }));
    for (const std::string& state : all)
    {
        EXPECT_EQ(state.find("Error"), std::string::npos) << state.substr(0, 300);
        // States go to the front end as text. A small limit catches an answer body that has been
        // copied into one of them.
        EXPECT_LT(state.size(), 4096u) << "no answer bytes reach the screen";
    }
}

// The character's one timer, `id` with `action`, due at the server's time now.
void timer_due_now(
    rozuz_ovezoz::engine::context::EngineContext& context,
    const std::string& id,
    const nlohmann::json& action)
{
    // The time comes from the engine's idea of the server's clock, not the machine's, because that
    // is the clock named for the timer.
    const auto ms_of_day = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock);
    ASSERT_TRUE(ms_of_day);
    // Whole seconds of the day, split below into hour, minute and second. For example 45296789 ms
    // gives 45296 s, which is 12:34:56: 45296 / 3600 is 12, 45296 / 60 % 60 is 34 and 45296 % 60
    // is 56.
    const std::uint32_t now = *ms_of_day / 1000;
    const nlohmann::json timer{
        {"id", id},
        {"enabled", true},
        {"action", action},
        {"trigger", {{"kind", "at"}, {"hour", now / 3600}, {"minute", now / 60 % 60}, {"second", now % 60}}},
        {"repeatSecs", nullptr},
        {"armedAtMs", 0},
    };
    // The list is written with this one timer in it. The ASSERTs return from the helper alone, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop their own test.
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "timers",
        nlohmann::json{{"timers", nlohmann::json::array({timer})}}));
    // Publishes the settings after the save, so what goes out already holds the new timer.
    rozuz_ovezoz::settings::activation::push_and_publish(context);
}

// The longest straight walk of at most eight steps from the start that
// keeps off the teleports.
gw::Cell straight_walk_target()
{
    // Each direction is followed cell by cell until a cell is blocked, is a teleport or the eight
    // steps are used up. With no free neighbour the result is the start itself, which the caller
    // sees as distance 0.
    const auto map = gw::stand_in_world();
    gw::Cell best = START;
    int longest = 0;
    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
    {
        int steps = 0;
        gw::Cell at = START;
        while (steps < 8)
        {
            // The sums are done in int and cast back to the cell's unsigned type. Eight steps from
            // 89,48 stay well above zero, so the cast does not wrap.
            const gw::Cell next{static_cast<std::uint16_t>(at.x + dx), static_cast<std::uint16_t>(at.y + dy)};
            // A teleport ends the line before its cell, so the walk does not stop on one or pass
            // over it.
            if (!map->walkable(next) || next == OUTPOST_TELEPORT || next == TRACT_TELEPORT)
            {
                break;
            }
            at = next;
            ++steps;
        }
        // A strict comparison: of two equally long lines the one tried first is kept, in the order
        // west, east, north, south.
        if (steps > longest)
        {
            longest = steps;
            best = at;
        }
    }
    return best;
}

// An item use that comes due during a walk has to fit between two steps, without ending the route
// and without waiting for its end.
TEST_F(WorldWalk, a_timers_item_use_due_during_a_long_walk_runs_at_the_next_steps_cooldown)
{
    common::log::ScopedCapture capture;
    const std::string cup = "Чаша Айрис";
    world.edit([&](gw::WorldState& state) {
        state.characters[0].inventory = {
            {.uid = 903, .name = cup, .count = 5, .im = 6, .durability = 1, .usable = true}};
    });
    // Reads the stack from the double. Five at first, so one use shows as four; a stack that is
    // gone reads as 0.
    const auto carried = [&] {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.name == cup)
            {
                return item.count;
            }
        }
        return 0U;
    };
    const gw::Cell target = straight_walk_target();
    // The target lies on a straight line from the start, so one of the two terms is zero and the
    // sum is the number of steps.
    const int distance = std::abs(target.x - START.x) + std::abs(target.y - START.y);
    // Too short a walk could end before the timer fires, and the test would then prove nothing.
    ASSERT_GE(distance, 5) << "no long straight walk from the start";
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    rozuz_ovezoz::plugins::init_timers_plugin(context);

    world.clear_requests();
    send(ms::event::WalkTo{
        .tile = rozuz_ovezoz::stores::player_state::tile_label_at(target.x, target.y).value_or(""),
        .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return !requests_to("/gameplay/ajax/map_ajax.php").empty(); }, 30s));

    // The timer comes due now, with the walk under way.
    ASSERT_NO_FATAL_FAILURE(
        timer_due_now(context, "t1", {{"kind", "useItem"}, {"item", "chasha_ayris"}, {"count", 1}}));

    // Ends on whichever comes first, the use or the arrival, so a use that came too late shows up
    // below as a failed expectation and not as a timeout.
    ASSERT_TRUE(test_support::wait_for([&] { return carried() == 4U || arrived(); }, 60s)) << last_state();
    // Taken straight after the wait, since the walk goes on in the meantime.
    const bool walking_when_used = !arrived();
    const std::size_t steps_when_used = requests_to("/gameplay/ajax/map_ajax.php").size();
    ASSERT_TRUE(test_support::wait_for([&] { return arrived(); }, 60s)) << last_state();
    // Asked apart from the first wait: it tells an item that was not used at all from one used
    // after the walk had ended.
    ASSERT_TRUE(test_support::wait_for([&] { return carried() == 4U; }, 20s)) << "the item was never used";
    EXPECT_TRUE(walking_when_used) << "the item waited for the end of the walk";
    const std::size_t steps = requests_to("/gameplay/ajax/map_ajax.php").size();
    EXPECT_LT(steps_when_used, steps) << "steps went on after the use";
    // A step that had to be sent again would add a request, so the distance is a lower bound.
    EXPECT_GE(steps, static_cast<std::size_t>(distance));
    EXPECT_EQ(world.character(NICK)->cell, target) << "the walk ended where it was going";
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("timers: t1 fired — «Чаша Айрис»") != std::string::npos;
    }));
}

// The game's reading comes with a map page; between pages the engine works the value out itself
// and publishes it after each step.
TEST_F(WorldWalk, each_step_of_a_walk_shows_the_tiredness_it_is_known_to_have_reached)
{
    // The map page the frame shows tells the game's own reading.
    world.edit([](gw::WorldState& state) { state.characters[0].tiredness = 20; });
    start_engine();
    ASSERT_EQ(rozuz_ovezoz::proxy_state::snapshot_player_state(*harness.context().proxy_state).fatigue, 20);
    // The number of readings published so far is the index of the first one that belongs to the
    // walk.
    const std::size_t before = harness.events_named("player:tiredness").size();
    world.clear_requests();

    send(ms::event::WalkTo{.tile = "9-303", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return arrived(); }, 30s)) << last_state();

    const std::size_t steps = requests_to("/gameplay/ajax/map_ajax.php").size();
    ASSERT_GE(steps, 3u);
    const auto tiredness = harness.events_named("player:tiredness");
    ASSERT_GE(tiredness.size(), before + steps) << "one reading after every step";
    // Two points a step: 20 on the page, 22 after the first step and 24 after the second.
    EXPECT_EQ(tiredness[before].payload, (nlohmann::json{{"tiredness", 22}}));
    EXPECT_EQ(tiredness[before + 1].payload, (nlohmann::json{{"tiredness", 24}}));
}

TEST_F(WorldWalk, a_drink_at_a_spring_goes_through_the_map_action_and_lowers_the_fatigue)
{
    common::log::ScopedCapture capture;
    world.edit([](gw::WorldState& state) {
        // The spring is put under the character, so the drink needs no walking first.
        state.springs = {START};
        state.characters[0].tiredness = 20;
    });
    start_engine();
    // Sets the engine's own figure to the double's, so the drop checked below starts from a known
    // 20.
    rozuz_ovezoz::stores::player_state::set_fatigue(harness.context().proxy_state->player_state, *harness.sink, 20);
    world.clear_requests();

    send(ms::event::DrinkNow{});
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto all = states();
            return !all.empty() && all.back().find("ManualDrinkCooldown") != std::string::npos;
        },
        20s))
        << last_state() << [&] {
               // Streamed into the assertion, so it is built when the wait fails and then shows
               // the driver's and the map action's log lines.
               std::string all;
               for (const auto& line : capture.lines())
               {
                   if (line.find("movement") != std::string::npos || line.find("mapaction") != std::string::npos)
                   {
                       all += line.substr(0, 300) + "\n";
                   }
               }
               return all;
           }();

    const auto drinks = requests_to("/gameplay/ajax/map_act_ajax.php");
    ASSERT_EQ(drinks.size(), 1u);
    EXPECT_EQ(drinks[0].field("act"), "1");
    EXPECT_EQ(drinks[0].field("sm"), "1") << "the map page lists adjacent cells";
    EXPECT_TRUE(drinks[0].query.starts_with("act=1&vcode=")) << drinks[0].query;
    // The engine takes its own estimate down from 20 to 17, while the double goes from 20 to 10.
    // The two are counted separately, and the engine's figure is what the screen shows.
    EXPECT_EQ(rozuz_ovezoz::proxy_state::snapshot_player_state(*harness.context().proxy_state).fatigue, 17);
    const auto tiredness = harness.events_named("player:tiredness");
    ASSERT_FALSE(tiredness.empty());
    EXPECT_EQ(tiredness.back().payload["tiredness"], 17);
    EXPECT_EQ(world.character(NICK)->tiredness, 10) << "the world took its own share off";
}

// A sequence's walk step over the movement driver: it asks for a tracked
// route, waits for its report and carries out Stop and Pause by cancelling it.
class WorldSequenceWalk : public WorldWalk
{
protected:
    // Starts a run and returns the receiving end of its result; the sending end goes to the
    // runner, which answers once. A refused start is reported here, and the receiver is returned
    // all the same.
    rt::OneshotReceiver<sq::RunResult> start(std::vector<seq::ActionStep> steps, bool unattended = false)
    {
        auto [done, result] = rt::oneshot<sq::RunResult>();
        auto started = sq::control::start_sequence(
            *harness.context().sequences,
            seq::ActionSequence{
                .return_span = std::nullopt,
                .id = "walk",
                .name = "Поход",
                .steps = std::move(steps),
                .quiet = false,
                .unattended = unattended,
                .silent = false,
                .chat_kind = 0},
            std::move(done));
        EXPECT_TRUE(started) << (started ? "" : started.error());
        // `result` is a structured binding, which is not moved implicitly on return, so the move
        // has to be written out.
        return std::move(result);
    }

    // Waits up to 60 seconds. A run that does not report becomes a Failed result, so the caller's
    // comparison fails with a readable value and does not hang.
    static sq::RunResult finish(rt::OneshotReceiver<sq::RunResult>& result)
    {
        auto got = result.recv_until(rt::Clock::now() + 60s);
        EXPECT_TRUE(got.has_value()) << "no run result";
        return got ? *got : sq::RunResult(sq::result::Failed{"no result"});
    }

    nlohmann::json run_state()
    {
        // Null as long as no run has been published; callers check is_object before they read a
        // field, or compare with null to show that nothing started.
        return sq::control::read_sequences_state(*harness.context().sequences)["run"];
    }

    // Waits until the published run is done or failed.
    bool wait_run_end()
    {
        // A failed run ends the wait as well, so the caller can print its state at once and need
        // not sit out the 90 seconds.
        return test_support::wait_for(
            [&] {
                const auto run = run_state();
                return run.is_object() && (run["phase"] == "done" || run["phase"] == "failed");
            },
            90s);
    }
};

TEST_F(WorldSequenceWalk, a_walk_step_walks_to_its_tile_and_the_run_goes_on)
{
    start_engine();
    // The zero-second pause is there to be the step after the walk: the run can complete only if
    // the walk step's report lets it go on.
    auto result = start({seq::WalkToTile{.tile = "9-303"}, seq::PauseSeconds{.seconds = 0}});
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(world.character(NICK)->cell, OUTPOST_TELEPORT);
    EXPECT_EQ(run_state()["phase"], "done");
}

TEST_F(WorldSequenceWalk, a_walk_step_refuses_to_start_over_a_walk_under_way)
{
    start_engine();
    // WalkTo without StartWalk: the route is planned but nobody is moving. That is already enough
    // for the walk step to refuse, so a route set up by the player is not overwritten.
    send(ms::event::WalkTo{.tile = "27-286", .origin = ms::WalkOrigin::Player});
    ASSERT_TRUE(test_support::wait_for([&] { return last_state().find("\"Planned\"") != std::string::npos; }, 20s))
        << last_state();
    // Run as unattended, where the refusal still has to end the run with its reason instead of
    // being tried again.
    auto result = start({seq::WalkToTile{.tile = "9-303"}}, true);
    EXPECT_EQ(
        finish(result),
        sq::RunResult(sq::result::Failed{"маршрут уже активен — остановите его перед запуском последовательности"}));
    EXPECT_EQ(world.character(NICK)->cell, START) << "not retried, nothing walked";
}

TEST_F(WorldSequenceWalk, a_pause_during_a_walk_cancels_the_route_and_the_run_pauses_inside)
{
    start_engine();
    auto result = start({seq::WalkToTile{.tile = "27-286"}});
    // Waits for the first step to be sent, so the pause meets a walk and not a plan.
    ASSERT_TRUE(test_support::wait_for([&] { return !requests_to("/gameplay/ajax/map_ajax.php").empty(); }, 20s));
    ASSERT_TRUE(sq::control::send_sequence_command(*harness.context().sequences, sq::command::Pause{}));
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto run = run_state();
            return run.is_object() && run["phase"] == "paused";
        },
        30s))
        << run_state().dump();
    // The run stays on step 1 of 1. The cancelled route does not count as a finished step, so
    // resuming would take up the same one.
    EXPECT_EQ(run_state()["detail"], "шаг 1/1: Идти к 27-286 — продолжится с того же места");
    EXPECT_NE(world.character(NICK)->cell, TRACT_TELEPORT) << "the walk was cancelled on the way";
    // A paused run has not reported yet. Stop ends it, so finish gets an answer without waiting
    // out its limit.
    ASSERT_TRUE(sq::control::send_sequence_command(*harness.context().sequences, sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
}

// The whole trip in one run: two cells east to the castle, in, two buffs bought, out and back to
// the start.
TEST_F(WorldSequenceWalk, a_castle_trip_goes_enters_buys_leaves_and_comes_back)
{
    constexpr gw::Cell CASTLE{91, 48};
    const std::string castle_tile = rozuz_ovezoz::stores::player_state::tile_label_at(CASTLE.x, CASTLE.y).value_or("");
    world.edit([&](gw::WorldState& state) {
        // The tower sells both effects for 40 + 50 = 90, so 500 should leave 410 at the end.
        state.tile_buildings.push_back(
            {.cell = CASTLE,
             .kind = gw::TileBuildingKind::Castle,
             .name = "Замок",
             .mage_tower = {{.id = 3, .price = 40}, {.id = 7, .price = 50}}});
        state.characters[0].money = 500;
    });
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // The section holds awkward values on purpose: spaces around the tile, which must be trimmed,
    // and two entries without a usable id, which must be passed over, so that 3 and 7 remain. The
    // way back is enabled without a tile, which means back to where the trip set out.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_castle",
        nlohmann::json{
            {"castleTile", " " + castle_tile + " "},
            {"castleAutoBuff", false},
            {"mageTowerBuffs", nlohmann::json::parse(R"([{"id":3},{"id":"x"},5,{"id":7}])")},
            {"back", {{"enabled", true}}}});
    ASSERT_TRUE(saved) << saved.error();
    // The request is stronger than the panel for the buff, which is off there and on here, while
    // the absent tile is taken from the panel.
    const auto started = rozuz_ovezoz::plugins::castle::trip::start_castle_trip(
        context,
        {.castle_tile = std::nullopt, .auto_buff = true});
    ASSERT_EQ(
        started,
        rozuz_ovezoz::plugins::castle::trip::CastleTripOutcome(
            rozuz_ovezoz::plugins::castle::trip::trip_outcome::Started{}));
    // Called while the first trip's run is active, so it must be turned down without disturbing
    // that run.
    EXPECT_EQ(
        rozuz_ovezoz::plugins::castle::trip::start_castle_trip(context, {}),
        rozuz_ovezoz::plugins::castle::trip::CastleTripOutcome(
            rozuz_ovezoz::plugins::castle::trip::trip_outcome::NotNow{"последовательность уже выполняется"}))
        << "one trip at a time";
    ASSERT_TRUE(wait_run_end()) << run_state().dump();
    EXPECT_EQ(run_state()["phase"], "done") << run_state().dump();
    EXPECT_EQ(run_state()["name"], "Идти в замок");
    const auto character = world.character(NICK);
    EXPECT_EQ(character->cell, START) << "back where it set out";
    EXPECT_EQ(character->place, gw::Place::Map);
    EXPECT_EQ(character->money, 410u);
    world.edit([](gw::WorldState& state) {
        // The ids are compared in order, so the effects also have to be bought in the order of the
        // saved list.
        EXPECT_EQ(state.tile_buildings[0].mage_tower_bought, (std::vector<std::uint32_t>{3, 7}));
    });
}

// The way back leads to 11-397, which lies on an island reached through the planar gate. With the
// gates switched off the trip still goes to the castle, but leaves out the return and says so in
// the chat.
TEST_F(WorldSequenceWalk, with_the_planar_gates_off_the_trip_does_not_lead_back_onto_an_island)
{
    constexpr gw::Cell CASTLE{91, 48};
    const std::string castle_tile = rozuz_ovezoz::stores::player_state::tile_label_at(CASTLE.x, CASTLE.y).value_or("");
    world.edit([&](gw::WorldState& state) {
        state.tile_buildings.push_back({.cell = CASTLE, .kind = gw::TileBuildingKind::Castle, .name = "Замок"});
    });
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_castle",
        nlohmann::json{{"castleTile", castle_tile}, {"back", {{"enabled", true}, {"tile", "11-397"}}}}));
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "movement",
        nlohmann::json{{"usePlanar", false}}));
    EXPECT_FALSE(rozuz_ovezoz::plugins::castle::trip::planar_gates_allowed(context));
    const auto map = rozuz_ovezoz::plugins::movement::map_store::movement_map_snapshot(context.movement->map);
    // Three cases of the rule: mainland to island needs a gate, mainland to mainland does not, and
    // two tiles of the same island do not either.
    EXPECT_TRUE(rozuz_ovezoz::plugins::castle::trip::return_needs_gates(*map, castle_tile, "11-397"));
    EXPECT_FALSE(rozuz_ovezoz::plugins::castle::trip::return_needs_gates(*map, castle_tile, "9-303"));
    EXPECT_FALSE(rozuz_ovezoz::plugins::castle::trip::return_needs_gates(*map, "11-398", "11-397"))
        << "from the island itself";

    // The unreachable way back does not stop the trip from starting; it shortens it.
    ASSERT_EQ(
        rozuz_ovezoz::plugins::castle::trip::start_castle_trip(context, {}),
        rozuz_ovezoz::plugins::castle::trip::CastleTripOutcome(
            rozuz_ovezoz::plugins::castle::trip::trip_outcome::Started{}));
    const std::string note(rozuz_ovezoz::plugins::castle::trip::PLANAR_OFF_NOTE);
    ASSERT_TRUE(wait_run_end()) << run_state().dump();
    const auto run = run_state();
    EXPECT_EQ(run["phase"], "done") << run.dump();
    for (const auto& step : run["steps"])
    {
        EXPECT_NE(step, "Выйти из замка") << "no return leg";
    }
    // Being inside the building at the end confirms what the step list says: nothing led the
    // character out.
    EXPECT_EQ(world.character(NICK)->place, gw::Place::TileBuilding) << "it stays in the castle";
    bool alerted = false;
    for (const auto& event : harness.events_named("chat:message"))
    {
        for (const auto& message : event.payload["messages"])
        {
            // Text and alert flag have to belong to the same message. Fields that are missing fall
            // back to values that do not match.
            alerted = alerted || (message.value("msg", "") == note && message.value("alert", false));
        }
    }
    EXPECT_TRUE(alerted) << "the note is an alert line";
}

// The timer carries no settings of its own. Tile, buff list and way back come from the panel's
// section, and the outcome is written back into the saved timer.
TEST_F(WorldSequenceWalk, a_castle_buff_timer_starts_the_trip_with_the_panel_settings_and_is_saved_fired)
{
    constexpr gw::Cell CASTLE{91, 48};
    const std::string castle_tile = rozuz_ovezoz::stores::player_state::tile_label_at(CASTLE.x, CASTLE.y).value_or("");
    world.edit([&](gw::WorldState& state) {
        state.tile_buildings.push_back(
            {.cell = CASTLE,
             .kind = gw::TileBuildingKind::Castle,
             .name = "Замок",
             .mage_tower = {{.id = 3, .price = 40}, {.id = 7, .price = 50}}});
        state.characters[0].money = 500;
    });
    common::log::ScopedCapture capture;
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_castle",
        nlohmann::json{
            {"castleTile", castle_tile},
            {"castleAutoBuff", true},
            {"mageTowerBuffs", nlohmann::json::parse(R"([{"id":7,"name":"Щит"}])")},
            {"back", {{"enabled", true}}}}));
    rozuz_ovezoz::plugins::init_timers_plugin(context);
    ASSERT_NO_FATAL_FAILURE(timer_due_now(context, "castle", {{"kind", "castleBuff"}}));

    // Reads the capture anew at each call, so it can be polled from wait_for.
    const auto logged = [&](std::string_view text) {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    ASSERT_TRUE(test_support::wait_for([&] { return logged("timers: castle fired — «Бафф замка»"); }, 20s));
    // The run's first step writes its chat line after the timer has fired.
    EXPECT_TRUE(
        test_support::wait_for([&] { return logged("chat: client line: Таймер: идём в замок за бафом."); }, 20s));
    // The timer must have found something to run for its action, and not have fallen back to the
    // line for an absent one.
    EXPECT_FALSE(logged(std::string(ruzad_ived::plugins::timers::ABSENT_ACTION)));
    ASSERT_TRUE(wait_run_end()) << run_state().dump();
    EXPECT_EQ(run_state()["phase"], "done") << run_state().dump();
    EXPECT_EQ(run_state()["name"], "Идти в замок");
    EXPECT_TRUE(logged("chat: client line: Башня магов: куплено эффектов — 1, потрачено 50 NV"));
    EXPECT_EQ(world.character(NICK)->cell, START) << "the panel's way back was taken";
    EXPECT_EQ(world.character(NICK)->money, 450u);
    world.edit([](gw::WorldState& state) {
        EXPECT_EQ(state.tile_buildings[0].mage_tower_bought, (std::vector<std::uint32_t>{7}));
    });
    // Waits for the outcome to appear in the settings, because the finished run alone does not
    // show that it has been saved. The default covers a timer that has no outcome yet.
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "timers");
        return stored && stored->is_array() && (*stored)[0].value("lastOutcome", nlohmann::json()).is_object();
    }));
    const auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "timers");
    EXPECT_EQ((*stored)[0]["lastOutcome"]["kind"], "fired");
    // A timer without a repeat is switched off once it has fired.
    EXPECT_EQ((*stored)[0]["enabled"], false);
}

// A tile of blanks counts as none, so the trip cannot start. The timer has to tell the player why
// and switch itself off instead of failing again each hour.
TEST_F(WorldSequenceWalk, a_castle_buff_timer_whose_panel_has_no_tile_is_disarmed_with_the_reason)
{
    common::log::ScopedCapture capture;
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_castle",
        nlohmann::json{{"castleTile", "  "}}));
    rozuz_ovezoz::plugins::init_timers_plugin(context);
    // Repeats every 3600 seconds, which would normally keep a timer armed. That makes the
    // disarming below the result of the bad settings and not of a one-time timer having run.
    ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "timers",
        nlohmann::json{
            {"timers",
             nlohmann::json::array({nlohmann::json{
                 {"id", "castle"},
                 {"enabled", true},
                 {"action", {{"kind", "castleBuff"}}},
                 {"trigger", {{"kind", "after"}, {"secs", 1}}},
                 {"repeatSecs", 3600},
                 {"armedAtMs", 0}}})}}));
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    const auto logged = [&](std::string_view text) {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    ASSERT_TRUE(test_support::wait_for(
        [&] { return logged("chat: client line: Авто-баф по таймеру остановлен: укажите клетку замка в панели"); },
        20s));
    // Null means that no run was published: the settings were refused before a sequence was made.
    EXPECT_EQ(run_state(), nullptr) << "no trip started";
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "timers");
        return stored && stored->is_array() && (*stored)[0].value("lastOutcome", nlohmann::json()).is_object();
    }));
    const auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "timers");
    EXPECT_EQ((*stored)[0]["enabled"], false) << "a timer that cannot work is disarmed, repeating or not";
}

// Settings are checked before anything is started, and the message names what has to be put right.
// A request without values of its own takes everything from the panel's section.
TEST_F(WorldSequenceWalk, a_castle_trip_refuses_settings_that_cannot_work)
{
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);

    struct Case
    {
        nlohmann::json section;
        rozuz_ovezoz::plugins::castle::trip::CastleTripOutcome expected;
    };

    using rozuz_ovezoz::plugins::castle::trip::trip_outcome::ConfigError;
    // The cases are a blank tile, auto-buff without a saved set of effects, a tile that is not on
    // the map and an unknown return tile. In the third the message shows «9999-9999» without the
    // spaces that were saved around it.
    const std::vector<Case> cases{
        {nlohmann::json{{"castleTile", "   "}}, ConfigError{"укажите клетку замка в панели"}},
        {nlohmann::json{{"castleTile", "9-303"}, {"castleAutoBuff", true}},
         ConfigError{"сначала сохраните набор эффектов Башни магов в замке"}},
        {nlohmann::json{{"castleTile", " 9999-9999 "}}, ConfigError{"клетка «9999-9999» не найдена на карте"}},
        {nlohmann::json{{"castleTile", "9-303"}, {"back", {{"enabled", true}, {"tile", "zz"}}}},
         ConfigError{"клетка возврата «zz» не найдена на карте"}},
    };
    for (const Case& c : cases)
    {
        // Names the section in a failure, since the checks in the loop share the same lines.
        SCOPED_TRACE(c.section.dump());
        ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "clan_castle",
            c.section));
        EXPECT_EQ(rozuz_ovezoz::plugins::castle::trip::start_castle_trip(context, {}), c.expected);
    }
    // Checked after the loop, so it covers the four refusals together.
    EXPECT_EQ(run_state(), nullptr) << "nothing started";
}

// The double's own ground, as game-world serves it, under a client that
// reads the stand-in world map: the two agree on the lake by the outpost.
class BuiltinGroundWalk : public ::testing::Test
{
protected:
    // The direct way from here to the other bank leads over water, so the route has to go round
    // the lake.
    static constexpr gw::Cell BY_THE_LAKE{79, 47};
    static constexpr gw::Cell ACROSS{81, 44}; // "8-202"

    static gw::WorldOptions options()
    {
        gw::WorldOptions options;
        options.move_cooldown = 1s;
        options.real_time = true;
        options.default_content = false;
        return options;
    }

    BuiltinGroundWalk()
    {
        world.add_character({.nick = std::string(NICK), .password = "pw", .cell = BY_THE_LAKE});
    }

    gw::GameWorld world{options()};
    test_support::ProxyHarness harness{world.base_url(), gw::stand_in_tiles_image()};
};

// Every cell of the world map, the lake, the map page edge at x 90 and the
// ground past the double's drawn cells among them: a cell the client plans a
// step onto is one the double lets it step on.
TEST_F(BuiltinGroundWalk, the_map_and_the_double_agree_on_every_cell_of_the_ground)
{
    // The two sources are independent here: `ground` is what the double lets a character step on,
    // `map` is what the client plans with.
    const auto ground = gw::builtin_grid();
    const auto map = gw::stand_in_world();
    for (std::uint16_t y = 0; y < gw::MAP_ROWS; ++y)
    {
        for (std::uint16_t x = 0; x < gw::MAP_COLUMNS; ++x)
        {
            const gw::Cell cell{x, y};
            EXPECT_EQ(map->walkable(cell), ground->walkable(cell)) << x << "," << y;
        }
    }
    // Agreement alone could hide a shared mistake, so a few known cells are checked by value.
    // 80,46 is one column east and one row up from 79,47.
    EXPECT_FALSE(map->walkable(gw::Cell{80, 46})) << "the step north-east of 79,47 is the lake";
    EXPECT_TRUE(ground->water(gw::Cell{80, 46}));
    EXPECT_TRUE(ground->walkable(gw::Cell{94, 48})) << "east of the drawn cells, 9-305";
    EXPECT_TRUE(map->walkable(BY_THE_LAKE));
    EXPECT_TRUE(map->walkable(ACROSS));
}

// The engine is started by hand here, in the steps that have to follow one another: log in, hand
// over the action queue, start the movement engine, show a map page, then send the walk.
TEST_F(BuiltinGroundWalk, a_walk_past_the_lake_from_79_47_arrives)
{
    auto& context = harness.context();
    const auto result = test_support::login_on_world(context, std::string(NICK), "pw");
    ASSERT_TRUE(result) << result.error();
    auto actions = std::move(*harness.engine->action_queue);
    // Moving the queue out leaves its holder filled with a moved-from object. The reset empties
    // it, so the movement engine is the sole owner of the queue.
    harness.engine->action_queue.reset();
    ASSERT_TRUE(test_support::start_movement_engine(context, std::move(actions)));
    ASSERT_EQ(harness.get("/main.php").status, 200);
    const auto ports = rozuz_ovezoz::engine::page_ports(context);
    // The driver plans from the last map page, so the walk is sent once that page has been stored
    // and not as soon as the request returns.
    ASSERT_TRUE(test_support::wait_for(
        [&] { return rozuz_ovezoz::plugins::movement::pages::last_map_page(ports).has_value(); }));
    world.clear_requests();

    rozuz_ovezoz::plugins::movement::pages::send_movement_event(
        ports,
        ms::event::WalkTo{.tile = "8-202", .origin = ms::WalkOrigin::Player});
    rozuz_ovezoz::plugins::movement::pages::send_movement_event(ports, ms::event::StartWalk{});
    std::string last = "no state";
    // Also ends when the route is called invalid, so a step refused by the ground fails the next
    // check at once and with the state in its message.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto states = harness.events_named("movement:state");
            // Keeps the earlier text while no state has been published, so the failure message is
            // not empty.
            last = states.empty() ? last : states.back().payload.dump();
            return last.find("\"Arrived\"") != std::string::npos || last.find("RouteInvalidated") != std::string::npos;
        },
        30s));
    EXPECT_NE(last.find("\"Arrived\""), std::string::npos) << last;
    EXPECT_EQ(world.character(NICK)->cell, ACROSS);
    for (const auto& request : world.requests())
    {
        if (request.path != "/gameplay/ajax/map_ajax.php")
        {
            continue;
        }
        const auto mx = request.field("mx").value_or("");
        const auto my = request.field("my").value_or("");
        // These are image coordinates: columns are shifted by 922 and rows by 954. The pairs stand
        // for columns 80 to 82 in rows 45 and 46, the lake between the two banks.
        EXPECT_FALSE((mx == "1002" || mx == "1003" || mx == "1004") && (my == "999" || my == "1000"))
            << "a step into the lake: " << mx << "," << my;
    }
}

constexpr gw::Cell GATE{107, 62};      // "12-168"
// One column east of the spot, so after the jump a single step is enough to reach it.
constexpr gw::Cell LANDING{67, 70};    // "11-398"
constexpr gw::Cell BEARS_SPOT{66, 70}; // "11-397"

// Island mode on the same world: the character stands at the planar gate,
// which offers the island of the bears' spot.
class WorldIsland : public WorldWalk
{
protected:
    // Runs after the base constructor, which placed the character at the walk's start. The move to
    // the gate comes before any page is shown, so the engine first sees the character there.
    WorldIsland()
    {
        world.edit([](gw::WorldState& state) {
            state.characters[0].cell = GATE;
            state.planar_gate = GATE;
            // The island's number and window come back in the statuses, the claim and the log line
            // checked below, so changing them here means changing those too.
            state.islands = {{.id = 6, .name = "Остров Туротор", .window_secs = 3600, .landing = LANDING}};
        });
    }

    [[nodiscard]] std::vector<nlohmann::json> statuses() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& event : harness.events_named("movement:island"))
        {
            out.push_back(event.payload);
        }
        return out;
    }

    // Judges by the newest status. A payload that is not an object has no phase and counts as not
    // farming.
    [[nodiscard]] bool farming() const
    {
        const auto all = statuses();
        return !all.empty() && all.back().is_object() && all.back().value("phase", "") == "farming";
    }
};

TEST_F(WorldIsland, the_stand_in_cells_are_the_gate_the_landing_and_the_spot)
{
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(GATE.x, GATE.y), "12-168");
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(LANDING.x, LANDING.y), "11-398");
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(BEARS_SPOT.x, BEARS_SPOT.y), "11-397");
    const auto map = gw::stand_in_world();
    for (const gw::Cell cell : {GATE, LANDING, BEARS_SPOT})
    {
        EXPECT_TRUE(map->walkable(cell)) << cell.x << "," << cell.y;
    }
}

TEST_F(WorldIsland, armed_at_the_gate_it_jumps_onto_the_island_walks_to_the_spot_and_farms)
{
    common::log::ScopedCapture capture;
    start_engine();
    world.clear_requests();

    auto& context = harness.context();
    // Arms the mode through its own channel, not with a WalkTo. The mode itself decides on the
    // jump and the steps that follow.
    ASSERT_TRUE(island::send_island_command(
        context.movement->island.sender,
        island::Configure{.config = {.enabled = true, .target = "11-397", .renew_early = false, .schedule = {}}}));
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            // Both sides are asked: the mode's status has to say farming and the double has to
            // have the character on the spot. Either one alone could be ahead of the other.
            const auto character = world.character(NICK);
            return farming() && character && character->cell == BEARS_SPOT;
        },
        30s))
        << [&] {
               std::string all;
               for (const auto& status : statuses())
               {
                   all += status.dump() + "\n";
               }
               for (const auto& line : capture.lines())
               {
                   if (line.find("island") != std::string::npos || line.find("planar") != std::string::npos)
                   {
                       all += line.substr(0, 300) + "\n";
                   }
               }
               return all;
           }();

    EXPECT_TRUE(test_support::logged(
        capture,
        "INFO rozuz_ovezoz::plugins::movement_island: island mode: armed for Медведи (11-397)"));
    // The claim names the island by the number the gate gave it and is still held while the
    // character farms.
    EXPECT_EQ(
        island::read_island_claim(context.movement->island_claim),
        (island::IslandClaim{.held = true, .island = 6}));
    const auto all = statuses();
    ASSERT_FALSE(all.empty());
    // The first status shows that the mode knew the character was off the island and began with
    // the way back to it.
    EXPECT_EQ(all.front().value("phase", ""), "returning") << "taken back from the gate first";
    EXPECT_EQ(all.back()["islandId"], 6);
    EXPECT_EQ(all.back()["target"], "11-397");
    // The window is 3600 seconds from the jump. Ten seconds are allowed for the walk and the
    // status that follows it.
    EXPECT_GE(all.back()["remainingSec"].get<int>(), 3590) << "the gate's window";
    EXPECT_LE(all.back()["remainingSec"].get<int>(), 3600);

    // One choice at the gate, then steps on the island.
    std::size_t selects = 0;
    std::size_t steps = 0;
    for (const auto& request : world.requests())
    {
        // Picks out the choice made at the gate from the other /main.php requests by its two
        // fields. A second one would mean that the gate had been used again.
        if (request.path == "/main.php" && request.field("get_id") == "16" && request.field("act") == "3")
        {
            ++selects;
            EXPECT_EQ(request.field("sp"), "6");
        }
        if (request.path == "/gameplay/ajax/map_ajax.php")
        {
            ++steps;
        }
    }
    EXPECT_EQ(selects, 1u);
    // The landing is not the spot, so at least one step must have been walked after the jump.
    EXPECT_GE(steps, 1u);
    EXPECT_TRUE(test_support::logged(
        capture,
        "INFO rozuz_ovezoz::plugins::movement_island: island mode: jumped onto island 6, window 3600s"));
}

} // namespace

} // namespace world_walk_test
