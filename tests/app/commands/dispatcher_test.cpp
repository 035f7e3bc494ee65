// The dispatcher: its name table, exact matching, the argument reader's
// wording, the one-call commands, and one answer per call whatever the
// handler does.
#include "app/commands/dispatcher.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/basic.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "app/context/context.hpp"
#include "app/update/updater.hpp"
#include "app/vault/vault_fixture.hpp"
#include "app/window/app_host.hpp"
#include "common/log.hpp"
#include "platform/webview/bridge.hpp"
#include "support/fixtures.hpp"

namespace commands_dispatcher_test
{

namespace
{

using dispatch_fixture::Answers;
using dispatch_fixture::EngineFixture;
using dispatch_fixture::reply_into;
using dispatch_fixture::text_of;
namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace managed = keldmark_lib::commands::managed;
using dispatcher::Kind;

// The shared list's commands, in its order, each with where it runs.
std::vector<std::pair<std::string, Kind>> shared_commands()
{
    // The list is read from the source tree. If the file can't be opened the text stays empty and
    // the JSON parser throws, so the test fails instead of comparing with an empty list.
    std::ifstream file(test_support::source_path("src/app/commands/names.json"));
    std::stringstream text;
    text << file.rdbuf();
    const auto shared = nlohmann::json::parse(text.str());
    std::vector<std::pair<std::string, Kind>> out;
    for (const auto& entry : shared.at("commands"))
    {
        const auto runs = entry.at("runs").get<std::string>();
        // The mapping below turns every value but "main_thread" into Task, so a misspelt "runs"
        // would pass as a task without this check.
        EXPECT_TRUE(runs == "main_thread" || runs == "task") << entry.dump();
        out.emplace_back(entry.at("name").get<std::string>(), runs == "main_thread" ? Kind::MainThread : Kind::Task);
    }
    return out;
}

TEST(CommandTable, holds_every_name_once_with_its_kind_and_equals_the_shared_list)
{
    // The set finds duplicates, while the vector keeps the table's order for the comparison with
    // the shared list.
    std::set<std::string> names;
    std::vector<std::pair<std::string, Kind>> table;
    std::size_t main = 0;
    for (const auto& spec : dispatcher::command_table())
    {
        // `insert` reports false in `second` when the name is already in the set.
        EXPECT_TRUE(names.insert(std::string(spec.name)).second) << spec.name << " twice";
        table.emplace_back(std::string(spec.name), spec.kind);
        main += spec.kind == Kind::MainThread ? 1 : 0;
    }
    // A new command changes this total, the sum in the next test and names.json together. With 138
    // on the main thread, 261 leaves 123 tasks.
    EXPECT_EQ(names.size(), 261u);
    EXPECT_EQ(main, 138u);
    // Vector equality compares position as well as content, so the same commands in another order
    // fail here.
    EXPECT_EQ(table, shared_commands());

    // These kinds are written out by hand, so a change made to both the table and the shared list
    // still shows up for them.
    const std::pair<std::string_view, Kind> kinds[] = {
        // It waits for the movement driver's answer.
        {"walk_to", Kind::Task},
        {"drink_now", Kind::MainThread},
        {"get_settings", Kind::MainThread},
        {"set_game_palette", Kind::MainThread},
        {"set_session_proxy", Kind::MainThread},
        {"detect_proxy", Kind::Task},
        {"roster_list", Kind::Task},
        {"vault_unlock", Kind::Task},
        {"get_town_buildings", Kind::MainThread},
        {"use_bliss_now", Kind::Task},
        {"list_player_actions", Kind::MainThread},
    };
    for (const auto& [name, kind] : kinds)
    {
        EXPECT_EQ(dispatcher::command_kind(name), kind) << name;
    }
    // One capital letter is enough to miss: names are matched exactly, and a miss yields no kind,
    // not a default one.
    EXPECT_EQ(dispatcher::command_kind("Walk_to"), std::nullopt);
}

TEST(CommandTable, every_default_handler_has_a_name_of_the_table)
{
    // Handlers are counted in two groups because facilities have no entry in the command table and
    // must stay out of the sum with the unavailable commands.
    std::size_t commands = 0;
    std::size_t facilities = 0;
    for (const auto& [name, handler] : dispatcher::default_handlers())
    {
        const bool facility = dispatcher::is_facility(name);
        // Two booleans that differ mean exactly one holds: a handler's name is either in the
        // command table or a facility. A name in both, or in neither, fails.
        EXPECT_NE(dispatcher::command_kind(name).has_value(), facility) << name;
        (facility ? facilities : commands) += 1;
    }
    EXPECT_EQ(facilities, 8u) << "the updater's four, the process restart, the opener's two and the page's log";
    const auto missing = dispatcher::unavailable_commands();
    // Each table name either has a default handler or is listed as unavailable, so both counts add
    // up to the table's 261. Giving a command its handler moves one from `missing` to `commands`
    // and leaves the sum alone.
    EXPECT_EQ(missing.size() + commands, 261u);
    EXPECT_NE(std::ranges::find(missing, "enqueue_noop"), missing.end());
    EXPECT_EQ(std::ranges::find(missing, "get_settings"), missing.end());
    EXPECT_EQ(std::ranges::find(missing, "logout"), missing.end());
    EXPECT_EQ(std::ranges::find(missing, "get_game_origin"), missing.end());
}

using ruzad_ived::plugins::movement::driver::state::MovementEvent;

// Adds to the engine fixture what the movement tests need: a way to read what commands sent to the
// movement driver, and a way to put the sequences into a given phase. Both reach the engine
// through context(), the same context the commands' ports were built from, so the tests see the
// effects of a dispatched call directly.
class Dispatch : public EngineFixture
{
protected:
    // The movement driver's messages so far.
    std::vector<MovementEvent> movement_messages()
    {
        // The receiver is taken from the context on the first call and then kept, so later calls
        // go on reading the same channel. Each call empties it: a second call returns just the
        // messages sent since the first.
        if (!movement)
        {
            movement = rozuz_ovezoz::tasks::channels::try_take_receiver(context().movement->events);
        }
        std::vector<MovementEvent> out;
        while (auto message = movement->try_recv())
        {
            out.push_back(std::move(*message));
        }
        return out;
    }

