// The movement and world map commands through the real dispatcher: what each
// posts to the movement driver, the refusals that post nothing, the map swap
// and its event, the readers, and the commands that wait for the game, on a
// queue the test answers itself and on a loopback game server.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "common/cp1251.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "support/test_server.hpp"

namespace movement_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using namespace std::chrono_literals;
namespace aq = rozuz_ovezoz::action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace map_store = rozuz_ovezoz::plugins::movement::map_store;

// Compared whole, with the "error: " prefix, so any change in the wording or spacing of the
// refusal fails each guarded case below.
constexpr std::string_view REFUSAL =
    "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
    "её.";

// The map of a small custom file: one walkable cell per entry.
std::string map_xml(const std::vector<std::pair<std::string, std::string>>& cells)
{
    // Codes and labels go into the attributes unescaped, so callers must pass text free of quotes,
    // ampersands and angle brackets. An entry {"8-12", "Поле"} becomes <cell Number="8-12"
    // cost="10" Label="Поле"/>.
    std::string out = "<map>";
    for (const auto& [code, label] : cells)
    {
        out += "<cell Number=\"" + code + "\" cost=\"10\" Label=\"" + label + "\"/>";
    }
    return out + "</map>";
}

// No driver runs behind this fixture. What a command posts stays in the channel until a test takes
// it with posted() or receives it through answering_driver(). A test uses one of the two, because
// the channel's receiver can be taken only once.
class MovementCommands : public EngineFixture
{
protected:
    // "running" and "waitingManual" both set the running flag with no pause, and "paused" sets the
    // running flag and the pause together. Any other text means that no sequence is running.
    void set_sequence_phase(const char* phase)
    {
        auto& sequences = *context().sequences;
        // Through a string_view, == compares the characters; on the raw pointer it would compare
        // addresses.
        const std::string_view p = phase;
        sequences.running.store(p == "running" || p == "waitingManual" || p == "paused");
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            p == "paused" ? rozuz_ovezoz::sequences::PauseState::Paused
                          : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    // Every event posted to the driver so far, taken off its channel.
    std::vector<ms::MovementEvent> posted()
    {
        // The receiver is taken on the first call and kept in the member, so later calls go on
        // reading the same channel. If the test has already taken it elsewhere, driver stays empty
        // and must not be dereferenced.
        if (!driver)
        {
            driver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().movement->events);
        }
        std::vector<ms::MovementEvent> out;
        // try_recv does not wait, so the loop ends once the channel is empty. Each call therefore
        // returns only what was posted since the call before, and the counts in the tests rely on
        // that.
        while (auto next = driver->try_recv())
        {
            out.push_back(std::move(*next));
        }
        return out;
    }

    std::string write_file(const std::string& name, const std::string& text)
    {
        const auto path = box.path(name);
        // The stream is a temporary, destroyed at the end of this statement. The text is thus
        // flushed and the file closed before any command gets the path.
        std::ofstream(path) << text;
        return path.string();
    }

    // Gives the payloads as JSON text, so an event without data appears as "null". The events stay
    // in the sink, and counts add up across calls until a test clears it.
    std::vector<std::string> events_named(std::string_view name)
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    // The driver's end of the channel, taken as a running driver takes it
    // and answering asks.
    rt::Receiver<ms::MovementEvent> answering_driver()
    {
        // Once answering is switched on, a walk request also posts a StateAsked and takes its
        // answer from the driver. The test must therefore receive on another thread before it
        // makes such a call.
        auto& movement = *context().movement;
        auto events = rozuz_ovezoz::tasks::channels::try_take_receiver(movement.events);
        rozuz_ovezoz::tasks::state_answers::set_answering(movement.answers, true);
        // value() throws if the receiver was already taken, so a misuse of the fixture shows here
        // and not later as a missing event.
        return std::move(events.value());
    }

    std::optional<rt::Receiver<ms::MovementEvent>> driver;
};

