// The real engine works a mine of the game world double: the mine driver, the
// walker, the mine executors and the page hook, start to finish.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_mine_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace path = ruzad_ived::plugins::mines::path;
namespace md = ruzad_ived::plugins::mines::driver;
using namespace std::chrono_literals;

// The login and the lookups in the world state both go by this nick, so the two have to agree.
constexpr std::string_view NICK = "Рудокоп";
// Holds a whole and a fractional amount on purpose. The journal keeps them as the texts "2" and
// "1.5", while the tiles and the statistics count tenths, 20 and 15.
constexpr std::string_view FIRST_FIND = "Обнаружены ресурсы: Медная руда (2), Уголь (1.5). Добываем дальше.";

// Looks only at mine 1. It throws instead of handing back a null, so callers can use the reference
// unchecked and a missing level ends the test with a clear message.
const atlas::MineLevel& level(std::uint8_t number)
{
    const auto* found = atlas::find_mine_level(atlas::mine_atlas(), 1, number);
    if (found == nullptr)
    {
        throw std::runtime_error("no such level in the atlas");
    }
    return *found;
}

// How many captured log lines contain `text`.
std::size_t lines_with(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

using Coord = ruzad_ived::plugins::mines::parser::MineCoord;

// The first tunnel cell in row order, no lift, `steps` steps from `from`;
// with the path to it.
std::pair<Coord, path::MinePath> cell_at_distance(const atlas::MineLevel& on, Coord from, std::size_t steps)
{
    for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const auto& cell = on.cells[atlas::cell_index(x, y)];
            if (!cell.walkable || cell.elevator)
            {
                continue;
            }
            // The path leaves out `from` and ends on the target cell, so its size is the number of
            // moves. With 3 steps the entries are [0], [1] and [2], and [2] is the cell returned.
            auto found = path::find_mine_path(on.cells, from, Coord{x, y});
            if (found && found->size() == steps)
            {
                return {Coord{x, y}, std::move(*found)};
            }
        }
    }
    // Reached when no cell of the level fits. Callers unpack the result at once, so there is no
    // empty value to check for.
    throw std::runtime_error("no cell at that distance");
}

// Runs the real engine against a game world double. A test puts the character into the mine by
// editing the world, lets the engine see the page through the proxy, sends events to the mine
// driver, and then judges the outcome by the requests the world received, the events the harness
// collected and the files in the sandbox.
class WorldMine : public ::testing::Test
{
protected:
    // Logs in as NICK, so the character has to be in the world before this is called. It returns
    // void because gtest's ASSERT macros need that.
    void start_engine()
    {
        const auto started = test_support::start_movement_fixture(harness, std::string(NICK), "pw", false);
        ASSERT_TRUE(started) << started.error();
    }