    void set_sequence_phase(std::string_view phase)
    {
        // A phase is made of two values: the `running` flag and the pause state. "paused" sets
        // `running` to true and the pause to Paused, while "done" and "stopped" set `running` to
        // false and the pause to NotPaused.
        auto& sequences = *context().sequences;
        const std::string_view p = phase;
        sequences.running.store(p == "running" || p == "waitingManual" || p == "paused");
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            p == "paused" ? rozuz_ovezoz::sequences::PauseState::Paused
                          : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    // Empty until movement_messages first takes the receiver. From then on its lifetime decides
    // whether the channel is open: resetting it makes later sends fail.
    std::optional<rt::Receiver<MovementEvent>> movement;
};

TEST_F(Dispatch, an_unknown_name_or_one_in_another_case_is_declined_and_the_bridge_answers_not_found)
{
    // The names differ from real ones by case or a trailing space, or are empty. `call` also
    // checks that a declined name got no answer, since answering is then left to the caller.
    for (const std::string name : {"Walk_to", "walk_to ", "", "plugin_process"})
    {
        EXPECT_EQ(call(name), "unhandled") << name;
    }
    const auto app = keldmark_lib::context::generate_context();
    auto answers = std::make_shared<Answers>();
    // Here the declined name goes through the window's own entry point, which has to supply the
    // answer itself. The count is checked straight after without waiting, so that answer must be
    // given before run_command returns.
    keldmark_lib::window::app_host::run_command(
        app,
        dispatch.get(),
        "Walk_to",
        nlohmann::json::object(),
        reply_into(answers));
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_EQ(text_of(answers->got[0]), "error: Command Walk_to not found");
}

TEST_F(Dispatch, walk_to_reads_its_tile_and_sends_it_to_the_movement_driver)
{
    // Missing, mistyped and null are three different errors: a null tileId is reported as a wrong
    // type, not as an absent key.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nlohmann::json::object(),
         "error: invalid args `tileId` for command `walk_to`: command walk_to missing required key tileId"},
        {{{"tileId", 17}},
         "error: invalid args `tileId` for command `walk_to`: invalid type: integer `17`, expected a string"},
        {{{"tileId", nullptr}},
         "error: invalid args `tileId` for command `walk_to`: invalid type: null, expected a string"},
    };
    for (const auto& [args, expected] : cases)
    {
        EXPECT_EQ(call("walk_to", args), expected) << args.dump();
    }
    // Nothing may reach the driver from a call whose argument was refused. This call also takes
    // the receiver, so the sends below land in a channel that the test holds.
    EXPECT_TRUE(movement_messages().empty());

