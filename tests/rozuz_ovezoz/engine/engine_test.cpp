#include "rozuz_ovezoz/engine/engine.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/client_builder.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace engine_test
{

namespace
{

namespace engine = rozuz_ovezoz::engine;
namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace ps = rozuz_ovezoz::proxy_state;
namespace fs = std::filesystem;

std::vector<std::byte> tiles_image(bool walkable)
{
    return walkable ? test_support::walkable_tiles() : test_support::grid_tiles_image({});
}

std::string text_of(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool has_line(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t lines_with(const common::log::ScopedCapture& capture, const std::string& part)
{
    const auto lines = capture.lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

nlohmann::json read_json(const fs::path& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

class EngineTest : public ::testing::Test
{
protected:
    engine::EngineInputs inputs()
    {
        engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = bundled;
        return in;
    }

    engine::Engine build(engine::EngineInputs in)
    {
        auto built = engine::Engine::create(std::move(in));
        EXPECT_TRUE(built) << (built ? "" : built.error());
        test_support::RuntimeSweep::keep(built->context.runtime);
        return std::move(*built);
    }

    engine::Engine build()
    {
        return build(inputs());
    }

    fs::path global_file() const
    {
        return box.path("config/settings.json");
    }

    test_support::Sandbox box;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::vector<std::byte> bundled = tiles_image(true);
    common::log::ScopedCapture capture;
};

TEST_F(EngineTest, first_start_writes_the_default_global_settings)
{
    auto built = build();
    ASSERT_TRUE(fs::exists(global_file()));
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::settings: global settings file path: " + global_file().string()));
    const auto file = read_json(global_file());
    EXPECT_EQ(file["version"], 2);
    EXPECT_TRUE(file["plugins"].contains("client"));
    EXPECT_FALSE(file["plugins"].contains("battle")); // per-character sections are not the global file's
    auto data = rozuz_ovezoz::locks::lock_named(built.context.settings_data->data, "settings.data");
    EXPECT_TRUE(data->plugins.contains("client"));
}

TEST_F(EngineTest, an_unchanged_global_file_is_not_written_again)
{
    (void)build();
    const auto first = fs::last_write_time(global_file());
    const auto text = box.read("config/settings.json");
    capture.sink().clear();
    (void)build();
    EXPECT_EQ(box.read("config/settings.json"), text);
    EXPECT_EQ(fs::last_write_time(global_file()), first);
}

TEST_F(EngineTest, per_character_sections_move_into_the_template_whose_own_sections_win)
{
    box.write(
        "config/settings.json",
        R"({"version":2,"plugins":{"battle":{"from":"global"},"hunt":{"x":1},"client":{"endpoint":"default"}}})");
    box.write("config/players/_template/settings.json", R"({"version":2,"plugins":{"battle":{"from":"template"}}})");
    auto built = build();
    const fs::path template_path = box.path("config/players/_template/settings.json");
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::settings: settings migration: lifted player slices into " + template_path.string()));
    const auto templ = read_json(template_path);
    EXPECT_EQ(templ["plugins"]["battle"]["from"], "template");
    EXPECT_EQ(templ["plugins"]["hunt"]["x"], 1);
    const auto global = read_json(global_file());
    EXPECT_FALSE(global["plugins"].contains("battle"));
    EXPECT_FALSE(global["plugins"].contains("hunt"));
    EXPECT_EQ(global["plugins"]["client"]["endpoint"], "default");
}

TEST_F(EngineTest, an_unusable_template_leaves_the_sections_in_the_global_file)
{
    box.write("config/settings.json", R"({"version":2,"plugins":{"battle":{"from":"global"}}})");
    // A file where the template's folder should be: it can be neither read nor written.
    box.write("config/players/_template", "not a folder");
    auto built = build();
    EXPECT_EQ(lines_with(capture, "settings migration: lifted"), 0U);
    const auto global = read_json(global_file());
    EXPECT_EQ(global["plugins"]["battle"]["from"], "global");
    auto data = rozuz_ovezoz::locks::lock_named(built.context.settings_data->data, "settings.data");
    EXPECT_EQ(data->plugins.at("battle")["from"], "global");
}

TEST_F(EngineTest, an_unreadable_global_file_is_left_alone)
{
    fs::create_directories(global_file()); // a folder cannot be read as a file
    auto built = build();
    EXPECT_TRUE(fs::is_directory(global_file()));
    EXPECT_EQ(lines_with(capture, "WARN rozuz_ovezoz::storage_health: settings: reading "), 1U);
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*built.context.storage_health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::Settings);
}

TEST_F(EngineTest, removes_the_legacy_process_wide_files)
{
    for (const char* name : {"cookies.json", "vitals.json", "login_attempts.json"})
    {
        box.write(std::string("data/") + name, "{}");
    }
    (void)build();
    for (const char* name : {"cookies.json", "vitals.json", "login_attempts.json"})
    {
        EXPECT_FALSE(fs::exists(box.path(std::string("data/") + name))) << name;
    }
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::login_guard: login guard: removed legacy " +
            box.path("data/login_attempts.json").string()));
}

TEST_F(EngineTest, the_start_sweeps_every_stores_temporaries_of_runs_gone_and_keeps_live_ones)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // Beside a file of each store, as its writer names them.
    const std::vector<std::string> targets = {
        "config/settings.json",
        "config/players/abc/settings.json",
        "config/roster/roster.json",
        "config/vault-public.hold",
        "data/craft/abc.library.json",
        "data/sessions/abc/cookies.json",
        "data/login-attempts/abc.json",
        "data/gathering/abc/gathering-memory.json",
        "data/fishing-stats/abc.json",
        "data/battle-logs/abc/log.json",
        "data/mine-tiles/abc.json",
        "data/tiles.bin",
        "data/a/b/c/d/e/f/deep.json",
    };
    std::vector<fs::path> dead;
    std::vector<fs::path> live;
    for (const std::string& target : targets)
    {
        dead.push_back(common::atomic_file::temporary_path(box.path(target), child, 0));
        live.push_back(common::atomic_file::temporary_path(box.path(target), 1, 0)); // init never ends
        box.write(fs::relative(dead.back(), box.root()).string(), "x");
        box.write(fs::relative(live.back(), box.root()).string(), "x");
    }
    (void)build();
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        EXPECT_FALSE(fs::exists(dead[i])) << dead[i];
        EXPECT_TRUE(fs::exists(live[i])) << live[i];
    }
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::util: removed a left-over temporary file " + dead[4].string()));
}

// A world dropped as the proxy bench drops its worlds, with no stop: the
// engine's own drop ends every task it started, so the sequence runner lets go
// of its copy of the context, the game client closes its kept-alive
// connections and the game server stops at once instead of waiting them out.
TEST(EngineDrop, a_world_dropped_with_a_run_under_way_ends_its_tasks_and_frees_the_game_at_once)
{
    auto harness = std::make_unique<test_support::ProxyHarness>();
    harness->game.on("GET", "/main.php", test_support::html_reply("<html>map</html>"));
    ASSERT_EQ(harness->get("/main.php").status, 200);
    auto& sequences = *harness->context().sequences;
    auto started = rozuz_ovezoz::sequences::control::start_sequence(
        sequences,
        ruzad_ived::plugins::sequences::records::ActionSequence{
            .return_span = std::nullopt,
            .id = "drop",
            .name = "Пауза",
            .steps = {ruzad_ived::plugins::sequences::records::PauseSeconds{.seconds = 600}},
            .quiet = true,
            .unattended = false,
            .silent = true,
            .chat_kind = 0},
        std::nullopt);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(test_support::wait_for([&] { return sequences.running.load(); }));
    const std::weak_ptr<engine::context::TaskRuntime> runtime = harness->context().runtime;
    const std::weak_ptr<ps::ProxyState> state = harness->context().proxy_state;

    const auto before = std::chrono::steady_clock::now();
    harness->engine.reset();
    harness.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::cout << "world teardown with a run under way: " << took.count() << " ms\n";
    // Milliseconds when it works, the game server's keep-alive (seconds) when
    // a task or a connection is left; the bound leaves room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(2)) << took.count() << " ms";
    EXPECT_TRUE(runtime.expired()) << "a task still holds the engine's runtime";
    EXPECT_TRUE(state.expired()) << "something still holds the game client";
}

// The tally file lags the counts between its writes; the stop brings it level.
TEST_F(EngineTest, stopping_writes_the_battle_tally_its_last_fights_left_in_memory)
{
    namespace bj = rozuz_ovezoz::plugins::battle_log::journal_events;
    namespace journal = rozuz_ovezoz::plugins::battle_log::journal;
    auto won = [](std::string fid) {
        return std::vector<bj::BattleJournalEntry>{
            {.ts_ms = 1,
             .event = bj::Finished{
                 .outcome = bj::Outcome::Victory,
                 .exp = std::nullopt,
                 .damage = std::nullopt,
                 .fid = fid}}};
    };
    const fs::path tally = box.path("data/battle-journal/777.json");
    {
        auto built = build();
        auto ports = engine::record_ports(built.context);
        ports.character_cookie = [] {
            return std::optional<std::string>("777");
        };
        journal::record_battle_entries(*built.context.battle_journal, ports, won("F1"));
        journal::record_battle_entries(*built.context.battle_journal, ports, won("F2"));
        EXPECT_EQ(read_json(tally)["stats"]["wins"], 1);
    }
    EXPECT_EQ(read_json(tally)["stats"]["wins"], 2);
    EXPECT_EQ(read_json(tally)["last_fid"], "F2");
}

TEST_F(EngineTest, names_its_folders_and_starts_with_no_route_but_the_default)
{
    auto built = build();
    const auto& ctx = built.context;
    EXPECT_EQ(ctx.asset_cache->folder, box.path("data/asset-cache/v9"));
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::asset_cache: asset cache dir: " + box.path("data/asset-cache/v9").string()));
    EXPECT_TRUE(
        has_line(capture, "INFO rozuz_ovezoz::proxy_state: session cache root: " + box.path("data/sessions").string()));
    EXPECT_FALSE(fs::exists(box.path("data/sessions")));
    EXPECT_EQ(ctx.login_attempts->folder, box.path("data/login-attempts"));
    ASSERT_TRUE(ctx.relogin);
    EXPECT_TRUE(rozuz_ovezoz::session::relogin::lock_relogin_policy(*ctx.relogin)->incidents.empty());
    EXPECT_FALSE(ctx.relogin->in_flight.load());
    EXPECT_EQ(ctx.player_settings->players, box.path("config/players"));
    EXPECT_EQ(ctx.craft->history.folder, box.path("data/craft"));
    EXPECT_EQ(ps::endpoint_id(*ctx.proxy_state), "default");
    EXPECT_TRUE(
        rozuz_ovezoz::locks::lock_named(ctx.proxy_state->request_storm, "proxy_state.request_storm")->entries.empty());
    EXPECT_TRUE(ctx.upstream_hosts->probes_enabled());
    EXPECT_TRUE(built.action_queue.has_value());
    EXPECT_TRUE(rozuz_ovezoz::settings::lock_player_settings(*ctx.player_settings)->has_value() == false);
}

TEST_F(EngineTest, a_configured_route_is_applied_at_the_end)
{
    box.write("config/settings.json", R"({"version":2,"plugins":{"client":{"endpoint":"de"}}})");
    auto built = build();
    EXPECT_EQ(ps::endpoint_id(*built.context.proxy_state), "de");
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::proxy_state: apply_endpoint: upstream route = de"));
}

TEST_F(EngineTest, an_endpoint_that_is_missing_or_not_text_keeps_the_default_route)
{
    for (const char* client : {R"({})", R"({"endpoint":7})", R"({"endpoint":null})"})
    {
        test_support::Sandbox other;
        other.write("config/settings.json", std::string(R"({"version":2,"plugins":{"client":)") + client + "}}");
        auto in = inputs();
        in.data = other.path("data");
        in.config = other.path("config");
        capture.sink().clear();
        auto built = build(std::move(in));
        EXPECT_EQ(ps::endpoint_id(*built.context.proxy_state), "default") << client;
        EXPECT_EQ(lines_with(capture, "apply_endpoint"), 0U) << client;
    }
}

TEST_F(EngineTest, a_main_origin_override_loses_its_trailing_slashes_and_turns_probes_off)
{
    auto in = inputs();
    in.main_origin_override = "http://127.0.0.1:8080///";
    auto built = build(std::move(in));
    const auto bases = built.context.upstream_hosts->bases();
    EXPECT_EQ(*bases.main, "http://127.0.0.1:8080");
    EXPECT_FALSE(built.context.upstream_hosts->probes_enabled());
}

TEST_F(EngineTest, chooses_the_custom_tile_graph_only_when_it_has_walkable_tiles)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> file;
        std::size_t custom_tiles;
        std::string line;
    };

    const Case cases[] = {
        {"absent", std::nullopt, 0, ""},
        {"walkable",
         text_of(tiles_image(true)),
         2,
         "INFO rozuz_ovezoz::plugins::movement: movement: loaded custom tile graph (2 active tiles)"},
        {"no walkable tile",
         text_of(tiles_image(false)),
         0,
         "WARN rozuz_ovezoz::plugins::movement: movement: custom tiles.bin has no walkable tiles; using bundled"},
        {"corrupt",
         "KDTM\x02",
         0,
         "WARN rozuz_ovezoz::plugins::movement: movement: custom tiles.bin corrupt (corrupt tile binary: unsupported "
         "tiles.bin version 2 (expected 3)); using bundled"},
    };
    for (const auto& c : cases)
    {
        test_support::Sandbox other;
        if (c.file)
        {
            other.write("data/tiles.bin", *c.file);
        }
        // The bundled graph here has one walkable tile, so the custom one shows by its count.
        bundled = test_support::grid_tiles_image({5}, "bundled");
        auto in = inputs();
        in.data = other.path("data");
        in.config = other.path("config");
        capture.sink().clear();
        auto built = build(std::move(in));
        const auto tiles =
            rozuz_ovezoz::plugins::movement::map_store::movement_map_snapshot(built.context.movement->map);
        EXPECT_EQ(graph::active_tile_count(*tiles), c.custom_tiles == 0 ? 1U : c.custom_tiles) << c.what;
        EXPECT_EQ(tiles->tiles[5].label == "bundled", c.custom_tiles == 0) << c.what;
        EXPECT_EQ(lines_with(capture, "rozuz_ovezoz::plugins::movement"), c.line.empty() ? 0U : 1U) << c.what;
        if (!c.line.empty())
        {
            EXPECT_TRUE(has_line(capture, c.line)) << c.what;
        }
    }
}