    // Logs in with a pickaxe in hand, two steps from the first level's
    // down-lift, and lets the game frame show the mine.
    void stand_in_the_mine()
    {
        const auto down_lift = atlas::lift_cell(level(1), true);
        ASSERT_TRUE(down_lift);
        const auto start = cell_at_distance(level(1), Coord{down_lift->first, down_lift->second}, 2).first;
        world.add_character({.nick = std::string(NICK), .password = "pw"});
        start_engine();
        // The move into the mine comes after the login and before the page request, so the first
        // /main.php the test fetches already shows the mine.
        world.edit([&](gw::WorldState& state) {
            auto* character = state.by_nick(NICK);
            character->place = gw::Place::Mine;
            character->mine = gw::MineSpot{.mine_id = 1, .level = 1, .x = start.x, .y = start.y};
            character->inventory = {{.uid = 501, .name = "Легкая кирка", .worn_slot = "Оружие", .fits = "Оружие"}};
            // A one second cooldown keeps tests that wait for a further dig short. Tests that need
            // the opposite raise it afterwards.
            state.mine_dig_secs = 1;
        });
        ASSERT_EQ(harness.get("/main.php").status, 200);
        // The event shows that the engine has taken in the mine page. Driver events sent before
        // that would reach a driver that does not yet know where the character stands.
        ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("movement:mine-page").empty(); }));
    }

    // Puts the event on the driver's own channel and returns without waiting for it to be handled,
    // so tests wait for an effect afterwards. The engine must be running.
    void send(md::MineEvent event)
    {
        ASSERT_TRUE(harness.context().mine->events.sender.sender.send(std::move(event)));
    }

    // The requests the world got at the mine endpoint, in the order it lists them. Steps, lift
    // rides and digs share this one path and differ in the "action" field.
    [[nodiscard]] std::vector<gw::WorldRequest> ajax() const
    {
        std::vector<gw::WorldRequest> out;
        for (auto& request : world.requests())
        {
            if (request.path == "/gameplay/ajax/mine_ajax.php")
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // Counts dig requests, not finished digs. When a wait on this number ends, the answer may
    // still be on its way, so what follows from the answer needs a wait of its own.
    [[nodiscard]] std::size_t digs() const
    {
        const auto all = ajax();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [](const gw::WorldRequest& r) { return r.field("action") == "digg"; }));
    }

    // Meant for failure messages. gtest evaluates what is streamed into an assertion only when it
    // fails, so this shows the driver's state after the wait ran out, not before it.
    [[nodiscard]] std::string last_state() const
    {
        const auto states = harness.events_named("movement:mine-state");
        return states.empty() ? std::string("no state") : states.back().payload.dump();
    }

    // Hands out a copy made under the lock, so the caller can read it while the observer goes on
    // adding times.
    [[nodiscard]] std::vector<std::chrono::steady_clock::time_point> dig_times() const
    {
        std::lock_guard lock(times_mutex);
        return dig_times_;
    }

    // Call it before the engine starts, so that no dig goes unrecorded. The time is taken when the
    // world sees the request, not when the driver decides to dig.
    void watch_digs()
    {
        world.observe([this](const gw::WorldRequest& request) {
            if (request.path == "/gameplay/ajax/mine_ajax.php" && request.field("action") == "digg")
            {
                std::lock_guard lock(times_mutex);
                dig_times_.push_back(std::chrono::steady_clock::now());
            }
        });
    }

    // Declared ahead of `world` so that the mutex and the list outlive it: members are destroyed
    // in reverse order, and the observer set by watch_digs writes to both.
    mutable std::mutex times_mutex;
    std::vector<std::chrono::steady_clock::time_point> dig_times_;
    gw::GameWorld world{};
    // Has to stay below `world`, whose address it is built from. It is also destroyed first, while
    // the world it talks to still exists.
    test_support::ProxyHarness harness{world.base_url()};
};

