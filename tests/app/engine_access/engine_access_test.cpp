#include "app/engine_access/engine_access.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/commands/engine_state.hpp"
#include "app/commands/mines/sync.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/plugins/global_chat/requests.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "support/sandbox.hpp"

namespace engine_access_test
{

namespace
{

namespace access = keldmark_lib::engine_access;

// A port nothing listens on: the engine never needs the game here.
constexpr std::string_view CLOSED_GAME_BASE = "http://127.0.0.1:9";

struct RunningEngineTest : testing::Test
{
    test_support::Sandbox sandbox;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();

    access::EngineInputs inputs(std::optional<std::string> character = std::nullopt)
    {
        return access::EngineInputs{
            .data = sandbox.path("data"),
            .config = sandbox.path("config"),
            .character_app_id = std::move(character),
            .sink = sink,
            .notifier = nullptr,
            .game_base = std::string(CLOSED_GAME_BASE),
        };
    }
};

TEST_F(RunningEngineTest, reads_the_client_settings_and_saves_a_change_to_disk_and_to_the_front_end)
{
    sandbox.write("config/settings.json", R"({"version":2,"plugins":{"client":{"hideTrayIcon":true,"n":"x"}}})");
    auto engine = access::RunningEngine::open(inputs());
    ASSERT_TRUE(engine.has_value()) << engine.error();
    EXPECT_TRUE(access::setting_flag(engine->get(), "client", "hideTrayIcon", false));
    EXPECT_TRUE(access::setting_flag(engine->get(), "client", "n", true)) << "not a boolean: the fallback";
    EXPECT_FALSE(access::setting_flag(engine->get(), "client", "absent", false));
    EXPECT_FALSE(access::setting_flag(nullptr, "client", "hideTrayIcon", true)) << "no engine: off";

    ASSERT_TRUE((*engine)->save_global_setting("client", "trayHintShown", true).has_value());
    EXPECT_EQ((*engine)->global_setting("client", "trayHintShown"), nlohmann::json(true));
    EXPECT_EQ((*engine)->global_setting("client", "hideTrayIcon"), nlohmann::json(true)) << "the other members stay";
    const auto saved = nlohmann::json::parse(sandbox.read("config/settings.json"));
    EXPECT_EQ(saved["plugins"]["client"]["trayHintShown"], true) << saved.dump();
    EXPECT_EQ(saved["plugins"]["client"]["n"], "x") << saved.dump();
    const auto events = sink->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "settings:updated");
    EXPECT_EQ(events.back().payload["plugins"]["client"]["trayHintShown"], true);
}

TEST_F(RunningEngineTest, one_copy_holds_a_character_until_it_releases_the_session_lock)
{
    auto first = access::RunningEngine::open(inputs("app.c1"));
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = access::RunningEngine::open(inputs("app.c1"));
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().ends_with("held by another copy")) << second.error();
    auto other = access::RunningEngine::open(inputs());
    EXPECT_TRUE(other.has_value()) << "a copy without a character takes no lock";
    (*first)->release_session_lock();
    EXPECT_TRUE(access::RunningEngine::open(inputs("app.c1")).has_value());
}

TEST_F(RunningEngineTest, the_game_base_replaces_the_main_host_and_turns_the_host_probes_off)
{
    auto engine = access::RunningEngine::open(inputs());
    ASSERT_TRUE(engine.has_value()) << engine.error();
    const auto state = (*engine)->engine_state();
    ASSERT_NE(state, nullptr);
    const auto& hosts = *state->ports.upstream_hosts;
    EXPECT_FALSE(hosts.probes_enabled());
    EXPECT_EQ(*hosts.bases().main, CLOSED_GAME_BASE);
    EXPECT_EQ((*engine)->session_character(), std::nullopt) << "no session at start";
}

