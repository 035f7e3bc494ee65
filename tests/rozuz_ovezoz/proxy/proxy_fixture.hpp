#pragma once

// An engine whose main game base is a loopback test server, with the local
// origin set and the retry waits recorded instead of slept, for the tests of
// the proxy's entries and pipeline.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "runtime/wait.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace test_support
{

inline constexpr std::string_view GAME_ORIGIN = "vivovir://game.localhost";

struct ProxyHarness
{
    Sandbox box;
    TestServer game;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::shared_ptr<std::mutex> sleeps_mutex = std::make_shared<std::mutex>();
    std::vector<std::byte> tiles;
    std::optional<rozuz_ovezoz::engine::Engine> engine;

    // `main_base` replaces the test server as the main game base when given;
    // `world` replaces the small walkable grid as the built-in world map.
    explicit ProxyHarness(
        std::optional<std::string> main_base = std::nullopt,
        std::vector<std::byte> world = walkable_tiles())
        : tiles(std::move(world))
    {
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.data = box.path("data");
        in.config = box.path("config");
        in.main_origin_override = main_base.value_or(game.base_url());
        in.bundled_tiles = tiles;
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        EXPECT_TRUE(built) << (built ? "" : built.error());
        engine.emplace(std::move(*built));
        auto& proxy = *context().proxy;
        rozuz_ovezoz::proxy::service::set_local_origin(
            proxy,
            std::string(GAME_ORIGIN),
            context().proxy_state->client_environment.hosts,
            context().asset_cache->folder);
        rozuz_ovezoz::proxy::service::set_retry_sleep(
            proxy,
            [sleeps = sleeps, mutex = sleeps_mutex](std::chrono::milliseconds delay, const std::stop_token&) {
                std::lock_guard lock(*mutex);
                sleeps->push_back(delay);
                return true;
            });
    }

    ProxyHarness(const ProxyHarness&) = delete;
    ProxyHarness& operator=(const ProxyHarness&) = delete;

    // The engine's tasks outlive it; a fresh client lets the old one close its
    // kept-alive connections, so the test server stops at once.
    ~ProxyHarness()
    {
        if (engine)
        {
            // The tasks a test started (relogin, probes) end before what they use goes.
            (void)context().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
            auto fresh = rozuz_ovezoz::http::Client::build({});
            if (fresh)
            {
                *rozuz_ovezoz::locks::write_named(
                    context().proxy_state->upstream_client,
                    rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT) = std::move(*fresh);
            }
        }
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return engine->context;
    }

    std::vector<std::chrono::milliseconds> recorded_sleeps() const
    {
        std::lock_guard lock(*sleeps_mutex);
        return *sleeps;
    }

    rozuz_ovezoz::proxy::message::Answer get(
        const std::string& path,
        std::vector<rozuz_ovezoz::http::Header> headers = {})
    {
        rozuz_ovezoz::proxy::message::Request request;
        request.uri = std::string(GAME_ORIGIN) + path;
        request.headers = std::move(headers);
        return rozuz_ovezoz::proxy::gate::handle_webview_request(std::move(request), context());
    }

    rozuz_ovezoz::proxy::message::Answer post(const std::string& path, std::string body)
    {
        rozuz_ovezoz::proxy::message::Request request;
        request.method = "POST";
        request.uri = std::string(GAME_ORIGIN) + path;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = std::move(body);
        return rozuz_ovezoz::proxy::gate::handle_webview_request(std::move(request), context());
    }

    std::vector<RecordedEvent> events_named(std::string_view name) const
    {
        std::vector<RecordedEvent> out;
        for (auto& event : sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event);
            }
        }
        return out;
    }
};

inline Reply html_reply(std::string body, int status = 200)
{
    return Reply{status, {{"Content-Type", "text/html; charset=windows-1251"}}, std::move(body)};
}

inline bool logged(const common::log::ScopedCapture& capture, const std::string& line)
{
    for (const auto& have : capture.lines())
    {
        if (have == line)
        {
            return true;
        }
    }
    return false;
}

inline bool logged_prefix(const common::log::ScopedCapture& capture, const std::string& prefix)
{
    for (const auto& have : capture.lines())
    {
        if (have.starts_with(prefix))
        {
            return true;
        }
    }
    return false;
}

} // namespace test_support