// No driver is marked as answering here, so the walk requests post no StateAsked after their event
// and answer null.
TEST_F(MovementCommands, each_request_posts_its_one_event_unchanged)
{
    struct Case
    {
        const char* name;
        nlohmann::json args;
        ms::MovementEvent event;
    };

    // The blanks around " 11-398 " must reach the driver, which shows that the command does not
    // trim the tile. In enter, the object's single key chooses the kind and its value becomes the
    // text. reveal_now takes no arguments, yet its event must carry by_hand = true.
    const Case cases[] = {
        {"walk_to", {{"tileId", " 11-398 "}}, ms::event::WalkTo{.tile = " 11-398 "}},
        {"walk_to_building",
         {{"town", "forpost"}, {"enter", {{"Code", "x"}}}},
         ms::event::WalkToBuilding{.town = "forpost", .enter = {.kind = ms::BuildingEnter::Kind::Code, .text = "x"}}},
        {"walk_to_building",
         {{"town", "forpost"}, {"enter", {{"Build", "bar0"}}}},
         ms::event::WalkToBuilding{
             .town = "forpost",
             .enter = {.kind = ms::BuildingEnter::Kind::Build, .text = "bar0"}}},
        {"exit_town", {}, ms::event::ExitTown{}},
        {"start_walk", {}, ms::event::StartWalk{}},
        {"cancel_walk", {}, ms::event::Cancel{}},
        {"resume_walk", {}, ms::event::Resume{}},
        {"drink_now", {}, ms::event::DrinkNow{}},
        {"dig_now", {}, ms::event::DigNow{}},
        {"reveal_now", {}, ms::event::RevealNow{.by_hand = true}},
        {"set_arrival_bliss", {{"on", true}}, ms::event::SetArrivalBliss{.enabled = true}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(call(c.name, c.args), "ok: null") << c.name;
        const auto got = posted();
        // Stops the test on a wrong count, because the next line reads got[0].
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], c.event) << c.name << ": " << ms::value(got[0]);
    }
}

TEST_F(MovementCommands, bad_arguments_are_refused_with_the_bridge_texts_and_post_nothing)
{
    // error_start is only the beginning of the expected answer; whatever detail follows it is left
    // unchecked.
    struct Case
    {
        const char* name;
        nlohmann::json args;
        std::string error_start;
    };

    const std::string building = "error: invalid args `enter` for command `walk_to_building`: ";
    // The variants of enter are matched by exact case: "build" is unknown, while a bare "Build" is
    // known but lacks its value and is refused as a unit variant. An object with both keys is
    // refused as a map, so neither key wins.
    const Case cases[] = {
        {"walk_to",
         nlohmann::json::object(),
         "error: invalid args `tileId` for command `walk_to`: command walk_to "
         "missing required key tileId"},
        {"walk_to", {{"tileId", 5}}, "error: invalid args `tileId` for command `walk_to`: invalid type"},
        {"walk_to_building", {{"town", "forpost"}, {"enter", "bar0"}}, building + "unknown variant `bar0`"},
        {"walk_to_building", {{"town", "forpost"}, {"enter", "Build"}}, building + "invalid type: unit variant"},
        {"walk_to_building",
         {{"town", "forpost"}, {"enter", {{"build", "bar0"}}}},
         building + "unknown variant `build`"},
        {"walk_to_building", {{"town", "forpost"}, {"enter", {{"Build", 5}}}}, building + "invalid type: integer `5`"},
        {"walk_to_building",
         {{"town", "forpost"}, {"enter", {{"Build", "a"}, {"Code", "b"}}}},
         building + "invalid type: a map"},
        {"walk_to_building", {{"town", "forpost"}}, building + "command walk_to_building missing required key enter"},
        {"set_arrival_bliss",
         nlohmann::json::object(),
         "error: invalid args `on` for command `set_arrival_bliss`: "
         "command set_arrival_bliss missing required key on"},
        {"set_arrival_bliss",
         {{"on", nullptr}},
         "error: invalid args `on` for command `set_arrival_bliss`: invalid type"},
        {"reload_map_xml", {{"path", 5}}, "error: invalid args `path` for command `reload_map_xml`: invalid type"},
    };
    for (const auto& c : cases)
    {
        const std::string got = call(c.name, c.args);
        EXPECT_TRUE(got.starts_with(c.error_start)) << c.name << " " << c.args.dump() << ": " << got;
    }
    // One check after the loop covers all the cases, since nothing has drained the channel in
    // between.
    EXPECT_TRUE(posted().empty());
}

