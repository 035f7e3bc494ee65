#pragma once

// An engine whose game main base is a scripted server on 127.0.0.1, with a
// game that, by default, has no session, takes the login and lands on a live
// page that sets the session cookies.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "runtime/wait.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace session_fixture
{

inline std::string page(const std::string& name)
{
    return test_support::load_fixture("session/" + name);
}

inline test_support::Reply html(const std::string& body, int status = 200)
{
    return test_support::Reply{
        .status = status,
        // No kept connection, so the server stops at once at the end of a test.
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}, {"Connection", "close"}},
        .body = body};
}

inline test_support::Reply logged_in_page()
{
    auto reply = html(page("main_live.html"));
    reply.headers.push_back({"Set-Cookie", "ZadurAruv=s3cr3t-session; Path=/"});
    reply.headers.push_back({"Set-Cookie", "VazidOdez=4242; Path=/; Max-Age=86400"});
    return reply;
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.on("GET", "/main.php", html(page("main_expired.html")));
        server.on("GET", "/", html(page("front.html")));
        server.on("POST", "/game.php", logged_in_page());
        server.on("GET", "/exit.php", html("bye"));
        server.on("GET", "/ch/but.php", html(page("but.html")));
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = origin();
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        ASSERT_TRUE(built) << built.error();
        engine.emplace(std::move(*built));
    }

    // The tasks a test started (primes, recovery) end before what they use goes.
    void TearDown() override
    {
        if (engine)
        {
            (void)engine->context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
        }
    }

    virtual std::string origin()
    {
        return server.base_url();
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return engine->context;
    }

    rozuz_ovezoz::proxy_state::ProxyState& state()
    {
        return *engine->context.proxy_state;
    }

    std::vector<std::string> request_lines() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
        {
            out.push_back(request.method + " " + request.path);
        }
        return out;
    }

    common::log::ScopedCapture capture;
    test_support::TestServer server;
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::optional<rozuz_ovezoz::engine::Engine> engine;
};

} // namespace session_fixture