// Covers one whole journey: 2 moves to the lift, one ride down, 3 moves to the goal with a reload
// before the last, then two digs. The request order is checked first, then each place where the
// find has to show up.
TEST_F(WorldMine, auto_mining_walks_rides_resyncs_digs_records_and_digs_again)
{
    // Set up before the engine starts, because the driver's start line is among the lines counted
    // below.
    common::log::ScopedCapture capture;
    // Two steps from the first level's down-lift to start; the goal three
    // steps from the second level's up-lift, the step before it scripted to
    // show a view the atlas does not know.
    const auto down_lift = atlas::lift_cell(level(1), true);
    // The flag picks the lift: true for the one going down, false for the one going up. The ride
    // from level 1 ends at level 2's up-lift, so the second path is measured from there.
    const auto up_lift = atlas::lift_cell(level(2), false);
    ASSERT_TRUE(down_lift && up_lift);
    // The path runs from the lift to the start cell, while the character walks the other way. Only
    // its length is used, as the number of moves expected.
    const auto [start, to_lift] = cell_at_distance(level(1), Coord{down_lift->first, down_lift->second}, 2);
    const auto [goal, to_goal] = cell_at_distance(level(2), Coord{up_lift->first, up_lift->second}, 3);
    // The path has three cells, so index 1 is the last one before the goal. The mismatch therefore
    // comes up with one step still to go, and the walker has to resume after it.
    const gw::MineSpot mismatch{.mine_id = 1, .level = 2, .x = to_goal[1].x, .y = to_goal[1].y};
    const gw::MineSpot goal_spot{.mine_id = 1, .level = 2, .x = goal.x, .y = goal.y};
    const std::string id = world.add_character({
        .nick = std::string(NICK),
        .password = "pw",
        .inventory = {{.uid = 501, .name = "Легкая кирка", .worn_slot = "Оружие", .fits = "Оружие"}},
    });
    watch_digs();
    start_engine();
    // The character goes down into the mine; the game frame shows it.
    world.edit([&](gw::WorldState& state) {
        auto* character = state.by_nick(NICK);
        character->place = gw::Place::Mine;
        character->mine = gw::MineSpot{.mine_id = 1, .level = 1, .x = start.x, .y = start.y};
        state.mine_mismatches = {mismatch};
        // Only the goal offers a dig, so automatic mining, though on from the start, finds nothing
        // to dig on the way and the requests before the first dig are all travel.
        state.mine_dig_cells = {goal_spot};
        // One message for two digs: the first dig finds something and the second does not. That is
        // why the tile ends with 2 digs but 1 find, and the find is logged once.
        state.mine_dig_messages = {std::string(FIRST_FIND)};
        state.mine_step_secs = 1;
        state.mine_dig_secs = 1;
    });
    // Automatic mining is switched on.
    ASSERT_EQ(harness.get("/main.php").status, 200);
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("movement:mine-page").empty(); }));
    send(md::event::SetAutoMine{true});
    send(md::event::WalkToLevel{.x = goal.x, .y = goal.y, .level = 2});
    // WalkToLevel only names the destination; the walk begins with this event, so it has to be
    // sent last.
    send(md::event::StartWalk{});

    ASSERT_TRUE(test_support::wait_for([&] { return digs() >= 2; }, 40s)) << last_state();
    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->mine, goal_spot);

    // Steps to the lift, the ride, the steps to the mismatch, the reload, the
    // last steps, then the digs: all through the mine ajax endpoint.
    const auto requests = ajax();
    std::vector<std::string> actions;
    for (const auto& request : requests)
    {
        actions.push_back(request.field("action").value_or("?"));
        EXPECT_TRUE(request.field("vcode").has_value());
        EXPECT_TRUE(request.field("pg_id").has_value());
    }
    const auto first_dig = std::ranges::find(actions, "digg");
    ASSERT_NE(first_dig, actions.end());
    // Cutting at the first dig leaves the travel alone, so the counts below cannot be blurred by
    // anything that happens once digging starts.
    const std::vector<std::string> walk(actions.begin(), first_dig);
    EXPECT_EQ(std::ranges::count(walk, "elevdown"), 1) << "one ride down";
    // 2 + 3 = 5 moves. The ride counts as "elevdown", not as a move, and an exact count also shows
    // that the resync neither repeats a step nor skips one.
    EXPECT_EQ(std::ranges::count(walk, "move"), static_cast<long>(to_lift.size() + to_goal.size()));
    EXPECT_EQ(lines_with(capture, "mine driver started"), 1u);
    EXPECT_GE(lines_with(capture, "mine walker: route parked for resync (атлас не совпал с тоннелем"), 1u);

    // The walker's snapshots reach the front end with every object's keys in
    // byte order, the journey's legs and the place included.
    const auto wire_states = harness.sink->wire_payloads("movement:mine-state");
    ASSERT_FALSE(wire_states.empty());
    EXPECT_TRUE(wire_states.back().starts_with(R"({"cooldown_secs":)")) << wire_states.back();
    for (const std::string& text : wire_states)
    {
        // nlohmann's default object sorts its keys, so parsing and dumping gives the sorted,
        // compact form. Equal text means that the payload was already in that form at every depth,
        // nested objects included.
        EXPECT_EQ(text, nlohmann::json::parse(text).dump());
    }

    // The find: the log line, "mine:journal", the tile in its file and the chat line.
    EXPECT_EQ(lines_with(capture, "mine: dug «Медная руда (2), Уголь (1.5)»"), 1u);
    auto journal = harness.events_named("mine:journal");
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0].payload["mine_id"], 1);
    EXPECT_EQ(journal[0].payload["level"], 2);
    EXPECT_EQ(journal[0].payload["x"], goal.x);
    EXPECT_EQ(journal[0].payload["y"], goal.y);
    // Amounts travel as text here, so 1.5 is the string "1.5". The tile events below carry the
    // same find as whole tenths.
    EXPECT_EQ(journal[0].payload["findings"][1], (nlohmann::json{{"name", "Уголь"}, {"amount", "1.5"}}));
    const std::string key = atlas::mine_tile_key(1, 2, goal.x, goal.y);
    auto tiles = harness.events_named("mine:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles[0].payload["key"], key);
    EXPECT_EQ(tiles[0].payload["tile"]["own"]["res"]["Медная руда"], 20);
    EXPECT_EQ(tiles[0].payload["tile"]["own"]["res"]["Уголь"], 15);
    // Polls the file, since it may lag behind the requests. Parsing without exceptions turns a
    // missing or half-written file into a discarded value, which just means another try.
    ASSERT_TRUE(test_support::wait_for([&] {
        std::ifstream file(harness.box.path("data/mine-tiles/" + id + ".json"));
        std::stringstream text;
        text << file.rdbuf();
        const auto stored = nlohmann::json::parse(text.str(), nullptr, false);
        return !stored.is_discarded() && stored["tiles"][key]["own"]["digs"] == 2 &&
               stored["tiles"][key]["own"]["finds"] == 1;
    }));
    const std::string report = "Шахтер: Добыты ресурсы (" + level(2).mine_name + ", уровень 2, клетка " +
                               std::to_string(goal.x) + "x" + std::to_string(goal.y) +
                               "): «Медная руда» (2), «Уголь» (1.5).";
    const auto lines = harness.events_named("chat:message");
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const auto& event) {
        return event.payload.dump().find(report) != std::string::npos;
    })) << report;

    // The second dig came only after the game's cooldown (1 s) and the two
    // seconds the driver adds.
    const auto times = dig_times();
    ASSERT_GE(times.size(), 2u);
    // The full gap would be 1 s + 2 s = 3000 ms. The bound sits 100 ms lower because both times
    // are arrival times, and a slow first request would shorten the measured gap.
    EXPECT_GE(times[1] - times[0], 2900ms);
}