TEST_F(MovementCommands, manual_actions_wait_for_a_running_sequence_unless_it_is_paused)
{
    // These commands need no arguments, so one loop can call them by name alone. walk_to and
    // walk_to_building are guarded as well, but are called apart with valid arguments.
    const char* guarded[] = {"exit_town", "start_walk", "cancel_walk", "drink_now", "dig_now", "reveal_now"};
    set_sequence_phase("running");
    for (const char* name : guarded)
    {
        EXPECT_EQ(call(name), REFUSAL) << name;
    }
    EXPECT_EQ(call("walk_to", {{"tileId", "8-12"}}), REFUSAL);
    EXPECT_EQ(call("walk_to_building", {{"town", "forpost"}, {"enter", {{"Code", "arena"}}}}), REFUSAL);
    // The arguments are read before the guard.
    EXPECT_TRUE(call("walk_to").starts_with("error: invalid args `tileId`"));
    EXPECT_TRUE(posted().empty()) << "a refused request posts nothing";

    // Resuming the walk and setting the arrival option are not guarded: both go through while the
    // sequence runs, which accounts for the two events counted below.
    EXPECT_EQ(call("resume_walk"), "ok: null");
    EXPECT_EQ(call("set_arrival_bliss", {{"on", false}}), "ok: null");
    EXPECT_EQ(posted().size(), 2u);

    // The running flag stays true in this phase, so the commands pass only because the guard looks
    // at the pause too.
    set_sequence_phase("paused");
    for (const char* name : guarded)
    {
        EXPECT_EQ(call(name), "ok: null") << name;
    }
    // The two earlier events were drained by the previous posted(), so exactly one event for each
    // guarded command must be left.
    EXPECT_EQ(posted().size(), std::size(guarded));
}

// The receiver taken in the first statement is a temporary, destroyed when that statement ends.
// That closes the channel, so each send in the loop fails and the command must report it instead
// of answering ok.
TEST_F(MovementCommands, a_stopped_driver_is_named_in_the_answer)
{
    (void)rozuz_ovezoz::tasks::channels::try_take_receiver(context().movement->events);
    const std::pair<const char*, nlohmann::json> requests[] = {
        {"walk_to", {{"tileId", "8-12"}}},
        {"walk_to_building", {{"town", "forpost"}, {"enter", {{"Code", "x"}}}}},
        {"exit_town", {}},
        {"start_walk", {}},
        {"cancel_walk", {}},
        {"resume_walk", {}},
        {"drink_now", {}},
        {"dig_now", {}},
        {"reveal_now", {}},
        {"set_arrival_bliss", {{"on", true}}},
    };
    for (const auto& [name, args] : requests)
    {
        EXPECT_EQ(call(name, args), "error: movement event send: channel closed") << name;
    }
}

// A walk request posts its own event first and the ask second. The order matters: the state in the
// answer has to be one the driver reached after it took the request.
TEST_F(MovementCommands, the_walk_requests_answer_the_state_the_driver_answers_after_taking_them)
{
    namespace answers = rozuz_ovezoz::tasks::state_answers;
    auto& movement = *context().movement;
    auto events = answering_driver();
    // A driver that answers each ask with the name of the request before it.
    std::vector<std::string> taken;
    // Plays the driver on its own thread, because call() returns only after the ask has been dealt
    // with. last holds the name of the latest request, and taken collects it at each ask.
    std::thread answering([&] {
        std::string last;
        while (auto event = events.recv())
        {
            if (const auto* asked = std::get_if<ms::event::StateAsked>(&*event))
            {
                taken.push_back(last);
                // The ticket ties the answer to the ask that is waiting for it. Cancel gets a
                // different state from the rest, so the first call below can only pass if the
                // driver had seen Cancel before the ask.
                answers::give_answer(
                    movement.answers,
                    asked->ticket,
                    last == "Cancel" ? ms::MovementState(ms::phase::HaltedCooldown{.cooldown_secs = 2})
                                     : ms::MovementState(ms::phase::Idle{}));
                // Skips the update of last, which must keep the name of a request and never that
                // of an ask.
                continue;
            }
            // Cuts the event's text at the first blank, bracket or brace to leave the bare name.
            // If there is none, find_first_of gives npos and substr keeps the whole text.
            last = ms::value(*event).substr(0, ms::value(*event).find_first_of(" ({"));
            // DrinkNow serves as the end signal. It must be the last request made below, since
            // without it the thread would go on waiting in recv and join() would hang.
            if (last == "DrinkNow")
            {
                break;
            }
        }
    });
    // A phase with data is written as an object under its name, a phase without data as a bare
    // string, as the next line shows.
    EXPECT_EQ(call("cancel_walk", {}), R"(ok: {"HaltedCooldown":{"cooldown_secs":2}})");
    EXPECT_EQ(call("walk_to", {{"tileId", "8-12"}}), R"(ok: "Idle")");
    for (const char* name : {"exit_town", "start_walk", "resume_walk"})
    {
        EXPECT_EQ(call(name, {}), R"(ok: "Idle")") << name;
    }
    // The other requests only post theirs.
    EXPECT_EQ(call("drink_now", {}), "ok: null");
    // Joining comes before taken is read, since the other thread writes to it until it ends.
    answering.join();
    EXPECT_EQ(taken, (std::vector<std::string>{"Cancel", "WalkTo", "ExitTown", "StartWalk", "Resume"}));
    answers::set_answering(movement.answers, false);
}