TEST_F(RunningEngineTest, with_a_fixed_game_base_the_service_host_and_the_global_chat_follow_it_unless_given_their_own)
{
    const std::string service(access::SERVICE_BASE_VARIABLE);
    const std::string chat(access::GLOBAL_CHAT_BASE_VARIABLE);
    const auto bases_of = [](const access::RunningEngine& engine) {
        const auto state = engine.engine_state();
        const auto& handle = state->ports.global_chat;
        return std::pair{
            *state->ports.upstream_hosts->bases().service,
            *rozuz_ovezoz::locks::lock_named(handle->base, rozuz_ovezoz::plugins::global_chat::requests::BASE_SLOT)};
    };

    ::unsetenv(service.c_str());
    ::unsetenv(chat.c_str());
    auto fixed = access::RunningEngine::open(inputs());
    ASSERT_TRUE(fixed.has_value()) << fixed.error();
    EXPECT_EQ(bases_of(**fixed), std::pair(std::string(CLOSED_GAME_BASE), std::string(CLOSED_GAME_BASE)))
        << "no lookup of the game's own hosts while the game server is fixed";
    fixed->reset();

    ::setenv(service.c_str(), "http://127.0.0.1:10", 1);
    ::setenv(chat.c_str(), "http://127.0.0.1:11/", 1);
    auto own = access::RunningEngine::open(inputs());
    ::unsetenv(service.c_str());
    ::unsetenv(chat.c_str());
    ASSERT_TRUE(own.has_value()) << own.error();
    EXPECT_EQ(bases_of(**own), std::pair(std::string("http://127.0.0.1:10"), std::string("http://127.0.0.1:11")));
    own->reset();

    auto free_inputs = inputs();
    free_inputs.game_base.reset();
    auto unfixed = access::RunningEngine::open(free_inputs);
    ASSERT_TRUE(unfixed.has_value()) << unfixed.error();
    const auto [service_base, chat_base] = bases_of(**unfixed);
    EXPECT_NE(service_base, CLOSED_GAME_BASE);
    EXPECT_NE(chat_base, CLOSED_GAME_BASE);
    EXPECT_TRUE(chat_base.starts_with("https://")) << chat_base;
}

TEST_F(RunningEngineTest, the_mine_map_base_is_the_built_one_unless_the_variable_names_a_sound_one)
{
    const std::string variable(keldmark_lib::commands::mines::sync::MINE_MAP_BASE_VARIABLE);

    struct Case
    {
        const char* value;
        std::optional<std::string> base;
    };

    const Case cases[] = {
        {nullptr, std::string(keldmark_lib::commands::mines::sync::default_mine_map_base())},
        {"", std::string(keldmark_lib::commands::mines::sync::default_mine_map_base())},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"https://maps.example.org", "https://maps.example.org"},
        // The session tokens go there: no plain http to another host, no path.
        {"http://maps.example.org", std::nullopt},
        {"https://maps.example.org/v1", std::nullopt},
    };
    for (const auto& c : cases)
    {
        if (c.value == nullptr)
        {
            ::unsetenv(variable.c_str());
        }
        else
        {
            ::setenv(variable.c_str(), c.value, 1);
        }
        auto engine = access::RunningEngine::open(inputs());
        ::unsetenv(variable.c_str());
        if (!c.base)
        {
            ASSERT_FALSE(engine.has_value()) << c.value;
            EXPECT_TRUE(engine.error().starts_with(variable + ": ")) << engine.error();
            continue;
        }
        ASSERT_TRUE(engine.has_value()) << engine.error();
        EXPECT_EQ((*engine)->engine_state()->mine_map_base, *c.base) << (c.value ? c.value : "unset");
    }
}

TEST_F(RunningEngineTest, the_built_in_map_is_the_stand_in_world_until_a_tile_cache_replaces_it)
{
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    namespace store = rozuz_ovezoz::plugins::movement::map_store;
    auto bundled = graph::read_tiles_bin(access::bundled_tiles());
    ASSERT_TRUE(bundled.has_value()) << bundled.error().text();
    EXPECT_GT(graph::active_tile_count(*bundled), 0U);
    {
        auto engine = access::RunningEngine::open(inputs());
        ASSERT_TRUE(engine.has_value()) << engine.error();
        const auto tiles = store::movement_map_snapshot((*engine)->engine_state()->ports.movement->map);
        EXPECT_EQ(graph::active_tile_count(*tiles), graph::active_tile_count(*bundled));
    }

    std::vector<graph::Tile> grid;
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            grid.push_back(graph::blank_tile(x, y));
        }
    }
    grid[0].active = true;
    const auto image = graph::encode_tiles_bin(grid);
    sandbox.write("data/tiles.bin", std::string(reinterpret_cast<const char*>(image.data()), image.size()));
    auto engine = access::RunningEngine::open(inputs());
    ASSERT_TRUE(engine.has_value()) << engine.error();
    const auto tiles = store::movement_map_snapshot((*engine)->engine_state()->ports.movement->map);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(graph::active_tile_count(*tiles), 1u);
}