TEST_F(EngineTest, the_map_path_at_start_is_the_one_the_cache_was_made_from)
{
    namespace store = rozuz_ovezoz::plugins::movement::map_store;
    // A setting without its cache: the built-in map, and the first push's
    // reload fails on the missing file, so the path stays empty.
    box.write("config/settings.json", R"({"version":2,"plugins":{"movement":{"mapXmlPath":"/maps/world.xml"}}})");
    box.write("config/players/_template", "blocks the lift");
    {
        auto built = build();
        EXPECT_EQ(store::movement_map_xml_path(built.context.movement->map), "");
    }
    // A cache with its source: that source, though the setting names another map.
    box.write("data/tiles.bin", text_of(tiles_image(true)));
    box.write("data/tiles.bin.source", "/maps/old.xml");
    box.write("config/settings.json", R"({"version":2,"plugins":{"movement":{"mapXmlPath":"/maps/old.xml"}}})");
    auto built = build();
    EXPECT_EQ(store::movement_map_xml_path(built.context.movement->map), "/maps/old.xml");
}

TEST_F(EngineTest, a_feature_client_that_fails_to_build_fails_the_whole_construction)
{
    // The Telegram client is built first, the global chat one next; whichever
    // fails ends construction with the builder's error.
    struct Case
    {
        int failing_call;
        std::size_t calls;
    };

    for (const Case c : {Case{1, 1}, Case{2, 2}})
    {
        SCOPED_TRACE(c.failing_call);
        std::size_t calls = 0;
        auto in = inputs();
        in.build_service_client = [&](rozuz_ovezoz::upstream::ServiceLimits limits)
            -> std::expected<std::shared_ptr<rozuz_ovezoz::http::Client>, std::string> {
            if (static_cast<int>(++calls) == c.failing_call)
            {
                return std::unexpected(std::string("client build: no TLS"));
            }
            return rozuz_ovezoz::upstream::build_service_client(limits);
        };
        auto built = engine::Engine::create(std::move(in));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), "client build: no TLS");
        EXPECT_EQ(calls, c.calls);
    }
}