TEST_F(MovementCommands, a_walk_request_answers_null_when_the_driver_ended_before_answering)
{
    namespace answers = rozuz_ovezoz::tasks::state_answers;
    auto& movement = *context().movement;
    auto events = answering_driver();
    std::thread answering([&] {
        // The Cancel event itself is passed over. Only at the ask does the thread switch answering
        // off, so the command is already waiting and has to be released with null.
        while (auto event = events.recv())
        {
            if (std::holds_alternative<ms::event::StateAsked>(*event))
            {
                answers::set_answering(movement.answers, false);
                return;
            }
        }
    });
    EXPECT_EQ(call("cancel_walk", {}), "ok: null");
    // From here on only this thread reads events, and answering is off for the next request.
    answering.join();
    // No driver answers any more: nothing is asked.
    EXPECT_EQ(call("start_walk", {}), "ok: null");
    // The first event is the StartWalk itself, and the channel must be empty after it: no
    // StateAsked may follow.
    ASSERT_TRUE(events.try_recv());
    EXPECT_FALSE(events.try_recv()) << "an ask without a driver";
}

TEST_F(MovementCommands, reload_map_xml_swaps_the_map_and_tells_the_front_end_only_on_success)
{
    const std::string custom = write_file("own.xml", map_xml({{"8-12", "Лесопилка"}, {"8-13", "Поле"}}));
    EXPECT_EQ(call("reload_map_xml", {{"path", custom}}), "ok: null");
    EXPECT_EQ(map_store::movement_map_xml_path(context().movement->map), custom);
    const std::string index = call("get_tile_index");
    // The width and height stay those of the full grid even though the custom map has just two
    // cells; only the tile list shrinks.
    EXPECT_TRUE(index.starts_with(R"(ok: {"width":180,"height":114,"tiles":[{"id":"8-12",)")) << index;
    EXPECT_EQ(events_named("movement:map-changed"), std::vector<std::string>{"null"});

    // The file is well formed, but its one cell has neither cost nor label, so the load fails for
    // want of walkable cells and not on the XML.
    const std::string bad = write_file("closed.xml", "<map><cell Number=\"0-0\"/></map>");
    const std::string refused = call("reload_map_xml", {{"path", bad}});
    EXPECT_TRUE(refused.starts_with("error: в файле нет проходимых клеток")) << refused;
    EXPECT_EQ(map_store::movement_map_xml_path(context().movement->map), custom) << "the custom map stays";
    // The sink has not been cleared since the first load, so a count of one means the failed load
    // added nothing.
    EXPECT_EQ(events_named("movement:map-changed").size(), 1u) << "a failed load emits nothing";

    // A missing path and a null path mean the same: drop the custom map, which leaves the stored
    // path empty.
    for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"path", nullptr}}})
    {
        // Loads the custom map again so that each round has something to undo, then clears the
        // sink so that only the reset's own event is counted.
        ASSERT_EQ(call("reload_map_xml", {{"path", custom}}), "ok: null");
        sink->clear();
        EXPECT_EQ(call("reload_map_xml", args), "ok: null") << args.dump();
        EXPECT_EQ(map_store::movement_map_xml_path(context().movement->map), "") << args.dump();
        EXPECT_EQ(events_named("movement:map-changed"), std::vector<std::string>{"null"}) << args.dump();
    }
}

