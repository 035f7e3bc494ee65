/*
 * Checks how requests from the webview reach the game through the app's scheme handler and the
 * proxy, against a fake game server. ContentHost wires the real handlers to the harness's engine,
 * and serve turns their callback answer into a plain return value. The tests cover which origin
 * may fetch game pages, that worker threads keep a slow page from blocking others, and that
 * caller-thread mode answers before returning. A separate test keeps the proxy's list of refused
 * commands equal to the app's command table.
 */
#include "app/window/game_content.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context/context.hpp"
#include "app/window/app_host.hpp"
#include "app/window/csp.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/loopback.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "runtime/wait.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"

namespace game_content_test
{

namespace app_host = keldmark_lib::window::app_host;
namespace webview = platform::webview;

// Comparing whole sets catches drift both ways: a command added to names.json but not to the gate,
// and a gate entry whose command is gone. Order and repeats don't matter. The header name and path
// prefix are checked as well because the gate and the webview bridge each define their own.
TEST(GameProxyNames, the_refused_command_names_are_the_command_table)
{
    std::ifstream file(test_support::source_path("src/app/commands/names.json"));
    const auto names = nlohmann::json::parse(file);
    std::set<std::string> table;
    for (const auto& entry : names.at("commands"))
    {
        table.insert(entry.at("name").get<std::string>());
    }
    std::set<std::string> refused;
    for (const auto name : rozuz_ovezoz::proxy::gate::desktop_command_names())
    {
        refused.insert(std::string(name));
    }
    EXPECT_EQ(refused, table);
    EXPECT_EQ(rozuz_ovezoz::proxy::gate::INVOKE_KEY_HEADER, webview::bridge::TOKEN_HEADER);
    for (const auto path : {webview::loopback::INVOKE_PATH, webview::loopback::EVENTS_PATH})
    {
        EXPECT_TRUE(path.starts_with(rozuz_ovezoz::proxy::gate::BRIDGE_PREFIX)) << path;
    }
}

namespace
{

// The handler may answer from another thread or before scheme returns; the future covers both. It
// blocks until an answer arrives, which is why a request expected to stay pending can't go through
// here. A second answer to the same request would make set_value throw.
webview::Response serve(const webview::Handlers& handlers, webview::Request request)
{
    std::promise<webview::Response> answered;
    auto future = answered.get_future();
    handlers.scheme(std::move(request), webview::Responder([&](webview::Response response) {
                        answered.set_value(std::move(response));
                    }));
    return future.get();
}

// The origin is given twice, as the enum and as the host in the URI, and the two have to agree.
// The query stays in the URI but is dropped from path: "/vault_unlock?x=1" gives the path
// "/vault_unlock". Without a '?', find returns npos and substr keeps the whole string.
webview::Request content_request(std::string path, webview::Origin origin = webview::Origin::Content)
{
    webview::Request request;
    request.origin = origin;
    request.method = "GET";
    request.uri =
        std::string(origin == webview::Origin::Content ? "vivovir://game.localhost" : "vivovir://localhost") + path;
    request.path = path.substr(0, path.find('?'));
    return request;
}

// The host's handlers over the harness's engine, without a dispatcher.
struct ContentHost
{
    // The context and origins are declared before the handlers because the constructor builds the
    // handlers from them.
    keldmark_lib::context::AppContext context = keldmark_lib::context::generate_context();
    webview::Origins origins{"vivovir://localhost", "vivovir://game.localhost"};
    webview::Handlers handlers;