// A connection made within 10 s, and a request bounded well past it: a
// reply that comes 11 s after a prompt connection is no failure.
TEST_F(EngineTest, the_feature_clients_carry_a_connection_time_out_and_an_outer_bound)
{
    std::vector<std::pair<std::chrono::seconds, std::chrono::seconds>> limits;
    auto in = inputs();
    in.build_service_client = [&](rozuz_ovezoz::upstream::ServiceLimits given)
        -> std::expected<std::shared_ptr<rozuz_ovezoz::http::Client>, std::string> {
        limits.emplace_back(given.connect, given.total);
        return rozuz_ovezoz::upstream::build_service_client(given);
    };
    auto built = build(std::move(in));
    EXPECT_NE(built.context.telegram->client, nullptr);
    EXPECT_NE(built.context.global_chat->client, nullptr);
    const std::pair<std::chrono::seconds, std::chrono::seconds> want{
        std::chrono::seconds(10),
        std::chrono::seconds(60)};
    EXPECT_EQ(limits, (std::vector{want, want}));

    auto plain = build();
    for (const auto& client : {plain.context.telegram->client, plain.context.global_chat->client})
    {
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->options().connect_timeout, std::chrono::milliseconds(10000));
        EXPECT_EQ(client->options().total_timeout, std::chrono::milliseconds(60000));
        EXPECT_FALSE(client->options().proxy.has_value());
    }
}