TEST(GameBase, reads_plain_http_and_https_base_urls_and_refuses_the_rest)
{
    struct Case
    {
        const char* value;
        std::optional<std::string> base; // none with `refused`
        const char* refused;             // how the error starts; none when accepted
    };

    const char* const malformed = "KELDMARK_GAME_BASE must be an http or https base URL";
    const char* const remote_http = "KELDMARK_GAME_BASE may use plain http only for this machine";

    const Case cases[] = {
        {nullptr, std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", nullptr},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", nullptr},
        {"http://127.10.0.3", "http://127.10.0.3", nullptr},
        {"http://LocalHost:81", "http://LocalHost:81", nullptr},
        {"https://localhost", "https://localhost", nullptr},
        {"http://[::1]:9", "http://[::1]:9", nullptr},
        {"https://game.example", "https://game.example", nullptr},
        {"https://10.0.0.5:8443", "https://10.0.0.5:8443", nullptr},
        {"http://game.example", std::nullopt, remote_http},
        {"http://10.0.0.5:8080", std::nullopt, remote_http},
        {"http://128.0.0.1", std::nullopt, remote_http},
        {"http://127.0.0.1.example", std::nullopt, remote_http},
        {"http://localhost.example", std::nullopt, remote_http},
        {"http://[::2]", std::nullopt, remote_http},
        {"http://[::ffff:10.0.0.1]", std::nullopt, remote_http},
        {"127.0.0.1:8080", std::nullopt, malformed},
        {"ftp://127.0.0.1", std::nullopt, malformed},
        {"HTTP//127.0.0.1", std::nullopt, malformed},
        {"http://", std::nullopt, malformed},
        {"http://:80", std::nullopt, malformed},
        {"http://127.0.0.1:0", std::nullopt, malformed},
        {"http://127.0.0.1:65536", std::nullopt, malformed},
        {"http://127.0.0.1:80x", std::nullopt, malformed},
        {"http://user:secret@127.0.0.1", std::nullopt, malformed},
        {"http://127.0.0.1/game", std::nullopt, malformed},
        {"http://127.0.0.1?x=1", std::nullopt, malformed},
        {"http://127.0.0.1#x", std::nullopt, malformed},
        {"http://127.0.0.1 ", std::nullopt, malformed},
        {"http://127.0.0.1\n", std::nullopt, malformed},
    };
    for (const auto& c : cases)
    {
        const std::string shown = c.value != nullptr ? c.value : "(unset)";
        const auto got = access::game_base_from(c.value);
        if (c.refused != nullptr)
        {
            ASSERT_FALSE(got.has_value()) << shown;
            EXPECT_TRUE(got.error().starts_with(c.refused)) << shown << ": " << got.error();
            EXPECT_EQ(got.error().find("secret"), std::string::npos) << "the value is not repeated";
        }
        else
        {
            ASSERT_TRUE(got.has_value()) << shown << ": " << got.error();
            EXPECT_EQ(*got, c.base) << shown;
        }
    }
}

TEST(LaunchRoster, is_read_in_the_order_it_was_added)
{
    test_support::Sandbox sandbox;
    sandbox.write("config/roster/b.json", R"({"id":"b","nick":"Bob","secure":false,"addedAt":1})");
    sandbox.write("config/roster/a.json", R"({"id":"a","nick":"Alice","secure":true,"addedAt":0})");
    sandbox.write("config/roster/bad.json", R"({"id":3,"nick":"Eve"})");
    sandbox.write("config/roster/notes.txt", R"({"id":"n","nick":"Nope"})");
    const auto roster = access::load_roster(sandbox.path("config"));
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].nick, "Alice");
    EXPECT_EQ(roster[1].id, "b");
    EXPECT_TRUE(access::load_roster(sandbox.path("absent")).empty());
}

} // namespace

} // namespace engine_access_test
