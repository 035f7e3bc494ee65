#include "rozuz_ovezoz/upstream/start_probe.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace start_probe_test
{

namespace
{

namespace engine = rozuz_ovezoz::engine;
namespace graph = ruzad_ived::plugins::movement::map::graph;

class StartProbeTest : public ::testing::Test
{
protected:
    engine::Engine build(std::optional<std::string> main_override, std::optional<std::string> game_host = {})
    {
        engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = std::make_shared<test_support::RecordingSink>();
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = bundled;
        in.main_origin_override = std::move(main_override);
        const std::string host = game_host.value_or("127.0.0.1:" + std::to_string(server.port()));
        in.client_environment.hosts.main = host;
        in.client_environment.hosts.image = host;
        in.client_environment.hosts.forum = host;
        in.client_environment.hosts.service = host;
        in.client_environment.hosts.wiki = host;
        auto built = engine::Engine::create(std::move(in));
        EXPECT_TRUE(built);
        return std::move(*built);
    }

    test_support::Sandbox box;
    test_support::TestServer server;
    std::vector<std::byte> bundled = test_support::walkable_tiles();
};

TEST_F(StartProbeTest, probes_the_main_image_and_forum_hosts_once)
{
    server.on("GET", "/", test_support::Reply{200, {}, "ok"});
    auto built = build(std::nullopt);
    auto& ctx = built.context;
    rozuz_ovezoz::upstream::start_probe::upstream_start_probe(ctx);
    ASSERT_TRUE(test_support::wait_for([&] { return server.requests().size() >= 3; }));
    ASSERT_TRUE(test_support::wait_for([&] { return ctx.proxy_state->requests_in_flight.load() == 0; }));
    EXPECT_EQ(server.requests().size(), 3U);
    EXPECT_EQ(ctx.upstream_hosts->accepted_generation(), 1U);
    const auto bases = ctx.upstream_hosts->bases();
    EXPECT_EQ(*bases.main, "http://127.0.0.1:" + std::to_string(server.port()));
    {
        auto window = rozuz_ovezoz::locks::lock_named(ctx.proxy_state->request_storm, "proxy_state.request_storm");
        ASSERT_FALSE(window->entries.empty());
        EXPECT_EQ(window->entries.front().second, "upstream probe");
    }
    // The media probe runs on a task of the engine: it ends before the server goes.
    (void)ctx.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
}

TEST_F(StartProbeTest, its_lines_name_the_occasion_of_the_run_not_the_route)
{
    common::log::ScopedCapture capture;
    // Nothing listens on port 1: both schemes fail at once.
    auto built = build(std::nullopt, "127.0.0.1:1");
    auto& ctx = built.context;
    rozuz_ovezoz::upstream::start_probe::probe_upstream(ctx, "client-attach");
    (void)ctx.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    std::vector<std::string> main_lines;
    for (const auto& record : capture.sink().records_for(rozuz_ovezoz::upstream::LOG_TARGET))
    {
        if (record.text.find("127.0.0.1:1") != std::string::npos && record.text.starts_with("upstream probe ("))
        {
            main_lines.push_back(record.text);
        }
    }
    ASSERT_FALSE(main_lines.empty());
    for (const auto& line : main_lines)
    {
        EXPECT_TRUE(line.starts_with("upstream probe (client-attach): ")) << line;
    }
    EXPECT_NE(
        std::find(
            main_lines.begin(),
            main_lines.end(),
            "upstream probe (client-attach): 127.0.0.1:1 answered on no scheme; keeping the current origin"),
        main_lines.end());
}

TEST_F(StartProbeTest, with_a_main_origin_override_ends_at_once_and_changes_nothing)
{
    server.on("GET", "/", test_support::Reply{200, {}, "ok"});
    auto built = build("http://127.0.0.1:1/");
    auto& ctx = built.context;
    const auto before = ctx.upstream_hosts->bases();
    rozuz_ovezoz::upstream::start_probe::upstream_start_probe(ctx);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(ctx.upstream_hosts->accepted_generation(), 0U);
    const auto after = ctx.upstream_hosts->bases();
    EXPECT_EQ(*after.main, "http://127.0.0.1:1");
    EXPECT_EQ(*after.image, *before.image);
    EXPECT_EQ(*after.forum, *before.forum);
}

} // namespace

} // namespace start_probe_test