TEST_F(MovementCommands, world_tile_codes_follow_the_sector_grid_and_need_the_map)
{
    struct Case
    {
        std::uint32_t x;
        std::uint32_t y;
        const char* world_tile;
        const char* player_tile;
    };

    // A sector is 30 tiles wide and 19 high, and its tiles are numbered by row from 1: at 29,18
    // that is 18 * 30 + 29 + 1 = 570. Sector numbers do not follow position, as 17 stands at the
    // corner and 1 beside it. x = 180 and y = 114 lie just past the 180 by 114 grid, so they have
    // no code, yet the player's tile is still reported as given.
    const Case cases[] = {
        {0, 0, "ok: \"17-1\"", R"(ok: {"x":0,"y":0})"},
        {29, 18, "ok: \"17-570\"", R"(ok: {"x":29,"y":18})"},
        {30, 0, "ok: \"1-1\"", R"(ok: {"x":30,"y":0})"},
        {179, 113, "ok: \"36-570\"", R"(ok: {"x":179,"y":113})"},
        {180, 0, "ok: null", R"(ok: {"x":180,"y":0})"},
        {0, 114, "ok: null", R"(ok: {"x":0,"y":114})"},
    };
    // Before any tile has been set, both readers answer null and not an error.
    EXPECT_EQ(call("get_world_tile"), "ok: null");
    EXPECT_EQ(call("get_player_tile"), "ok: null");
    auto& slot = context().proxy_state->player_state;
    for (const auto& c : cases)
    {
        rozuz_ovezoz::stores::player_state::emit_player_tile_xy(slot, *sink, c.x, c.y);
        EXPECT_EQ(call("get_world_tile"), c.world_tile) << c.x << "," << c.y;
        EXPECT_EQ(call("get_player_tile"), c.player_tile) << c.x << "," << c.y;
    }
    // In a town quarter the tile is kept, but no code is given for it.
    rozuz_ovezoz::stores::player_state::emit_player_tile_xy(slot, *sink, 29, 18);
    // Changes only the place, so the tile set just before is still there for get_player_tile.
    rozuz_ovezoz::stores::player_state::update_player_state(slot, *sink, [](auto& state) {
        state.place = rozuz_ovezoz::stores::player_state::InCityQuarter{.town = "forpost", .quarter = "center"};
    });
    EXPECT_EQ(call("get_world_tile"), "ok: null");
    EXPECT_EQ(call("get_player_tile"), R"(ok: {"x":29,"y":18})");
}

TEST_F(MovementCommands, readers_copy_the_state_as_the_front_end_reads_it)
{
    EXPECT_EQ(call("get_movement_state"), "ok: \"Idle\"");
    *rozuz_ovezoz::locks::write_named(context().movement->state, "test") =
        ms::phase::Error{.error = ms::MovementError::of(ms::MovementError::Kind::NoMapState)};
    EXPECT_EQ(call("get_movement_state"), R"(ok: {"Error":{"route":null,"idx":null,"error":"NoMapState"}})");
    EXPECT_EQ(call("get_map_page"), "ok: null");
    {
        namespace page = ruzad_ived::page;
        // The JSON differs from the record: current_pos becomes an array, col and row become x and
        // y, and a button's kind appears as key. The six vitals all differ, so two swapped members
        // would show.
        page::MapPage map;
        map.current_pos = {.x = 12, .y = 40};
        map.outbound_gti = "0";
        map.adjacents = {{.vcode = "ab", .col = 13, .row = 40}};
        map.mapbt = {page::button::PageButton{
            .label = "Осмотр",
            .vcode = "",
            .link = std::nullopt,
            .kind = page::button::PageButtonKind::other("abc")}};
        map.hpmp = page::vitals::PageVitals{.hp = 1, .hp_max = 2, .mp = 3, .mp_max = 4, .int_hp = 5, .int_mp = 6};
        *rozuz_ovezoz::locks::write_named(context().movement->map_page, "test") = map;
    }
    // Compared as text and not as parsed JSON, because parsing would lose the order of the
    // members.
    EXPECT_EQ(
        call("get_map_page"),
        R"(ok: {"current_pos":[12,40],"outbound_timeout_sec":0,"outbound_gti":"0","adjacents":[{"x":13,"y":40,"vcode":"ab"}],)"
        R"("mapbt":[{"key":"abc","label":"Осмотр","vcode":"","url":null}],"message":null,)"
        R"("hpmp":{"hp":1,"hp_max":2,"mp":3,"mp_max":4,"int_hp":5,"int_mp":6},"fin_timeout":null,"time_of_day":null})")
        << "members in the record's order, nested ones too";
    EXPECT_EQ(call("get_city_location"), "ok: null");

    // Null means that nothing has been set yet, which the answer must keep apart from false.
    EXPECT_EQ(call("get_arrival_bliss"), "ok: null");
    *rozuz_ovezoz::locks::write_named(context().movement->arrival_bliss, "test") = false;
    EXPECT_EQ(call("get_arrival_bliss"), "ok: false");
    EXPECT_EQ(call("get_island_status"), "ok: null");
    namespace channel = rozuz_ovezoz::plugins::movement::island::channel;
    *rozuz_ovezoz::locks::lock_named(context().movement->island_status, "test") = channel::IslandStatus{
        .target = "11-397",
        .remaining_sec = 1800,
        .phase = "grace",
        .island = 6,
    };
    EXPECT_EQ(call("get_island_status"), R"(ok: {"islandId":6,"remainingSec":1800,"phase":"grace","target":"11-397"})");

    const std::string index = call("get_tile_index");
    ASSERT_TRUE(index.starts_with(R"(ok: {"width":180,"height":114,"tiles":[)")) << index.substr(0, 200);
    // substr(4) drops the "ok: " prefix to leave plain JSON.
    const auto tiles = nlohmann::json::parse(index.substr(4))["tiles"];
    const auto graph = map_store::movement_map_snapshot(context().movement->map);
    // The index lists only active tiles, so its size is checked against a count over the whole
    // graph.
    std::size_t walkable = 0;
    for (const auto& tile : graph->tiles)
    {
        walkable += tile.active ? 1 : 0;
    }
    EXPECT_EQ(tiles.size(), walkable);

    // ordered_json keeps the keys as they were written, while plain json would sort them and hide
    // a wrong order.
    const auto nav = nlohmann::ordered_json::parse(call("get_nav_model").substr(4));
    std::string keys;
    for (const auto& [key, value] : nav.items())
    {
        keys += key + " ";
    }
    EXPECT_EQ(
        keys,
        "cities teleports special castles forts water objects piers sawmills smelters bots herbs buildings ");
}

