#pragma once

// An engine whose main game base is a local test server, for the executors'
// tests: requests, cookies and events all stay on the machine.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace test_support
{

// A reply sender whose receiver is already gone: for executors called directly.
template <class T>
rt::OneshotSender<T> unanswered()
{
    auto [reply, answer] = rt::oneshot<T>();
    return std::move(reply);
}

class ActionFixture : public ::testing::Test
{
protected:
    ActionFixture()
    {
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = server.base_url();
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        EXPECT_TRUE(built) << (built ? "" : built.error());
        engine = std::make_unique<rozuz_ovezoz::engine::Engine>(std::move(*built));
    }

    // The tasks end before what they use goes; a fresh client lets the old
    // one close its kept-alive connections, so the test server stops at once.
    ~ActionFixture() override
    {
        if (!engine)
        {
            return;
        }
        (void)ctx().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
        if (auto fresh = rozuz_ovezoz::http::Client::build({}))
        {
            *rozuz_ovezoz::locks::write_named(
                ctx().proxy_state->upstream_client,
                rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT) = std::move(*fresh);
        }
    }

    rozuz_ovezoz::engine::context::EngineContext& ctx()
    {
        return engine->context;
    }

    void set_cookie(const std::string& name, const std::string& value)
    {
        std::vector<std::string> cookies{name + "=" + value + "; Path=/"};
        ctx().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url(server.base_url() + "/"), cookies);
    }

    // Lets the engine load game pages through its local proxy, as the
    // executors that fetch "main.php" for the game frame do.
    void link_local_origin()
    {
        rozuz_ovezoz::proxy::service::set_local_origin(
            *ctx().proxy,
            "vivovir://game.localhost",
            ctx().proxy_state->client_environment.hosts,
            ctx().asset_cache->folder);
    }

    std::vector<std::string> event_texts(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const RecordedEvent& event : sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    TestServer server;
    Sandbox box;
    // The engine keeps a view of the bundled tiles.
    std::vector<std::byte> tiles = walkable_tiles();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<rozuz_ovezoz::engine::Engine> engine;
};

} // namespace test_support