    // The unknown key "extra" is ignored, and the answer is null because the command just sends an
    // event and has no result to report.
    EXPECT_EQ(call("walk_to", {{"tileId", "17-1"}, {"extra", true}}), "ok: null");
    EXPECT_EQ(call("exit_town"), "ok: null");
    EXPECT_EQ(call("start_walk"), "ok: null");
    EXPECT_EQ(call("set_arrival_bliss", {{"on", true}}), "ok: null");
    // This refused call must add no event: five calls were made since the channel was emptied, and
    // the list below has four.
    EXPECT_EQ(
        call("set_arrival_bliss", {{"on", "yes"}}),
        "error: invalid args `on` for command `set_arrival_bliss`: invalid type: a string, expected a boolean");
    namespace ev = ruzad_ived::plugins::movement::driver::state::event;
    // The comparison covers order and content, so the events must arrive in the order of the calls
    // and carry the tile and the switch's value.
    const std::vector<MovementEvent> sent = {
        ev::WalkTo{.tile = "17-1"},
        ev::ExitTown{},
        ev::StartWalk{},
        ev::SetArrivalBliss{.enabled = true},
    };
    EXPECT_EQ(movement_messages(), sent);
}

TEST_F(Dispatch, a_running_sequence_refuses_manual_movement_but_not_the_bliss_switch_and_a_paused_one_refuses_nothing)
{
    const std::string refusal = "error: " + std::string(keldmark_lib::commands::basic::SEQUENCE_REFUSAL);
    (void)movement_messages();
    // The channel was emptied just before this, so the counts below cover only what is sent from
    // here on.
    set_sequence_phase("running");
    EXPECT_EQ(call("walk_to", {{"tileId", "17-1"}}), refusal);
    // A malformed call answers its argument first.
    EXPECT_EQ(
        call("walk_to", {{"tileId", 1}}),
        "error: invalid args `tileId` for command `walk_to`: invalid type: integer `1`, expected a string");
    // Leaving town and starting a walk are manual movement too, so they get the same refusal as
    // walk_to.
    EXPECT_EQ(call("exit_town"), refusal);
    EXPECT_EQ(call("start_walk"), refusal);
    EXPECT_EQ(call("set_arrival_bliss", {{"on", false}}), "ok: null");
    // Of the five calls above, only the bliss switch got through. Reading the messages here also
    // empties the channel for the next count.
    EXPECT_EQ(movement_messages().size(), 1u);

    // "paused" is the telling case: `running` is still true there, so a check of that flag alone
    // would refuse the walk. In the other two phases the flag is false.
    for (const auto phase : {"paused", "done", "stopped"})
    {
        set_sequence_phase(phase);
        EXPECT_EQ(call("walk_to", {{"tileId", "17-1"}}), "ok: null") << phase;
    }
    // One walk for each of the three phases; the bliss event was already taken by the earlier
    // count.
    EXPECT_EQ(movement_messages().size(), 3u);
}

TEST_F(Dispatch, a_closed_movement_channel_answers_the_senders_error)
{
    (void)movement_messages();
    // The receiver has to be in `movement` before this line, which is why the messages are read
    // first. On an empty optional the reset would do nothing, the channel would stay open and
    // walk_to would succeed.
    movement.reset();
    EXPECT_EQ(call("walk_to", {{"tileId", "1-1"}}), "error: movement event send: channel closed");
}

TEST_F(Dispatch, get_consumables_ignores_its_arguments_and_lists_the_catalog_in_order)
{
    // The whole answer is kept as text so that it can be compared at the end with a call that
    // passes no arguments.
    const auto text = call("get_consumables", {{"anything", 1}});
    ASSERT_TRUE(text.starts_with("ok: ")) << text;
    // Skips the four characters of "ok: " that text_of puts before the JSON.
    const auto rows = nlohmann::json::parse(text.substr(4));
    ASSERT_EQ(rows.size(), 119u);
    for (const auto& row : rows)
    {
        // The exact member count makes the test fail when a row gains a field, not just when it
        // loses one.
        EXPECT_EQ(row.size(), 3u);
        const auto group = row.at("group").get<std::string>();
        EXPECT_TRUE(
            group == "Еда" || group == "Алкоголь" || group == "Эликсиры" || group == "Свитки" || group == "Зелья")
            << group;
    }
    // Equal text means the same rows in the same order, with or without arguments.
    EXPECT_EQ(call("get_consumables"), text);
}

// Stands in for the engine's notifier and records just the requests to stop sounds; the other two
// calls are accepted and do nothing.
struct CountingNotifier final : rozuz_ovezoz::engine::context::Notifier
{
    // Atomic, so the test can read it whichever thread the command ran on.
    std::atomic<int> stops{0};

    void show_notification(std::string_view, std::string_view, bool) noexcept override {}

    void play_sound(const std::optional<std::filesystem::path>&, std::string_view) noexcept override {}