// Pages are offered straight to the parser registry, with no game request, so a new mine state can
// be put down to the page just offered.
TEST_F(WorldMine, every_map_battle_inventory_info_or_login_page_tells_the_mine_driver_and_a_city_page_does_not)
{
    stand_in_the_mine();
    const auto states = [&] {
        return harness.events_named("movement:mine-state").size();
    };
    // The mine page's own state goes out first.
    ASSERT_TRUE(test_support::wait_for([&] { return states() > 0; }));
    // Lets states still on their way from the mine page arrive before the baseline is taken. A
    // late one would otherwise be counted as the answer to the first page offered.
    std::this_thread::sleep_for(300ms);
    using Variant = ruzad_ived::page::PageKind::Variant;
    using ruzad_ived::page::PageKind;
    auto& registry = *harness.context().parser_registry;
    std::size_t seen = states();
    std::optional<PageKind> previous = PageKind(Variant::Mine);
    // Info comes twice in a row on purpose: a page of the same kind as the one before must reach
    // the driver too, not just a change of kind.
    for (const Variant kind : {Variant::Info, Variant::Info, Variant::Map, Variant::Battle, Variant::Login})
    {
        rozuz_ovezoz::plugins::registry::offer_page(registry, previous, PageKind(kind), "");
        previous = PageKind(kind);
        // One more state is expected for each page, so five pages end at the baseline plus 5.
        ++seen;
        EXPECT_TRUE(test_support::wait_for([&] { return states() >= seen; }, 10s))
            << ruzad_ived::page::variant_name(kind) << " after " << seen - 1 << " states";
    }
    rozuz_ovezoz::plugins::registry::offer_page(registry, previous, PageKind(Variant::City), "");
    // That nothing happens cannot be waited for, so the test gives a state half a second to
    // appear.
    std::this_thread::sleep_for(500ms);
    // An exact match, unlike the "at least" in the loop. It also fails if one of the earlier pages
    // caused more than one state.
    EXPECT_EQ(states(), seen) << "a city page says nothing to the mine driver";
}