TEST_F(EngineTest, every_driver_receiver_waits_in_its_record_but_the_sequences_one)
{
    auto built = build();
    auto& ctx = built.context;
    namespace ch = rozuz_ovezoz::tasks::channels;
    std::vector<std::string> present;
    auto take = [&](auto& channel) {
        if (ch::try_take_receiver(channel).has_value())
        {
            present.emplace_back(channel.sender.name);
        }
    };
    take(ctx.telegram->channel);
    take(ctx.global_chat->requests);
    take(ctx.movement->events);
    take(ctx.movement->island);
    take(ctx.craft->events);
    take(*ctx.bliss);
    take(ctx.mine->events);
    take(*ctx.timers);
    take(*ctx.dnv_market);
    take(ctx.battle->events);
    take(ctx.battle->preview);
    take(ctx.battle_log->events);
    take(ctx.hunt->events);
    take(ctx.fishing->events);
    take(*ctx.loadout);
    take(ctx.chat->commands);
    take(*ctx.location_monitor);
    take(*ctx.auto_invis);
    take(*ctx.reminders);
    take(*ctx.city_hall);
    take(ctx.doctor->events);
    take(ctx.sequences->commands);
    take(ctx.slot_machine->events);
    const std::vector<std::string> expected = {
        "telegram message",
        "global chat send",
        "movement event",
        "island command",
        "craft event",
        "bliss event",
        "mine event",
        "timer command",
        "dnv_market command",
        "battle event",
        "battle preview",
        "battle log event",
        "hunt event",
        "fishing event",
        "loadout event",
        "chat",
        "location monitor event",
        "auto-invis event",
        "reminders event",
        "city hall watch event",
        "doctor event",
        "slot machine event",
    };
    EXPECT_EQ(present, expected);
    EXPECT_EQ(ctx.chat->commands.slot_name, "chat.rx");
}