    void stop_sounds() noexcept override
    {
        ++stops;
    }
};

TEST_F(Dispatch, stop_sounds_asks_the_engines_notifier_and_answers_null)
{
    // The fixture sets no notifier, and the command has to cope with that: it still answers null,
    // not an error.
    EXPECT_EQ(call("stop_sounds"), "ok: null") << "no notifier: nothing to stop";
    auto counting = std::make_shared<CountingNotifier>();
    // The dispatcher was given this same EngineState through a shared pointer, so the replacement
    // takes effect for the next call without building a new dispatcher.
    engine->ports.notifier = counting;
    EXPECT_EQ(call("stop_sounds"), "ok: null");
    EXPECT_EQ(counting->stops.load(), 1);
}

TEST_F(Dispatch, a_command_without_its_subsystem_answers_not_available_from_its_own_kind)
{
    // A name that is in the table but has no handler is still answered, with an error text. That
    // differs from an unknown name, which the dispatcher declines and `call` reports as
    // "unhandled".
    EXPECT_EQ(call("enqueue_noop"), "error: функция недоступна в этой сборке");
    EXPECT_EQ(call("enqueue_walk_step"), "error: функция недоступна в этой сборке");
}

// The declaration's reader answers before the handler runs; the texts are the
// argument readers' own.
TEST_F(Dispatch, a_declared_command_answers_a_missing_mistyped_or_out_of_range_argument_before_its_handler)
{
    // Valid enough for the reader to get past `creds` and on to the argument each sync_mine_map
    // row is about.
    const nlohmann::json creds = {{"key", "k1"}};
    // Each row spoils one argument and keeps those read before it correct, so the error names the
    // intended one. For example, the row with cursor -1 has a proper label, and the row with
    // pushedAt "0" has a proper cursor.
    const std::pair<std::string, nlohmann::json> calls[] = {
        {"create_mine_map", nlohmann::json::object()},
        {"create_mine_map", {{"title", 7}}},
        {"create_mine_map", {{"title", "Шахта"}, {"password", false}}},
        {"sync_mine_map", {{"creds", creds}, {"appVersion", "1"}, {"cursor", 0}, {"pushedAt", 0}}},
        {"sync_mine_map", {{"creds", creds}, {"label", "a"}, {"appVersion", "1"}, {"cursor", -1}, {"pushedAt", 0}}},
        {"sync_mine_map", {{"creds", creds}, {"label", "a"}, {"appVersion", "1"}, {"cursor", 0}, {"pushedAt", "0"}}},
        {"link_mine_map", {{"creds", nullptr}}},
    };
    // Paired with `calls` by position, so a row added or moved there needs the same change here.
    // The last text stops after the colon because the rest of that message is not fixed by this
    // test.
    const std::string expected[] = {
        "error: invalid args `title` for command `create_mine_map`: command create_mine_map missing required key title",
        "error: invalid args `title` for command `create_mine_map`: invalid type: integer `7`, expected a string",
        "error: invalid args `password` for command `create_mine_map`: invalid type: boolean `false`, expected a "
        "string",
        "error: invalid args `label` for command `sync_mine_map`: command sync_mine_map missing required key label",
        "error: invalid args `cursor` for command `sync_mine_map`: invalid value: integer `-1`, expected an integer "
        "from 0 to 18446744073709551615",
        "error: invalid args `pushedAt` for command `sync_mine_map`: invalid type: a string, expected an integer "
        "from 0 to 18446744073709551615",
        "error: invalid args `creds` for command `link_mine_map`: ",
    };
    // The loop is bounded by `calls`, so `expected` must have at least as many entries. Comparing
    // prefixes allows the open-ended last text.
    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        const auto& [name, args] = calls[i];
        const auto got = call(name, args);
        EXPECT_TRUE(got.starts_with(expected[i])) << name << " " << args.dump() << ": " << got;
    }
}

TEST(DispatchState, a_handler_whose_state_is_not_registered_names_the_key_and_the_command)
{
    // A default ManagedState holds neither an engine nor a vault, so each answer shows which of
    // the two a command asks for and at what point.
    dispatcher::Dispatcher bare(managed::ManagedState{});
    EXPECT_EQ(
        dispatch_fixture::call(bare, "walk_to", {{"tileId", "1-1"}}),
        "error: state `engine` is not managed for command `walk_to`");
    EXPECT_EQ(
        dispatch_fixture::call(bare, "vault_status"),
        "error: state `vault` is not managed for command `vault_status`");
    // A declared command asks for the engine before it reads an argument.
    EXPECT_EQ(
        dispatch_fixture::call(bare, "read_loot_days"),
        "error: state `engine` is not managed for command `read_loot_days`");
    // The title is missing as well, but the answer is about the engine: for this command the state
    // comes before the arguments. save_craft_recording below does it the other way round.
    EXPECT_EQ(
        dispatch_fixture::call(bare, "create_mine_map"),
        "error: state `engine` is not managed for command `create_mine_map`");
    // One declared to read its arguments first answers a malformed call
    // without an engine, and a sound one with the engine's error.
    EXPECT_EQ(
        dispatch_fixture::call(bare, "save_craft_recording"),
        "error: invalid args `name` for command `save_craft_recording`: command save_craft_recording missing "
        "required key name");
    // With the name given, the argument step passes and the missing engine is what remains to
    // report.
    EXPECT_EQ(
        dispatch_fixture::call(bare, "save_craft_recording", {{"name", "Кирка"}}),
        "error: state `engine` is not managed for command `save_craft_recording`");
    // One that reads its arguments first answers their error without an engine.
    const std::pair<nlohmann::json, std::string> siege_calls[] = {
        {nlohmann::json::object(),
         "error: invalid args `siege` for command `go_to_siege`: command go_to_siege missing required key siege"},
        {{{"siege", "oktal"}, {"opts", 5}},
         "error: invalid args `opts` for command `go_to_siege`: invalid type: integer `5`, expected struct "
         "SiegeOptions"},
        {{{"siege", "oktal"}, {"opts", nlohmann::json::object()}},
         "error: state `engine` is not managed for command `go_to_siege`"},
    };
    // In the middle row the siege is valid and `opts` is a number, so reading has to reach the
    // second argument. An empty `opts` object is accepted, and that call fails only for want of an
    // engine.
    for (const auto& [args, expected] : siege_calls)
    {
        EXPECT_EQ(dispatch_fixture::call(bare, "go_to_siege", args), expected) << args.dump();
    }
    // The route table needs no engine.
    EXPECT_TRUE(dispatch_fixture::call(bare, "list_endpoints").starts_with("ok: [{\"id\":\"default\""));
    // Checks only that the line is accepted without any state; the four characters compared are
    // the "ok: " prefix.
    EXPECT_EQ(dispatch_fixture::call(bare, "parse_proxy_line", {{"line", "10.0.0.1:1080"}}).substr(0, 4), "ok: ");
}