TEST_F(WorldMine, a_step_in_the_mine_raises_the_counted_tiredness_and_shows_it)
{
    stand_in_the_mine();
    // A known starting value makes the sum checkable: 20 before the step and 22 after it, so one
    // step adds 2.
    rozuz_ovezoz::stores::player_state::set_fatigue(harness.context().proxy_state->player_state, *harness.sink, 20);
    const auto spot = world.character(NICK)->mine;
    // A neighbouring cell, so the walk is a single move and the tiredness rises once.
    const auto next = cell_at_distance(level(1), Coord{spot.x, spot.y}, 1).first;
    send(md::event::WalkTo{.x = next.x, .y = next.y});
    send(md::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return !ajax().empty(); }, 20s)) << last_state();
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("player:tiredness").empty(); }, 20s));
    EXPECT_EQ(harness.events_named("player:tiredness").back().payload, (nlohmann::json{{"tiredness", 22}}));
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*harness.context().proxy_state);
    EXPECT_EQ(player.fatigue, 22);
    // The value was counted up from the step and not read from the game, and the player state has
    // to say so.
    EXPECT_TRUE(player.fatigue_estimated);
}

TEST_F(WorldMine, a_captcha_holds_the_automatic_dig_until_it_is_solved)
{
    stand_in_the_mine();
    auto& context = harness.context();
    // Set before automatic mining is switched on, as the first dig could otherwise go out before
    // the captcha is known.
    rozuz_ovezoz::records::modifiers::set_active_modifiers(
        context.modifiers,
        {rozuz_ovezoz::records::modifiers::Modifier::Captcha});
    send(md::event::SetAutoMine{true});
    // The wait is expected to run out, so this line takes the full 1.5 seconds when the test
    // passes.
    EXPECT_FALSE(test_support::wait_for([&] { return digs() > 0; }, 1500ms)) << "no dig while the captcha waits";
    // Solved: the change alone starts the dig.
    rozuz_ovezoz::records::modifiers::set_active_modifiers(context.modifiers, {});
    // No driver event is sent after the modifiers are cleared, and the short limit leaves little
    // room for a dig that starts for some other reason.
    EXPECT_TRUE(test_support::wait_for([&] { return digs() > 0; }, 5s)) << last_state();
}

TEST_F(WorldMine, automatic_digging_goes_on_after_the_session_expires_and_the_client_logs_in_again)
{
    stand_in_the_mine();
    send(md::event::SetAutoMine{true});
    // Digging must be under way before the session ends; otherwise the test would show a first
    // start and not a continuation.
    ASSERT_TRUE(test_support::wait_for([&] { return digs() > 0; }, 10s)) << last_state();
    const std::string session = test_support::expire_and_log_in_again(world, harness, NICK);
    ASSERT_FALSE(session.empty()) << "no relogin";
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            // Looks for a dig that carries the new session's cookie. A plain count would not do,
            // because digs from the old session stay in the list of requests.
            return std::ranges::any_of(ajax(), [&](const gw::WorldRequest& r) {
                return r.field("action") == "digg" && r.cookie_value("ZadurAruv") == session;
            });
        },
        30s))
        << last_state();
}

// Reads a file of the sandbox; empty when it is missing.
std::string file_text(const test_support::ProxyHarness& harness, const std::string& relative)
{
    std::ifstream file(harness.box.path(relative));
    std::stringstream text;
    // A file that could not be opened adds no characters, which is how a missing file comes out as
    // empty text.
    text << file.rdbuf();
    return text.str();
}

