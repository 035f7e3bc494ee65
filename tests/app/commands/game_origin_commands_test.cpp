// The origin game pages are served on, answered by the dispatcher in the
// window's host and on the loopback host alike.
#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/commands/basic.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "app/context/context.hpp"
#include "app/window/app_host.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/fake.hpp"
#include "platform/webview/loopback.hpp"

namespace game_origin_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace app_host = keldmark_lib::window::app_host;
namespace basic = keldmark_lib::commands::basic;
namespace managed = keldmark_lib::commands::managed;

class GameOrigin : public EngineFixture
{};

TEST_F(GameOrigin, answers_the_origin_the_host_put_in_force_and_an_error_before_one)
{
    EXPECT_EQ(call("get_game_origin"), "error: " + std::string(basic::NO_GAME_ORIGIN));

    struct Case
    {
        const char* given;
        const char* answered;
    };

    const Case cases[] = {
        {"vivovir://game.localhost", "\"vivovir://game.localhost\""},
        // The proxy keeps the origin without its trailing "/", and so does the answer.
        {"http://127.0.0.1:4242//", "\"http://127.0.0.1:4242\""},
    };
    for (const auto& c : cases)
    {
        (void)app_host::game_content(engine, c.given);
        EXPECT_EQ(call("get_game_origin"), std::string("ok: ") + c.answered) << c.given;
        // Arguments are not read.
        EXPECT_EQ(call("get_game_origin", {{"origin", "http://127.0.0.1:1"}}), std::string("ok: ") + c.answered);
    }
}

TEST(GameOriginWithoutEngine, answers_that_the_engine_is_not_managed)
{
    dispatch_fixture::dispatcher::Dispatcher dispatcher(managed::ManagedState{});
    EXPECT_EQ(
        dispatch_fixture::call(dispatcher, "get_game_origin"),
        "error: " + managed::not_managed("engine", "get_game_origin"));
}

// The window's scheme host (the fake plays it, with the window's origins) and
// the loopback host each answer their own content origin, in one form: a
// scheme and a host, no path and no trailing "/", so that "<origin>/main.php"
// addresses a game page on either.
TEST_F(GameOrigin, the_window_and_the_loopback_host_answer_their_content_origin_in_one_form)
{
    const std::regex origin_form(R"(^[a-z]+://[^/]+$)");
    const auto app = keldmark_lib::context::generate_context();
    auto shared = std::shared_ptr<dispatch_fixture::dispatcher::Dispatcher>(std::move(dispatch));

    platform::webview::fake::FakeHost window;
    const auto window_origin = window.origins().content;
    ASSERT_TRUE(window.start(
        app_host::handlers(app, app.config.release_policy, shared, app_host::game_content(engine, window_origin))));
    const auto from_window = window.invoke("get_game_origin");
    ASSERT_TRUE(from_window) << from_window.error();
    EXPECT_EQ(*from_window, window_origin);
    EXPECT_TRUE(std::regex_match(from_window->get<std::string>(), origin_form)) << from_window->dump();

    auto loopback = platform::webview::loopback::create(
        {.poll_wait = std::chrono::milliseconds(300), .threads = 2, .stop_on_signals = false});
    ASSERT_TRUE(loopback) << loopback.error();
    const auto loopback_origin = (*loopback)->origins().content;
    ASSERT_TRUE((*loopback)->start(
        app_host::handlers(app, app.config.release_policy, shared, app_host::game_content(engine, loopback_origin))));
    httplib::Client client("127.0.0.1", (*loopback)->front_end_port());
    client.set_read_timeout(10, 0);
    const httplib::Headers headers = {
        {"Origin", "http://127.0.0.1:" + std::to_string((*loopback)->front_end_port())},
        {std::string(platform::webview::bridge::TOKEN_HEADER), (*loopback)->secret_for_tests()}};
    auto answer =
        client.Post("/__bridge/invoke", headers, R"({"name":"get_game_origin","args":{}})", "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const auto from_loopback = nlohmann::json::parse(answer->body);
    ASSERT_TRUE(from_loopback.contains("ok")) << answer->body;
    EXPECT_EQ(from_loopback["ok"], loopback_origin);
    EXPECT_TRUE(std::regex_match(from_loopback["ok"].get<std::string>(), origin_form)) << answer->body;
    EXPECT_TRUE(loopback_origin.starts_with("http://127.0.0.1:")) << loopback_origin;
    (*loopback)->quit();
}

} // namespace

} // namespace game_origin_commands_test