// Without an engine, a command that reads its arguments first still answers a
// malformed call's argument error; a well-formed one then the engine's.
TEST(DispatchState, commands_that_read_their_arguments_first_answer_them_before_the_missing_engine)
{
    // With no engine at all, an argument error proves that the arguments were read first, and the
    // engine's error proves that they were all accepted.
    dispatcher::Dispatcher bare(managed::ManagedState{});
    // Several values sit just past a limit: 256 for `city`, whose range ends at 255, and
    // 4294967296 for `primid`, one more than an unsigned 32-bit number holds. The go_to_castle
    // rows separate a missing `opts`, a null one, a wrong type and a bad member inside it. Null
    // members in the last row are accepted, so that call gets as far as the engine's error.
    const std::pair<std::string, nlohmann::json> calls[] = {
        {"mine_walk_to", {{"x", 1}, {"y", 300}}},
        {"mine_walk_to", {{"y", 2}}},
        {"mine_walk_to", {{"x", "1"}, {"y", 2}}},
        {"mine_elevator", nlohmann::json::object()},
        {"teleport_scroll", {{"wtelid", -1}}},
        {"walk_to_building", {{"town", "A"}}},
        {"map_attack", {{"nick", 5}}},
        {"use_item_on_player", {{"targetNick", "a"}}},
        {"run_hotkey", nlohmann::json::object()},
        {"read_hunt_journal", nlohmann::json::object()},
        {"fish_pick_bait", {{"primid", 4294967296ULL}}},
        {"buy_castle_buff", {{"mtowerVcode", "v"}}},
        {"go_to_castle", {{"opts", {{"tile", 1}}}}},
        {"city_hall_fetch", {{"city", 256}}},
        {"clear_trade_source", {{"source", 5}}},
        {"run_timer_now", nlohmann::json::object()},
        {"mine_walk_to", {{"x", 1}, {"y", 2}}},
        {"read_hunt_journal", {{"limit", 10}}},
        {"go_to_castle", {{"opts", nlohmann::json::object()}}},
        {"go_to_castle", nlohmann::json::object()},
        {"go_to_castle", {{"opts", nullptr}}},
        {"go_to_castle", {{"opts", "tile"}}},
        {"go_to_castle", {{"opts", {{"tile", "1-1"}, {"autoBuff", "yes"}}}}},
        {"go_to_castle", {{"opts", {{"tile", nullptr}, {"autoBuff", nullptr}}}}},
    };
    // Matches `calls` by position. The wording differs between commands and is part of what is
    // checked: a missing `limit` is answered with "expected a whole number of zero or more",
    // whereas a missing `x` is called a missing required key.
    const std::string expected[] = {
        "error: invalid args `y` for command `mine_walk_to`: invalid value: integer `300`, expected an integer from 0 "
        "to 255",
        "error: invalid args `x` for command `mine_walk_to`: command mine_walk_to missing required key x",
        "error: invalid args `x` for command `mine_walk_to`: invalid type: a string, expected an integer from 0 to 255",
        "error: invalid args `up` for command `mine_elevator`: command mine_elevator missing required key up",
        "error: invalid args `wtelid` for command `teleport_scroll`: invalid value: integer `-1`, expected an integer "
        "from 0 to 255",
        "error: invalid args `enter` for command `walk_to_building`: command walk_to_building missing required key "
        "enter",
        "error: invalid args `nick` for command `map_attack`: invalid type: integer `5`, expected a string",
        "error: invalid args `actionId` for command `use_item_on_player`: command use_item_on_player missing required "
        "key actionId",
        "error: invalid args `key` for command `run_hotkey`: command run_hotkey missing required key key",
        "error: invalid args `limit` for command `read_hunt_journal`: expected a whole number of zero or more",
        "error: invalid args `primid` for command `fish_pick_bait`: expected an integer from 0 to 4294967295",
        "error: invalid args `effects` for command `buy_castle_buff`: expected a list of effect ids",
        "error: invalid args `opts.tile` for command `go_to_castle`: expected a string",
        "error: invalid args `city` for command `city_hall_fetch`: invalid value: integer `256`, expected an integer "
        "from 0 to 255",
        "error: invalid args `source` for command `clear_trade_source`: invalid type: integer `5`, expected string or "
        "map",
        "error: invalid args `id` for command `run_timer_now`: command run_timer_now missing required key id",
        "error: state `engine` is not managed for command `mine_walk_to`",
        "error: state `engine` is not managed for command `read_hunt_journal`",
        "error: state `engine` is not managed for command `go_to_castle`",
        "error: invalid args `opts` for command `go_to_castle`: command go_to_castle missing required key opts",
        "error: invalid args `opts` for command `go_to_castle`: invalid type: null, expected a value",
        "error: invalid args `opts` for command `go_to_castle`: expected an object",
        "error: invalid args `opts.autoBuff` for command `go_to_castle`: expected a boolean",
        "error: state `engine` is not managed for command `go_to_castle`",
    };
    // Whole texts are compared here, not prefixes, so any change of wording in a reader shows up
    // as a failure.
    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        const auto& [name, args] = calls[i];
        EXPECT_EQ(dispatch_fixture::call(bare, name, args), expected[i]) << name << " " << args.dump();
    }
}