// With "stopOnOverweight" on, a dig that found something reads the
// inventory's mass from the game; a load within the margin of the limit
// stops automatic mining and says so.
TEST_F(WorldMine, a_find_while_overloaded_reads_the_weight_and_stops_automatic_mining)
{
    common::log::ScopedCapture capture;
    stand_in_the_mine();
    auto& context = harness.context();
    // Comes before the save, so that the option lands in the settings of the character who is
    // logged in.
    rozuz_ovezoz::settings::activation::activate_player(context);
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "mine",
        nlohmann::json{{"stopOnOverweight", true}});
    ASSERT_TRUE(saved) << saved.error();
    world.edit([&](gw::WorldState& state) {
        auto* character = state.by_nick(NICK);
        // 290 of 300 leaves 10 units free. The character is not over the limit yet, but close
        // enough to it for mining to stop.
        character->mass = 290;
        character->mass_max = 300;
        // The dig has to find something, because it is a find that makes the engine read the
        // weight.
        state.mine_dig_messages = {std::string(FIRST_FIND)};
        // The weight answer lands in the dig's cooldown, however slow the
        // machine: it drops the pending dig there, so one dig is all there is.
        state.mine_dig_secs = 120;
    });
    send(md::event::SetAutoMine{true});
    const std::string stop = "auto-mine: Добыча остановлена: инвентарь переполнен.";
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            const auto lines = capture.lines();
            return std::ranges::any_of(lines, [&](const std::string& line) {
                return line.find(stop) != std::string::npos;
            });
        },
        20s))
        << last_state();
    // The cooldown of 120 s outlasts the 20 s wait above, so a second request here would mean that
    // a dig went out without regard to the cooldown.
    EXPECT_EQ(digs(), 1u);
}

TEST_F(WorldMine, a_dig_that_needed_a_pickaxe_books_it_and_records_the_findings_in_the_files)
{
    const auto down_lift = atlas::lift_cell(level(1), true);
    ASSERT_TRUE(down_lift);
    const auto start = cell_at_distance(level(1), Coord{down_lift->first, down_lift->second}, 2).first;
    // The pickaxe is carried, not in hand: the first dig answers «нужна кирка».
    const std::string id = world.add_character({
        .nick = std::string(NICK),
        .password = "pw",
        .inventory = {{.uid = 701, .name = "Легкая кирка", .tab = 3, .fits = "Оружие"}},
    });
    start_engine();
    world.edit([&](gw::WorldState& state) {
        auto* character = state.by_nick(NICK);
        character->place = gw::Place::Mine;
        character->mine = gw::MineSpot{.mine_id = 1, .level = 1, .x = start.x, .y = start.y};
        state.mine_dig_messages = {std::string(FIRST_FIND)};
        // Long enough to keep the next dig away while the files are read, so the journal can be
        // expected to hold exactly one line.
        state.mine_dig_secs = 30;
    });
    ASSERT_EQ(harness.get("/main.php").status, 200);
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("movement:mine-page").empty(); }));
    send(md::event::SetAutoMine{true});
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("mine:journal").empty(); }, 20s))
        << last_state();
    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    // Searches by uid and not by name, so it is the very item given at the start that has to be in
    // hand.
    const auto pickaxe = std::ranges::find(character->inventory, 701U, &gw::Item::uid);
    ASSERT_NE(pickaxe, character->inventory.end());
    EXPECT_EQ(pickaxe->worn_slot, "Оружие");

    // The journal line of the find, in the entry's key order.
    const std::string journal = file_text(harness, "data/mine-journal/" + id + ".jsonl");
    // Starts right after the timestamp, whose value is not known in advance. That is why the line
    // is checked in pieces and not as a whole.
    const std::string cell = fmt::format(R"("mine_id":1,"level":1,"x":{},"y":{},)", start.x, start.y);
    EXPECT_TRUE(journal.starts_with(R"({"ts_ms":)")) << journal;
    EXPECT_NE(journal.find(cell), std::string::npos) << journal;
    // The text ends with the closing brace, so the findings must be the last key of the entry.
    EXPECT_NE(
        journal.find(R"("findings":[{"name":"Медная руда","amount":"2"},{"name":"Уголь","amount":"1.5"}]})"),
        std::string::npos)
        << journal;
    // The dig refused for want of a pickaxe leaves no line; only the one that found something
    // does.
    EXPECT_EQ(std::ranges::count(journal, '\n'), 1) << journal;

    // The statistics: the findings in tenths, and the pickaxe put on
    // counted once (its booking announces the totals too, still empty).
    const nlohmann::json items{{"Медная руда", 20}, {"Уголь", 15}};
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto totals = harness.events_named("mine:totals");
        // Looks at the latest announcement, since the one made by the pickaxe's booking comes with
        // no items yet.
        return !totals.empty() && totals.back().payload["items"] == items;
    }));
    // Read once, without polling, so it relies on the statistics being on disk by the time the
    // totals are announced.
    const auto stored = nlohmann::json::parse(file_text(harness, "data/mine-stats/" + id + ".json"));
    EXPECT_EQ(stored["items"], items);
    EXPECT_TRUE(stored.contains("started_ts_ms"));
    EXPECT_EQ(stored["spent"]["pickaxes"], (nlohmann::json{{"Легкая кирка", 1}}));
    EXPECT_EQ(stored["last_pickaxe_uid"], "701");
    const auto spent = harness.events_named("mine:spent");
    // Exactly one announcement: the pickaxe is booked when it is put on, and the dig that follows
    // must not book it again.
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0].payload["pickaxes"], (nlohmann::json{{"Легкая кирка", 1}}));
}