    // The ports come from the harness's engine, so the harness is declared before the host in each
    // test and outlives it. Worker is the default; one test asks for Caller to have pages answered
    // on its own thread.
    explicit ContentHost(
        test_support::ProxyHarness& harness,
        app_host::ContentThread thread = app_host::ContentThread::Worker)
        : handlers(app_host::handlers(
              context,
              keldmark_lib::window::csp::release_policy(keldmark_lib::window::csp::sources_for(origins)),
              nullptr,
              app_host::game_content(rozuz_ovezoz::engine::app_ports(harness.context()), origins.content, thread)))
    {}
};

} // namespace

TEST(GameContent, game_pages_reach_the_proxy_only_on_the_content_origin)
{
    test_support::ProxyHarness harness;
    const auto page = test_support::load_fixture("page/map.html");
    harness.game.on("GET", "/main.php", test_support::html_reply(page));
    const ContentHost host(harness);
    const auto& handlers = host.handlers;

    const auto answer = serve(handlers, content_request("/main.php"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=windows-1251");
    // The page's own windows-1251 text passes unchanged ("Карта" in the title).
    EXPECT_NE(answer.body.find("\xCA\xE0\xF0\xF2\xE0"), std::string::npos);
    // The proxy adds a base tag with the page's address on the content origin, so relative links
    // in the page resolve there.
    EXPECT_NE(answer.body.find("<base href=\"vivovir://game.localhost/main.php\">"), std::string::npos);

    const auto beside_front_end = serve(handlers, content_request("/main.php", webview::Origin::FrontEnd));
    EXPECT_EQ(beside_front_end.status, 404);
    // Still the one request from the first fetch: the same path on the front end's origin was
    // answered with 404 without asking the game.
    EXPECT_EQ(harness.game.requests().size(), 1u);

    const auto refused = serve(handlers, content_request("/vault_unlock?x=1"));
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.body, "");

    const auto app_page = serve(handlers, content_request("/__app/settings/proxy", webview::Origin::FrontEnd));
    EXPECT_EQ(app_page.status, 200);
    // A missing header becomes "" and fails the comparison instead of being dereferenced. The
    // first 9 characters are "text/html", which leaves out any charset after it.
    EXPECT_EQ(app_page.header("Content-Type").value_or("").substr(0, 9), "text/html");
}

TEST(GameContent, a_page_waiting_on_a_slow_game_server_holds_up_no_other_page)
{
    using namespace std::chrono_literals;
    test_support::ProxyHarness harness;
    const auto page = test_support::load_fixture("page/map.html");
    std::promise<void> release;
    auto released = release.get_future().share();
    // The shared future is captured by value, so the server's handler holds its own handle to the
    // signal. The wait is capped at 10 seconds so that a failed test doesn't leave the server
    // stuck.
    harness.game.on("GET", "/slow.php", [released, page](const test_support::RecordedRequest&) {
        (void)released.wait_for(10s);
        return test_support::html_reply(page);
    });
    harness.game.on("GET", "/main.php", test_support::html_reply(page));
    const ContentHost host(harness);
    const auto& handlers = host.handlers;

    std::promise<webview::Response> slow_answered;
    auto slow = slow_answered.get_future();
    // Calls the handler directly, since serve would wait here for a page that is held back until
    // later in the test.
    handlers.scheme(content_request("/slow.php"), webview::Responder([&](webview::Response response) {
                        slow_answered.set_value(std::move(response));
                    }));
    // The second page has to be requested while the first is in flight. Seeing /slow.php at the
    // server proves that; without the wait the fast page could simply get there first.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto seen = harness.game.requests();
            return !seen.empty() && seen.front().path == "/slow.php";
        },
        10s));

    // Were pages handled one at a time, this would sit until the slow handler's 10 seconds ran
    // out. The slow page would then already be answered, and the check after this one would fail.
    EXPECT_EQ(serve(handlers, content_request("/main.php")).status, 200);
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "the slow page answered before it was let go";
    release.set_value();
    ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(slow.get().status, 200);
}

TEST(GameContent, on_the_callers_thread_a_page_is_answered_before_the_call_returns_and_none_runs_after_the_stop)
{
    using namespace std::chrono_literals;
    test_support::ProxyHarness harness;
    harness.game.on("GET", "/main.php", test_support::html_reply(test_support::load_fixture("page/map.html")));
    const ContentHost host(harness, app_host::ContentThread::Caller);

    std::promise<webview::Response> answered;
    auto answer = answered.get_future();
    host.handlers.scheme(content_request("/main.php"), webview::Responder([&](webview::Response response) {
                             answered.set_value(std::move(response));
                         }));
    // A zero wait doesn't give another thread time to finish: the answer has to be there as soon
    // as scheme returns.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    const auto page = answer.get();
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<base href=\"vivovir://game.localhost/main.php\">"), std::string::npos);
    ASSERT_EQ(harness.game.requests().size(), 1u);

    // Taken as the engine stops: its responder answers, and the game sees nothing.
    EXPECT_TRUE(harness.context().runtime->stop_and_join(rt::Clock::now() + 10s).empty());
    // After the engine has stopped, the request still has to be answered, or serve would block for
    // good. The 500 comes with the game's request count still at 1, so the page was turned away
    // before reaching the server.
    const auto late = serve(host.handlers, content_request("/main.php"));
    EXPECT_EQ(late.status, 500);
    EXPECT_EQ(harness.game.requests().size(), 1u);
}

} // namespace game_content_test