// The commands of the vault, the roster, the updater's calls and the chosen
// files read their arguments as declared; the vault and the updater are asked
// for first, the updater of "update_check" only after its source.
TEST(DispatchState, the_vault_roster_updater_and_file_commands_answer_their_argument_errors)
{
    // Declared before the dispatchers so that it is destroyed after them: the vault state in
    // `held` works inside this folder.
    test_support::Sandbox box;
    // Has a vault and an updater but no engine, so its calls get past the state check and on to
    // their arguments. `bare` has none of them and shows which commands ask for their state first.
    dispatcher::Dispatcher held(managed::ManagedState{
        .engine = nullptr,
        .vault = vault_test::make_state(box.root()),
        .app =
            {.data_folder = box.path("config"),
             .build_tray = {},
             .launch = {},
             .updater = keldmark_lib::update::updater::make_updater({})},
    });
    dispatcher::Dispatcher bare(managed::ManagedState{});
    // Each row names the dispatcher to use. With `bare`, the updater's install answers "plugin
    // updater not found" although its `rid` is also wrong, while update_check complains about an
    // unknown source first. The `rid` limits are tried on both sides: 4294967295 is read and then
    // has no pending update, 4294967296 is refused by the reader.
    const std::tuple<dispatcher::Dispatcher*, std::string, nlohmann::json, std::string> cases[] = {
        {&held,
         "plugin:updater|download",
         nlohmann::json::object(),
         "error: invalid args `rid` for command `plugin:updater|download`: missing required key rid"},
        {&held,
         "plugin:updater|download",
         {{"rid", nullptr}},
         "error: invalid args `rid` for command `plugin:updater|download`: missing required key rid"},
        {&held,
         "plugin:updater|install",
         {{"rid", "1"}},
         "error: invalid args `rid` for command `plugin:updater|install`: expected an unsigned 32-bit number"},
        {&held,
         "plugin:updater|download_and_install",
         {{"rid", 4294967296ULL}},
         "error: invalid args `rid` for command `plugin:updater|download_and_install`: expected an unsigned 32-bit "
         "number"},
        {&held, "plugin:updater|download", {{"rid", 4294967295ULL}}, "error: no pending update 4294967295"},
        {&bare, "plugin:updater|install", {{"rid", "1"}}, "error: plugin updater not found"},
        {&held,
         "update_check",
         nlohmann::json::object(),
         "error: invalid args `source` for command `update_check`: command update_check missing required key source"},
        {&bare,
         "update_check",
         {{"source", "beta"}},
         "error: invalid args `source` for command `update_check`: unknown variant `beta`, expected `primary` or "
         "`mirror`"},
        {&bare, "update_check", {{"source", "mirror"}}, "error: plugin updater not found"},
        {&held,
         "vault_write",
         {{"id", "x1"}, {"secure", "no"}, {"record", "r"}},
         "error: invalid args `secure` for command `vault_write`: invalid type: a string, expected a boolean"},
        {&bare, "vault_write", {{"id", 5}}, "error: state `vault` is not managed for command `vault_write`"},
        {&held,
         "roster_add",
         {{"id", "a"}, {"nick", 5}, {"secure", false}},
         "error: invalid args `nick` for command `roster_add`: invalid type: integer `5`, expected a string"},
        {&held,
         "roster_update",
         {{"id", "a"}},
         "error: invalid args `patch` for command `roster_update`: command roster_update missing required key patch"},
        {&held,
         "roster_update",
         {{"id", "a"}, {"patch", nullptr}},
         "error: invalid args `patch` for command `roster_update`: invalid type: null, expected a value"},
        {&held,
         "read_picked_file",
         nlohmann::json::object(),
         "error: invalid args `path` for command `read_picked_file`: command read_picked_file missing required key "
         "path"},
        {&held, "read_picked_file", {{"path", "/etc/hostname"}}, "error: файл не выбран в окне выбора файла"},
        {&bare,
         "take_saved_file",
         {{"path", 1}},
         "error: invalid args `path` for command `take_saved_file`: invalid type: integer `1`, expected a string"},
        {&bare, "take_saved_file", {{"path", "/x"}}, "error: выбор файла доступен только в окне клиента"},
    };
    for (const auto& [dispatch, name, args, expected] : cases)
    {
        EXPECT_EQ(dispatch_fixture::call(*dispatch, name, args), expected) << name << " " << args.dump();
    }
    // The vault calls above were all stopped at their arguments, so none of them may have created
    // the vault's folder on disk.
    EXPECT_FALSE(std::filesystem::exists(box.path("vault")));
}