// Takes a tool out of the inventory with the real executor: the reply, the
// tool's slot, and the requests from the mine's inventory button back to
// the mine.
TEST(WorldMineTools, the_tool_executors_put_a_carried_tool_in_hand_and_come_back_to_the_mine)
{
    struct Case
    {
        std::string name;
        bool torch;
        std::vector<std::string> names;
        rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome outcome;
        // Where the tool (uid 701) is worn afterwards; empty: still carried.
        std::string slot;
    };

    // The first case lists a pickaxe the character lacks before the one carried, so the executor
    // has to go on to the next name. The last asks only for the missing one, though a light
    // pickaxe is at hand, and must not settle for that.
    const std::vector<Case> cases = {
        {"a pickaxe from the crushing weapons",
         false,
         {"Тяжелая кирка", "Легкая кирка"},
         rozuz_ovezoz::plugins::mines::kinds::MineToolEquipped{},
         "Оружие"},
        {"a torch from its tab",
         true,
         {"Факел"},
         rozuz_ovezoz::plugins::mines::kinds::MineToolEquipped{},
         "Вторая рука"},
        {"a name the character does not carry",
         false,
         {"Тяжелая кирка"},
         rozuz_ovezoz::plugins::mines::kinds::MineToolNotFound{},
         ""},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own world and harness, so requests, events and files of one cannot
        // leak into the checks of the next.
        gw::GameWorld world;
        test_support::ProxyHarness harness{world.base_url()};
        const std::string nick = "Кирочник";
        // The sword fills the weapon slot, so the pickaxe has to take a slot that is in use, while
        // the torch goes to the free second hand. The tool's tab, 3 or 4, is the view the executor
        // should open.
        const std::string id = world.add_character({
            .nick = nick,
            .password = "pw",
            .inventory =
                {c.torch ? gw::Item{.uid = 701, .name = "Факел", .tab = 4, .fits = "Вторая рука"}
                         : gw::Item{.uid = 701, .name = "Легкая кирка", .tab = 3, .fits = "Оружие"},
                 {.uid = 702, .name = "Меч", .worn_slot = "Оружие", .fits = "Оружие"}},
        });
        auto& context = harness.context();
        ASSERT_TRUE(test_support::login_on_world(context, nick, "pw")) << c.name;
        // The engine started below takes over the queue. Moving the value out does not empty its
        // holder, hence the reset.
        auto actions = std::move(*harness.engine->action_queue);
        harness.engine->action_queue.reset();
        ASSERT_TRUE(test_support::start_movement_engine(context, std::move(actions))) << c.name;
        // Down in the mine, on the first level's down-lift.
        world.edit([&](gw::WorldState& state) {
            const auto lift = atlas::lift_cell(level(1), true);
            auto* character = state.by_nick(nick);
            character->place = gw::Place::Mine;
            character->mine = gw::MineSpot{.mine_id = 1, .level = 1, .x = lift->first, .y = lift->second};
        });
        ASSERT_EQ(harness.get("/main.php").status, 200) << c.name;
        ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("movement:mine-page").empty(); }))
            << c.name;
        // Entering the mine has already raised this event, so coming back can only be told by the
        // count going up from here.
        const std::size_t pages_before = harness.events_named("movement:mine-page").size();

        // A one-time channel: the sending half travels inside the action, and the test keeps the
        // other half to poll.
        auto [reply, answer] = rt::oneshot<rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome>();
        aq::QueuedAction action =
            c.torch ? aq::QueuedAction{rozuz_ovezoz::plugins::mines::kinds::EquipTorch{c.names, std::move(reply)}}
                    : aq::QueuedAction{rozuz_ovezoz::plugins::mines::kinds::EquipPickaxe{c.names, std::move(reply)}};
        ASSERT_TRUE(aq::enqueue_action(*context.action_queue, std::move(action))) << c.name;
        std::optional<rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome> got;
        ASSERT_TRUE(test_support::wait_for([&] {
            if (auto value = answer.try_recv())
            {
                // The reply can be taken only once, so it is kept outside the lambda for the
                // checks after the wait.
                got = std::move(*value);
            }
            return got.has_value();
        })) << c.name;
        EXPECT_EQ(*got, c.outcome) << c.name << ": index " << got->index();

        const auto character = world.character(nick);
        ASSERT_TRUE(character) << c.name;
        const auto tool = std::ranges::find(character->inventory, 701U, &gw::Item::uid);
        ASSERT_NE(tool, character->inventory.end()) << c.name;
        EXPECT_EQ(tool->worn_slot, c.slot) << c.name;
        // The checks from here on do not wait, so the executor must reply only after the character
        // has left the inventory again.
        EXPECT_FALSE(character->in_inventory) << c.name;
        // Boils the requests down to those that matter here, at most one entry for each, with the
        // first matching field deciding. Others, such as plain page loads, are left out.
        std::vector<std::string> trail;
        for (const auto& request : world.requests())
        {
            if (request.field("wca"))
            {
                trail.push_back("wca=" + *request.field("wca"));
            }
            else if (request.field("get_id") == "57")
            {
                trail.push_back("equip " + request.field("uid").value_or("?"));
            }
            else if (request.field("go"))
            {
                trail.push_back("go=" + *request.field("go"));
            }
        }
        if (std::holds_alternative<rozuz_ovezoz::plugins::mines::kinds::MineToolEquipped>(c.outcome))
        {
            const std::string view = c.torch ? "wca=4" : "wca=3";
            // The whole trail is compared, so a second view opened, a second equip or a missing
            // return fails as well as a wrong order.
            EXPECT_EQ(trail, (std::vector<std::string>{"go=inv", view, "equip 701", "go=ret"})) << c.name;
            // Back on the mine page, which is announced again.
            EXPECT_GT(harness.events_named("movement:mine-page").size(), pages_before) << c.name;
            // The tool taken is booked by the executor itself, under its uid.
            const auto stored = nlohmann::json::parse(file_text(harness, "data/mine-stats/" + id + ".json"));
            const std::string table = c.torch ? "lights" : "pickaxes";
            EXPECT_EQ(stored["spent"][table], (nlohmann::json{{tool->name, 1}})) << c.name;
            EXPECT_EQ(stored[c.torch ? "last_light_uid" : "last_pickaxe_uid"], "701") << c.name;
            EXPECT_FALSE(harness.events_named("mine:totals").empty()) << c.name;
            const auto spent = harness.events_named("mine:spent");
            ASSERT_EQ(spent.size(), 1u) << c.name;
            // Has one entry only, so the sword taken out of the hand must not show up as a tool
            // spent.
            EXPECT_EQ(spent[0].payload[table], (nlohmann::json{{tool->name, 1}})) << c.name;
        }
        else
        {
            // Nothing put on, and back on the mine page all the same.
            EXPECT_EQ(trail, (std::vector<std::string>{"go=inv", "wca=3", "go=ret"})) << c.name;
            EXPECT_GT(harness.events_named("movement:mine-page").size(), pages_before) << c.name;
            EXPECT_TRUE(harness.events_named("mine:spent").empty()) << c.name << ": nothing booked";
        }
    }
}

} // namespace

} // namespace world_mine_test