TEST(MovementCommandsWithoutEngine, only_the_town_buildings_answer)
{
    // With a null engine, a command that needs it has to answer with an error. The town buildings
    // are read without it.
    keldmark_lib::commands::dispatcher::Dispatcher dispatch(
        keldmark_lib::commands::managed::ManagedState{.engine = nullptr, .vault = nullptr, .app = {}});
    const std::string buildings = dispatch_fixture::call(dispatch, "get_town_buildings");
    ASSERT_TRUE(buildings.starts_with(R"(ok: [{"town":")")) << buildings.substr(0, 200);
    EXPECT_NE(buildings.find(R"("enter":{)"), std::string::npos);
    for (const char* name : {"get_tile_index", "get_movement_state", "get_world_tile", "walk_to_building"})
    {
        // All four names get the same arguments. They are valid for walk_to_building, so its error
        // must come from the absent engine and not from reading enter.
        const std::string got = dispatch_fixture::call(dispatch, name, {{"town", "t"}, {"enter", {{"Code", "x"}}}});
        EXPECT_TRUE(got.starts_with("error: ") && got.find("engine") != std::string::npos) << name << ": " << got;
    }
}

TEST_F(MovementCommands, teleport_and_allowance_check_their_argument_before_the_queue)
{
    struct Case
    {
        const char* name;
        nlohmann::json args;
        std::string error;
    };

    // Points 1 to 13 are accepted. For these, and for a known island spot, the "channel closed"
    // error is the proof that the argument passed and the command went on to the queue. The spot
    // is matched exactly: " 11-397" with its leading blank is unknown, and the blank is kept in
    // the message.
    const Case cases[] = {
        {"teleport_scroll", {{"wtelid", 0}}, "error: неизвестный пункт телепорта: 0"},
        {"teleport_scroll", {{"wtelid", 14}}, "error: неизвестный пункт телепорта: 14"},
        {"teleport_scroll", {{"wtelid", 255}}, "error: неизвестный пункт телепорта: 255"},
        {"teleport_scroll",
         {{"wtelid", 1}},
         "error: action dropped: teleport-scroll: failed to enqueue action: action queue send: channel closed"},
        {"teleport_scroll",
         {{"wtelid", 13}},
         "error: action dropped: teleport-scroll: failed to enqueue action: action queue send: channel closed"},
        {"get_island_allowance", {{"target", "12-168"}}, "error: unknown island spot: 12-168"},
        {"get_island_allowance", {{"target", "11-398"}}, "error: unknown island spot: 11-398"},
        {"get_island_allowance", {{"target", " 11-397"}}, "error: unknown island spot:  11-397"},
        {"get_island_allowance",
         {{"target", "28-495"}},
         "error: action dropped: island-allowance: failed to enqueue action: action queue send: channel closed"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(call(c.name, c.args), c.error) << c.args.dump();
    }
    // 255 still fits the argument's type and is refused as an unknown point, but 256 does not fit
    // and fails earlier, while the arguments are read.
    const std::string range = call("teleport_scroll", {{"wtelid", 256}});
    EXPECT_TRUE(range.starts_with("error: invalid args `wtelid` for command `teleport_scroll`")) << range;

    set_sequence_phase("running");
    // 14 is out of range on purpose: the answer then tells which of the two checks ran first.
    EXPECT_EQ(call("teleport_scroll", {{"wtelid", 14}}), REFUSAL) << "the guard comes before the range";
    set_sequence_phase("paused");
    EXPECT_EQ(call("teleport_scroll", {{"wtelid", 14}}), "error: неизвестный пункт телепорта: 14");
}

// The test plays the action queue's dispatcher.
class MovementQueueCommands : public MovementCommands
{
protected:
    // With the queue kept open, an action reaches the test through call_answered instead of
    // failing on a closed channel.
    bool keep_action_queue() override
    {
        return true;
    }
};

TEST_F(MovementQueueCommands, the_allowance_is_the_first_non_zero_entry_of_the_spots_island)
{
    using Entries = std::vector<items_kinds::IslandAllowanceEntry>;

    struct Case
    {
        const char* target;
        items_kinds::IslandAllowanceOutcome outcome;
        const char* answer;
    };

    // Each entry holds an amount and an island. For 11-397, on island 6, the zero is skipped, 50
    // belongs to island 7, and 120 is taken before the later 90. The same list gives 50 for
    // 28-462, on island 7. When the island has only zeros, or the list is empty, the answer is
    // null and not 0.
    const Case cases[] = {
        {"11-397", items_kinds::Allowances{Entries{{0, 6}, {50, 7}, {120, 6}, {90, 6}}}, "ok: 120"},
        {"28-462", items_kinds::Allowances{Entries{{0, 6}, {50, 7}, {120, 6}}}, "ok: 50"},
        {"11-487", items_kinds::Allowances{Entries{{0, 6}, {0, 6}, {50, 7}}}, "ok: null"},
        {"11-397", items_kinds::Allowances{}, "ok: null"},
        {"11-397", items_kinds::NoMapContext{}, "error: no map context"},
        {"11-397", items_kinds::AllowanceFailed{"info.cgi недоступен"}, "error: info.cgi недоступен"},
    };
    for (const auto& c : cases)
    {
        const std::string got =
            call_answered("get_island_allowance", {{"target", c.target}}, [&](aq::QueuedAction& action) {
                auto* asked = std::get_if<items_kinds::IslandAllowance>(&action);
                // Inside the lambda a failed ASSERT leaves only the lambda, so the action then
                // goes without a reply.
                ASSERT_NE(asked, nullptr);
                (void)asked->reply.send(c.outcome);
            });
        EXPECT_EQ(got, c.answer) << c.target;
    }
    // The action is moved into a local that dies with the lambda, and its reply sender dies with
    // it. The waiting command must notice this and answer with an error.
    EXPECT_EQ(
        call_answered(
            "get_island_allowance",
            {{"target", "11-397"}},
            [](aq::QueuedAction& action) { auto dropped = std::move(action); }),
        "error: action dropped: island-allowance: dispatcher dropped the reply");
}

TEST_F(MovementQueueCommands, the_teleport_scroll_answers_each_outcome_of_its_use)
{
    struct Case
    {
        items_kinds::ScrollOutcome outcome;
        const char* answer;
    };

    // A failure's own text is passed on unchanged after "error: ", while a missing scroll has a
    // fixed text supplied by the command.
    const Case cases[] = {
        {items_kinds::ScrollApplied{}, "ok: null"},
        {items_kinds::ScrollNotCarried{}, "error: Нет свитка телепорта"},
        {items_kinds::ScrollFailed{"игра не применила Свиток Телепорта"}, "error: игра не применила Свиток Телепорта"},
    };
    for (const auto& c : cases)
    {
        const std::string got = call_answered("teleport_scroll", {{"wtelid", 13}}, [&](aq::QueuedAction& action) {
            auto* used = std::get_if<items_kinds::UseTeleportScroll>(&action);
            ASSERT_NE(used, nullptr);
            EXPECT_EQ(used->wtelid, 13);
            (void)used->reply.send(c.outcome);
        });
        EXPECT_EQ(got, c.answer);
    }
    EXPECT_EQ(
        call_answered(
            "teleport_scroll",
            {{"wtelid", 1}},
            [](aq::QueuedAction& action) { auto dropped = std::move(action); }),
        "error: action dropped: teleport-scroll: dispatcher dropped the reply");
}

// A loopback game that knows one other player.
class LocateCommands : public MovementCommands
{
protected:
    // The routes are registered before the address is handed out, so the game can answer from the
    // first request on.
    std::optional<std::string> game_origin() override
    {
        server.on("GET", "/modules/api/getid.cgi", [](const test_support::RecordedRequest& request) {
            // The nick must arrive as Windows-1251 bytes in percent form, with upper-case digits
            // and %20 for a blank. Any other target counts as an unknown player and gets "0".
            const bool known = request.target == "/modules/api/getid.cgi?%C4%F0%F3%E3%20%E8%E7%20%EB%E5%F1%E0";
            return test_support::Reply{.status = 200, .headers = {}, .body = known ? "4711|Друг" : "0"};
        });
        // The handler reads card at each request, so a test can change the player's card between
        // two calls.
        server.on("GET", "/modules/api/info.cgi", [this](const test_support::RecordedRequest&) {
            return test_support::Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(card)};
        });
        return server.base_url();
    }

    test_support::TestServer server;
    std::string card = "3|Друг из леса|12|0|x||||||||||Карта [  Северные поля ]\n";
};

TEST_F(LocateCommands, locate_player_answers_and_announces_the_tiles_of_the_players_tract)
{
    // The tract in the card has extra blanks and a different case from these labels, and must
    // still match. 8-12 matches through the second name in its comma-separated label, while "Лес"
    // does not match.
    const std::string custom = write_file(
        "own.xml",
        map_xml({{"8-11", "Северные Поля"}, {"8-12", "Лесопилка, Северные Поля"}, {"8-13", "Лес"}}));
    ASSERT_EQ(call("reload_map_xml", {{"path", custom}}), "ok: null");
    sink->clear();

    const std::string expected =
        R"({"nick":"Друг из леса","location":"Карта [  Северные поля ]","tract":"Северные поля","tile_ids":["8-11","8-12"]})";
    EXPECT_EQ(call("locate_player", {{"nick", "Друг из леса"}}), "ok: " + expected);
    // The event carries the same data as the answer. Parsing and dumping the expected text sorts
    // its keys, so the order of members is checked only in the answer above.
    EXPECT_EQ(events_named("movement:locate"), std::vector<std::string>{nlohmann::json::parse(expected).dump()});
    bool asked_by_id = false;
    for (const auto& request : server.requests())
    {
        // Shows that the id from the first reply, 4711, is the one used to ask for the card.
        asked_by_id |= request.target == "/modules/api/info.cgi?playerid=4711&info=1&hmu=1&effects=1";
    }
    EXPECT_TRUE(asked_by_id);

    sink->clear();
    // The last bracket is never closed, so no tract is read, although an earlier pair is complete.
    // The lookup still succeeds, with an empty tract and no tiles.
    card = "3|Друг из леса|12|0|x||||||||||Карта [Поля] и [Лес\n";
    EXPECT_EQ(
        call("locate_player", {{"nick", "Друг из леса"}}),
        R"(ok: {"nick":"Друг из леса","location":"Карта [Поля] и [Лес","tract":"","tile_ids":[]})");

    // Drops what the successful lookups left, so that the final check sees only the two failures.
    sink->clear();
    EXPECT_EQ(call("locate_player", {{"nick", "Чужой"}}), "error: игрок не найден");
    // The player is known this time, but the card has no fields to read, which gives a different
    // error from that for an unknown nick.
    card = "нет такой карточки";
    EXPECT_EQ(call("locate_player", {{"nick", "Друг из леса"}}), "error: не удалось получить данные игрока");
    EXPECT_TRUE(events_named("movement:locate").empty()) << "a failed lookup announces nothing";
}

} // namespace

} // namespace movement_commands_test