// A table whose handlers misbehave on purpose.
dispatcher::HandlerTable misbehaving(std::shared_ptr<std::atomic<bool>> release)
{
    // Three ways to go wrong under real command names, since the dispatcher looks handlers up by
    // name: a standard exception, a thrown value that is no exception object, and a handler that
    // stays blocked until the test lets it go.
    dispatcher::HandlerTable table;
    table.emplace("stop_sounds", [](managed::ManagedState&, nlohmann::json) -> keldmark_lib::commands::command::Answer {
        throw std::runtime_error("boom");
    });
    // An int carries no message, so the dispatcher can only say that the command failed. The
    // std::runtime_error above adds its "boom" to the text.
    table.emplace("logout", [](managed::ManagedState&, nlohmann::json) -> keldmark_lib::commands::command::Answer {
        throw 7;
    });
    // The lambda holds its own share of the flag, so the flag stays valid for a handler still
    // running when the test's copy is gone.
    table.emplace(
        "roster_list",
        [release](managed::ManagedState&, nlohmann::json) -> keldmark_lib::commands::command::Answer {
            test_support::wait_for([&] { return release->load(); });
            return nlohmann::ordered_json("late");
        });
    return table;
}

TEST(DispatchOnce, a_throwing_handler_is_answered_once_with_an_error_on_either_kind)
{
    // Only roster_list waits for this flag. The two handlers called here throw at once, but the
    // table needs it to be built.
    auto release = std::make_shared<std::atomic<bool>>(false);
    dispatcher::Dispatcher odd(managed::ManagedState{}, misbehaving(release));
    for (const auto& [name, expected] : {
             std::pair<std::string, std::string>{"stop_sounds", "error: command stop_sounds failed: boom"},
             {"logout", "error: command logout failed"},
         })
    {
        // Fresh for each command, so the count of one below refers to this call alone.
        auto answers = std::make_shared<Answers>();
        auto reply = reply_into(answers);
        // True means that the name was accepted, not that the command succeeded: the handler's
        // exception must not escape from here but come back as an answer.
        ASSERT_TRUE(odd.invoke_handler(name, nlohmann::json::object(), reply));
        ASSERT_TRUE(test_support::wait_for([&] { return answers->count() > 0; }));
        // No second answer follows: not from the handler, not from the reply's end.
        reply = platform::webview::CommandReply(nullptr);
        // Gives another thread a chance to deliver a wrong second answer before the count is
        // checked.
        std::this_thread::yield();
        ASSERT_EQ(answers->count(), 1u) << name;
        EXPECT_EQ(text_of(answers->got[0]), expected);
    }
}

TEST(DispatchOnce, a_task_answers_after_invoke_handler_returned_and_only_then)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Needs no engine or vault, because the replaced roster_list handler ignores the state it is
    // given.
    dispatcher::Dispatcher slow(managed::ManagedState{}, misbehaving(release));
    auto answers = std::make_shared<Answers>();
    {
        // The local reply ends with this block while the handler is still waiting. That must not
        // count as a dropped reply, or the check below would find an answer already there.
        auto reply = reply_into(answers);
        ASSERT_TRUE(slow.invoke_handler("roster_list", nlohmann::json::object(), reply));
    }
    // The handler waits for `release`, which is still false, so this shows that invoke_handler
    // came back without waiting for the result.
    EXPECT_EQ(answers->count(), 0u);
    release->store(true);
    ASSERT_TRUE(test_support::wait_for([&] { return answers->count() > 0; }));
    // The quotes are part of the JSON: the handler returned a string, and text_of dumps it as one.
    EXPECT_EQ(text_of(answers->got[0]), "ok: \"late\"");
    EXPECT_EQ(answers->count(), 1u);
}

TEST(DispatchOnce, a_task_with_a_bad_argument_answers_the_argument_error_from_the_task)
{
    // The data folder does not exist and there is no vault, yet the answer is about the missing
    // `id`, so the command must read its argument before either of them matters.
    dispatcher::Dispatcher plain(managed::ManagedState{
        .engine = nullptr,
        .vault = nullptr,
        .app = {.data_folder = "/nonexistent", .build_tray = {}}});
    EXPECT_EQ(
        dispatch_fixture::call(plain, "roster_remove"),
        "error: invalid args `id` for command `roster_remove`: command roster_remove missing required key id");
}