TEST_F(EngineTest, configuration_gates_are_seventeen_named_slots_filled_by_the_construction_push)
{
    auto built = build();
    const auto gates = built.context.config_gates->all();
    ASSERT_EQ(gates.size(), 17U);
    EXPECT_EQ(gates.front().name, "config_gate.battle");
    EXPECT_EQ(gates.back().name, "config_gate.sound");
    for (std::size_t i = 0; i < gates.size(); ++i)
    {
        EXPECT_EQ(gates[i].name, engine::context::CONFIG_GATE_NAMES[i]);
        EXPECT_TRUE(gates[i].filled) << gates[i].name;
    }
}

TEST_F(EngineTest, a_copy_of_the_context_shares_every_record)
{
    auto built = build();
    engine::context::EngineContext copy = built.context;
    auto taken = rozuz_ovezoz::tasks::channels::try_take_receiver(copy.doctor->events);
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(rozuz_ovezoz::tasks::channels::try_take_receiver(built.context.doctor->events).has_value());
    EXPECT_EQ(copy.proxy_state, built.context.proxy_state);
    ASSERT_TRUE(
        rozuz_ovezoz::events::event_sender::try_send_event(built.context.doctor->events.sender, nlohmann::json(5)));
    auto first = taken->try_recv();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->contains("Config")) << "the construction's push came first: " << first->dump();
    EXPECT_EQ(taken->try_recv(), nlohmann::json(5));
}

TEST(EngineDeathTest, a_bundled_tile_image_that_does_not_decode_stops_the_program)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::Sandbox box;
    engine::EngineInputs in;
    in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
    in.sink = std::make_shared<test_support::RecordingSink>();
    in.data = box.path("data");
    in.config = box.path("config");
    EXPECT_DEATH((void)engine::Engine::create(std::move(in)), "bundled tiles.bin must deserialize");
}

} // namespace

} // namespace engine_test