TEST(DispatchOnce, a_reply_the_handler_drops_answers_once_that_it_was_dropped)
{
    auto answers = std::make_shared<Answers>();
    // Takes the reply by value and returns without using it, so the reply is destroyed unanswered
    // as soon as the handler ends.
    platform::webview::CommandHandler dropping = [](std::string, nlohmann::json, platform::webview::CommandReply) {
    };
    // Goes through the bridge, not a dispatcher, because here the answer has to come from the end
    // of the reply itself. Without it the page that made the call would wait for ever.
    platform::webview::bridge::dispatch(
        dropping,
        {.name = "anything", .args = nlohmann::json::object()},
        [answers](platform::webview::CommandResult result) {
            std::lock_guard lock(answers->mutex);
            answers->got.push_back(std::move(result));
        });
    // No waiting is needed: the handler runs and drops its reply inside dispatch, so the answer is
    // there when it returns.
    ASSERT_EQ(answers->count(), 1u);
    EXPECT_EQ(text_of(answers->got[0]), "error: command dropped without an answer");
}

TEST(DispatchAnswer, members_keep_the_order_their_handler_wrote)
{
    // A plain nlohmann::json object sorts its keys and would put "host" first. The expected text
    // starts with "scheme", so the handler's own order has to survive all the way to the dumped
    // answer.
    dispatcher::Dispatcher bare(managed::ManagedState{});
    EXPECT_EQ(
        dispatch_fixture::call(bare, "parse_proxy_line", {{"line", "socks5://u:p@h:1"}}),
        R"(ok: {"scheme":"socks5","host":"h","port":1,"username":"u","password":"p"})");
}

TEST(DispatchLog, no_argument_of_a_secret_carrying_call_reaches_the_log)
{
    // A distinctive text that ordinary log lines would not contain, so finding it means that an
    // argument was written out.
    const std::string canary = "canary-Zq81xPw";
    // Must exist before the first call, since it can hold only what is logged while it is alive.
    common::log::ScopedCapture capture;
    dispatcher::Dispatcher bare(managed::ManagedState{});
    // The marker sits where a secret can turn up: in a plain argument, nested in a config or
    // settings value, inside a profile's XML and in a proxy line. Some rows are malformed, such as
    // a `config` that is a string or a proxy address without a port, because an error message can
    // also repeat what it was given.
    const std::pair<std::string, nlohmann::json> calls[] = {
        {"vault_write", {{"id", "x1"}, {"record", canary}, {"secure", false}}},
        {"vault_unlock", {{"password", canary}}},
        {"login_with_credentials", {{"nick", "n"}, {"password", canary}}},
        {"set_proxy_config",
         {{"config",
           {{"enabled", true},
            {"scheme", "socks5"},
            {"host", "h"},
            {"port", 1},
            {"username", "u"},
            {"password", canary}}}}},
        {"set_session_proxy", {{"id", "x1"}, {"config", canary}}},
        {"detect_proxy", {{"host", canary}, {"port", 1}}},
        {"export_character_config", {{"password", canary}}},
        {"convert_profile", {{"raw", "<Profile><Player Nick='a' PlayerId='1' Password='" + canary + "'/></Profile>"}}},
        {"set_settings_slice", {{"name", "telegram"}, {"value", {{"botToken", canary}}}}},
        {"parse_proxy_line", {{"line", "socks5://user:" + canary + "@host"}}},
        {"parse_proxy_line", {{"line", "1.2.3.4:1080:user:p@" + canary}}},
    };
    for (const auto& [name, args] : calls)
    {
        (void)dispatch_fixture::call(bare, name, args);
    }
    // Without this check the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(capture.lines().empty());
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find(canary), std::string::npos) << line;
    }
    // Sensitivity can depend on the arguments as well as the name: the same set_settings_slice is
    // sensitive for "telegram" and not for "battle". convert_profile is sensitive even when it is
    // asked about without arguments.
    EXPECT_TRUE(dispatcher::is_sensitive("set_settings_slice", {{"name", "telegram"}}));
    EXPECT_TRUE(dispatcher::is_sensitive("convert_profile", {}));
    EXPECT_FALSE(dispatcher::is_sensitive("set_settings_slice", {{"name", "battle"}}));
    EXPECT_FALSE(dispatcher::is_sensitive("walk_to", {{"tileId", "1-1"}}));
}

TEST(CommandTable, the_vault_lock_and_the_logout_alone_end_the_secrets_use)
{
    std::vector<std::string_view> ending;
    // Goes through the whole table instead of testing two names, so a further command that ends
    // the use of secrets makes this fail until it is listed here.
    for (const auto& spec : dispatcher::command_table())
    {
        if (dispatcher::ends_secret_use(spec.name))
        {
            ending.push_back(spec.name);
        }
    }
    // The table has an order of its own; sorting keeps the comparison independent of it, so the
    // expected names must be written alphabetically.
    std::ranges::sort(ending);
    EXPECT_EQ(ending, (std::vector<std::string_view>{"logout", "vault_lock"}));
}

} // namespace

} // namespace commands_dispatcher_test
