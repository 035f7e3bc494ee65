/*
 * Sends whole requests through the proxy to a scripted local game server and checks refusals,
 * retries, cookies, caching, replay, captcha images, page additions and events. A test usually
 * sets replies on harness.game, calls get or post on the harness, then compares the answer with
 * what the game received, the pauses taken and the events raised. The number of requests the game
 * saw matters as much as the answer, because many rules are about what must not be sent, or not
 * sent twice. A harness keeps its state, so later requests in a test see cookies, stored images
 * and the page kind left by earlier ones, and their order matters.
 */
#include "rozuz_ovezoz/proxy/pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy/replay.hpp"
#include "support/fixtures.hpp"
#include "support/full_listener.hpp"
#include "support/kept_connections.hpp"

namespace proxy_pipeline_test
{

namespace proxy = rozuz_ovezoz::proxy;
using test_support::html_reply;
using test_support::logged;
using test_support::logged_prefix;
using test_support::ProxyHarness;
using test_support::Reply;

TEST(ProxyPipeline, refuses_foreign_hosts_and_desktop_commands_without_reaching_the_game)
{
    ProxyHarness harness;
    // The capture has to exist before the request, or the warning checked below would be missed.
    common::log::ScopedCapture capture;
    // Built by hand because the harness helpers address the game's own host, and this request has
    // to name another one.
    proxy::message::Request foreign;
    foreign.uri = "vivovir://evil.test/main.php";
    const auto refused_host = proxy::gate::handle_webview_request(foreign, harness.context());
    EXPECT_EQ(refused_host.status, 404);
    EXPECT_EQ(refused_host.body, "");

    const auto refused_command = harness.get("/vault_unlock?x=1");
    EXPECT_EQ(refused_command.status, 404);
    EXPECT_EQ(refused_command.body, "");
    EXPECT_TRUE(logged(
        capture,
        "WARN rozuz_ovezoz::proxy: desktop command reached the game proxy, refused: GET "
        "vivovir://game.localhost/vault_unlock?x=1 (origin -, referer -, invoke key false)"));
    // Covers both requests above: each 404 was made by the proxy, and nothing was sent out.
    EXPECT_TRUE(harness.game.requests().empty());
}

TEST(ProxyPipeline, dot_segments_never_carry_a_refused_path_to_the_game)
{
    ProxyHarness harness;
    // The game would answer 200 to any path, so a 404 below can come from the proxy alone.
    harness.game.otherwise([](const test_support::RecordedRequest&) { return html_reply("<html>ok</html>"); });
    // None of these is a refused path as written; it becomes one once escapes are decoded and dot
    // segments resolved. "/x/%2E%2E/plugin:app|version" turns into "/plugin:app|version", and in
    // the last entry %2F counts as a slash. A check on the raw text would let them through.
    const std::vector<std::string> refused = {
        "/./plugin:app|version",
        "/x/../plugin:app|version",
        "/%2e/plugin:app|version",
        "/x/%2E%2E/plugin:app|version",
        "/x/../__bridge/invoke",
        "/x/../get_settings",
        "/x/../set_settings_slice",
        "/x/../debug_run_sequence",
        "/x/..%2Fvault_unlock",
    };
    for (const std::string& path : refused)
    {
        EXPECT_EQ(harness.get(path).status, 404) << path;
    }
    EXPECT_TRUE(harness.game.requests().empty());

    // A path that passes goes as the gate read it.
    EXPECT_EQ(harness.get("/x/%2e%2e/a/./main.php?go=../b").status, 200);
    const auto sent = harness.game.requests();
    ASSERT_EQ(sent.size(), 1u);
    // "/x/%2e%2e" cancels out and "/./" disappears, which leaves "/a/main.php". The query is not a
    // path, so its "../b" is sent untouched.
    EXPECT_EQ(sent[0].target, "/a/main.php?go=../b");
}

TEST(ProxyPipeline, backslashes_and_runs_of_slashes_never_carry_a_refused_path_or_a_host_to_the_game)
{
    ProxyHarness harness;
    harness.game.otherwise([](const test_support::RecordedRequest&) { return html_reply("<html>ok</html>"); });
    // Runs of slashes shrink to one and a backslash counts as a slash, so "/x/..\get_settings" is
    // read as "/get_settings" and refused.
    const std::vector<std::string> refused =
        {"//__bridge/invoke", "///__bridge/invoke", "/x/..\\get_settings", "/\\get_settings"};
    for (const std::string& path : refused)
    {
        // Both methods are tried for each path, since the refusal must not depend on the method or
        // on a body.
        EXPECT_EQ(harness.post(path, R"({"name":"get_settings"})").status, 404) << path;
        EXPECT_EQ(harness.get(path).status, 404) << path;
    }
    EXPECT_TRUE(harness.game.requests().empty());

    // A path that passes reaches the game's own host, never one its first
    // segment names.
    EXPECT_EQ(harness.get("//evil.test//main.php?go=//b").status, 200);
    const auto sent = harness.game.requests();
    ASSERT_EQ(sent.size(), 1u);
    // An address that starts with two slashes could be read as naming a host. Collapsed,
    // "evil.test" is just the first path segment on the game's own server; the slashes in the
    // query stay.
    EXPECT_EQ(sent[0].target, "/evil.test/main.php?go=//b");
}

TEST(ProxyPipeline, a_game_page_loads_its_shims_from_one_file_the_proxy_serves_itself)
{
    ProxyHarness harness;
    harness.game.otherwise([](const test_support::RecordedRequest&) {
        return html_reply("<html><head><title>x</title></head><body>ok</body></html>");
    });
    const auto page = harness.get("/main.php");
    ASSERT_EQ(page.status, 200);
    // The tag ends before the digest, which the test does not know and reads out of the page
    // instead.
    const std::string tag = "<script src=\"vivovir://game.localhost/__kd/shims-";
    const std::size_t at = page.body.find(tag);
    ASSERT_NE(at, std::string::npos) << page.body;
    // The page links to the shims and does not carry their text as well.
    EXPECT_EQ(page.body.find("__kdShimsInstalled"), std::string::npos);
    // at + tag.size() is just past "shims-". Stepping back by the length of "/__kd/shims-" lands
    // on the slash before "__kd", so the cut gives a path from the root up to the closing quote.
    const std::size_t path_at = at + tag.size() - std::string_view("/__kd/shims-").size();
    const std::string path = page.body.substr(path_at, page.body.find('"', path_at) - path_at);
    const std::size_t sent_before = harness.game.requests().size();

    const auto script = harness.get(path);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
    // The address contains a digest, so a long cache time fits: changed shims get another address.
    // 604800 seconds are seven days.
    EXPECT_EQ(script.header("Cache-Control"), "public, max-age=604800");
    EXPECT_LT(script.body.find("__kdShimsInstalled"), script.body.find("__kdNoMenu"));
    // Another digest is a path like any other.
    EXPECT_EQ(harness.get("/__kd/shims-0.js").body.find("__kdShimsInstalled"), std::string::npos);
    // One request more than before: the wrong digest went to the game like an ordinary path, while
    // the right one was answered without it.
    EXPECT_EQ(harness.game.requests().size(), sent_before + 1);
}

TEST(ProxyPipeline, a_get_answered_503_three_times_is_forwarded_as_is)
{
    ProxyHarness harness;
    common::log::ScopedCapture capture;
    // One reply serves every attempt on this route, so the game stays busy through all retries.
    harness.game.on("GET", "/main.php", Reply{503, {{"Content-Type", "text/plain"}}, "busy"});
    const auto answer = harness.get("/main.php");
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "busy");
    // Three attempts with two pauses between them, 300 ms and then 600 ms. There is no pause after
    // the last one, and its own status and body reach the view instead of a 502.
    EXPECT_EQ(harness.game.requests().size(), 3u);
    EXPECT_EQ(
        harness.recorded_sleeps(),
        (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(300), std::chrono::milliseconds(600)}));
    EXPECT_TRUE(logged(capture, "WARN rozuz_ovezoz::proxy: upstream 503 Service Unavailable; retry 1 in 300ms"));
    EXPECT_TRUE(logged(
        capture,
        "WARN rozuz_ovezoz::proxy: upstream 503 Service Unavailable after 3 attempt(s); forwarding as-is"));
}

TEST(ProxyPipeline, a_get_that_carries_a_game_action_is_not_repeated_after_a_5xx)
{
    ProxyHarness harness;
    harness.game.on("GET", "/main.php", Reply{500, {{"Content-Type", "text/plain"}}, "oops"});
    // This address acts on the game when it is opened. A 500 does not tell whether the action took
    // place, so asking again could carry it out twice; the answer is passed on after a single
    // attempt.
    const auto answer = harness.get("/main.php?get_id=56&act=10&go=inv&vcode=abc");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(harness.game.requests().size(), 1u);
    EXPECT_TRUE(harness.recorded_sleeps().empty());
}

TEST(ProxyPipeline, a_post_whose_connect_fails_answers_502_without_a_retry)
{
    // Port 1 on loopback has no listener: the connection is refused.
    ProxyHarness harness(std::string("http://127.0.0.1:1"));
    common::log::ScopedCapture capture;
    const auto answer = harness.post("/main.php", "a=1");
    EXPECT_EQ(answer.status, 502);
    // The body opens with a sentence for the player, followed by a blank line and the technical
    // cause.
    EXPECT_TRUE(answer.body.starts_with("Страница не загрузилась: сервер игры не ответил.")) << answer.body;
    EXPECT_NE(answer.body.find("\n\nvivovir error: upstream send after "), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("connect failed"), std::string::npos) << answer.body;
    // A form is not tried again even when the connection was refused, unlike a GET in the same
    // situation further down.
    EXPECT_TRUE(harness.recorded_sleeps().empty());
    EXPECT_TRUE(logged_prefix(capture, "WARN rozuz_ovezoz::proxy: proxy error: upstream send after "));
}

TEST(ProxyPipeline, a_reply_past_the_body_limit_answers_502_without_a_retry)
{
    ProxyHarness harness;
    // One byte over the limit is enough to turn the reply into an error.
    harness.game.on(
        "GET",
        "/main.php",
        Reply{200, {{"Content-Type", "text/plain"}}, std::string(rozuz_ovezoz::http::GAME_REPLY_BODY_LIMIT + 1, 'x')});
    const auto answer = harness.get("/main.php");
    EXPECT_EQ(answer.status, 502);
    EXPECT_NE(answer.body.find("\n\nvivovir error: upstream read body after "), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("body too large"), std::string::npos) << answer.body;
    // The game did answer, and a second try would bring the same large body, so even this plain
    // read is asked for once.
    EXPECT_EQ(harness.game.requests().size(), 1u);
    EXPECT_TRUE(harness.recorded_sleeps().empty());
}

TEST(ProxyPipeline, a_request_to_a_silent_game_ends_when_the_runtime_stops)
{
    ProxyHarness harness;
    // Shared with the handler by value, so the flag stays alive as long as the handler that waits
    // on it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    harness.game.on("GET", "/main.php", [release](const test_support::RecordedRequest&) {
        // The limit is far longer than the waits of the test itself, so an answer before the
        // release must come from stopping the runtime.
        test_support::wait_for([&] { return release->load(); }, std::chrono::seconds(120));
        return html_reply("late");
    });
    // Runs on its own thread because the call blocks until the game answers or the runtime stops.
    auto answer = std::async(std::launch::async, [&] { return harness.get("/main.php"); });
    // The stop below must hit a request that is already waiting at the game, not one that has yet
    // to be sent.
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.game.requests().empty(); }, std::chrono::seconds(10)));
    (void)harness.context().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    const bool ended = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The outcome was read one line earlier, so the late reply cannot count as success. The
    // handler is released before the assertion, because a failed one leaves the test and the
    // future would then wait for its thread.
    release->store(true);
    ASSERT_TRUE(ended);
    const auto got = answer.get();
    EXPECT_EQ(got.status, 502);
    EXPECT_EQ(harness.game.requests().size(), 1u);
    EXPECT_TRUE(harness.recorded_sleeps().empty());
}

TEST(ProxyPipeline, a_get_whose_connect_fails_is_retried_on_its_schedule)
{
    ProxyHarness harness(std::string("http://127.0.0.1:1"));
    // The same action link that is not repeated after a 500. Here the connection was refused, so
    // the game cannot have acted on it, and two pauses mean three tries.
    const auto answer = harness.get("/main.php?get_id=56&act=10&go=inv&vcode=abc");
    EXPECT_EQ(answer.status, 502);
    // Never sent, so even an action link may go again.
    EXPECT_EQ(harness.recorded_sleeps().size(), 2u);
}

// The connection to the game closes under a request: a read goes again on a
// new connection, while a game action or a form went once and is answered as
// failed, never sent again by the client nor by the exchange. A kept
// connection's read is sent again by the client at once; a fresh one's by the
// exchange, after its pause.
TEST(ProxyPipeline, a_request_whose_connection_closed_unanswered_goes_again_only_if_it_may)
{
    struct Case
    {
        const char* name;
        bool kept;
        bool post;
        const char* target;
        int status;
        // How often the game saw this target; 2 means it was sent again.
        long copies;
        // Pauses of the exchange. This tells who repeated the request: the client repeats at once
        // and leaves 0, the exchange leaves 1.
        std::size_t pauses;
    };

    const std::vector<Case> cases = {
        {"a read on a kept connection", true, false, "/main.php?go=inv", 200, 2, 0},
        {"a game action on a kept connection", true, false, "/main.php?get_id=56&act=10&go=inv&vcode=abc", 502, 1, 0},
        {"a form on a kept connection", true, true, "/main.php", 502, 1, 0},
        {"a read on a fresh connection", false, false, "/main.php?go=inv", 200, 2, 1},
        {"a game action on a fresh connection", false, false, "/main.php?get_id=56&act=10&go=inv&vcode=abc", 502, 1, 0},
        {"a form on a fresh connection", false, true, "/main.php", 502, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_support::KeptConnections game;
        ProxyHarness harness(game.url(""));
        // The close has to fall on the request under test. With a kept connection the warm-up
        // request below comes first, so the index is 1; otherwise the tested request is the first,
        // index 0.
        game.close_at(c.kept ? 1 : 0, test_support::KeptConnections::Close::Unanswered);
        if (c.kept)
        {
            // Opens the connection that the tested request then reuses. Its query differs from
            // every target in the table, so it does not add to the copies counted below.
            EXPECT_EQ(harness.get("/main.php?go=main").status, 200);
        }
        const auto answer = c.post ? harness.post(c.target, "a=1") : harness.get(c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        const auto seen = game.seen();
        EXPECT_EQ(
            std::ranges::count(seen, std::string(c.target), &test_support::KeptConnections::Seen::target),
            c.copies);
        EXPECT_EQ(harness.recorded_sleeps().size(), c.pauses);
    }
}

TEST(ProxyPipeline, game_cookies_and_caching_stay_out_of_the_view)
{
    ProxyHarness harness;
    harness.game.on(
        "GET",
        "/pics/a.png",
        Reply{
            200,
            {{"Content-Type", "image/png"}, {"Set-Cookie", "VazidOdez=abc; Path=/"}, {"Cache-Control", "no-cache"}},
            std::string("\x89PNG\r\n", 6)});
    harness.game.on("GET", "/main.php", html_reply("<html><body>ok</body></html>"));
    const auto image = harness.get("/pics/a.png", {{"Cookie", "from-the-view=1"}});
    ASSERT_EQ(image.status, 200);
    EXPECT_FALSE(image.header("Set-Cookie"));
    // The game sent "no-cache"; the view gets a week of caching for the picture instead.
    EXPECT_EQ(image.header("Cache-Control"), "public, max-age=604800");
    EXPECT_EQ(image.body, std::string("\x89PNG\r\n", 6));

    // Has to come after the picture, whose reply put the cookie into the proxy's jar. The first
    // request went out with no cookie at all for the same reason.
    const auto page = harness.get("/main.php", {{"Cookie", "from-the-view=1"}});
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=windows-1251");
    EXPECT_FALSE(page.header("Cache-Control"));
    const auto requests = harness.game.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The jar's cookie goes upstream; the view's never does.
    EXPECT_EQ(requests[1].header("cookie"), "VazidOdez=abc");
    EXPECT_EQ(requests[0].header("cookie"), "");

    // The stored image answers the next request without the game.
    const auto cached = harness.get("/pics/a.png");
    EXPECT_EQ(cached.body, std::string("\x89PNG\r\n", 6));
    EXPECT_EQ(harness.game.requests().size(), 2u);
}

TEST(ProxyPipeline, replay_without_a_kept_page_answers_the_refresh_page)
{
    ProxyHarness harness;
    const auto answer = harness.get("/__replay/main");
    EXPECT_EQ(answer.status, 200);
    // The length is pinned on its own, because a comparison with the constant alone would still
    // pass after any edit to it.
    EXPECT_EQ(answer.body.size(), 78u);
    EXPECT_EQ(answer.body, proxy::replay::REPLAY_FALLBACK);
    EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=windows-1251");
    // Keeps the view from storing this placeholder, so the next try asks the proxy again.
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    EXPECT_TRUE(harness.game.requests().empty());
}

TEST(ProxyPipeline, a_replay_address_with_a_query_goes_to_the_game)
{
    ProxyHarness harness;
    harness.game.on("GET", "/main", html_reply("<html></html>"));
    (void)harness.get("/__replay/main?x=1");
    const auto requests = harness.game.requests();
    ASSERT_EQ(requests.size(), 1u);
    // With a query the address is not answered from the kept page. The prefix is taken off and the
    // rest goes to the game like an ordinary request, so "/__replay/main?x=1" arrives as
    // "/main?x=1".
    EXPECT_EQ(requests[0].target, "/main?x=1");
}

TEST(ProxyPipeline, two_concurrent_captcha_requests_make_one_upstream_fetch)
{
    ProxyHarness harness;
    std::atomic<int> fetches{0};
    harness.game.on("GET", "/modules/code/code.php", [&](const test_support::RecordedRequest&) {
        ++fetches;
        // Holds the first reply long enough for the second request to arrive while the fetch is
        // still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return Reply{200, {{"Content-Type", "image/gif"}}, "GIF89a-image"};
    });
    auto first = std::async(std::launch::async, [&] { return harness.get("/modules/code/code.php?abc"); });
    auto second = std::async(std::launch::async, [&] { return harness.get("/modules/code/code.php?abc"); });
    const auto a = first.get();
    const auto b = second.get();
    // A second fetch could make the game draw another picture for the same address, so both
    // callers must end up with the one image.
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_EQ(a.body, "GIF89a-image");
    EXPECT_EQ(b.body, "GIF89a-image");
    EXPECT_EQ(a.header("Content-Type"), "image/gif");
    EXPECT_EQ(b.header("Content-Type"), "image/gif");
}

TEST(ProxyPipeline, a_captcha_answered_404_is_spent)
{
    ProxyHarness harness;
    harness.game.on("GET", "/modules/code/code.php", Reply{404, {}, ""});
    EXPECT_EQ(harness.get("/modules/code/code.php?k1").status, 404);
    // The second request is answered 504 by the proxy itself: the game was asked once, and a spent
    // image address is not sent there again.
    EXPECT_EQ(harness.get("/modules/code/code.php?k1").status, 504);
    EXPECT_EQ(harness.game.requests().size(), 1u);
}

TEST(ProxyPipeline, a_captcha_whose_connect_timed_out_is_fetched_again)
{
    // A listener that takes no further connections, so a connect to it runs into the timeout
    // instead of being refused.
    test_support::FullListener full;
    ProxyHarness harness(full.base_url());
    // A client with a 200 ms connect timeout takes the place of the harness's own one, which keeps
    // the two failing requests short.
    rozuz_ovezoz::http::ClientOptions options;
    options.connect_timeout = std::chrono::milliseconds(200);
    auto quick = rozuz_ovezoz::http::Client::build(std::move(options));
    ASSERT_TRUE(quick);
    *rozuz_ovezoz::locks::write_named(
        harness.context().proxy_state->upstream_client,
        rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT) = std::move(*quick);

    EXPECT_EQ(harness.get("/modules/code/code.php?k1").status, 502);
    EXPECT_EQ(harness.get("/modules/code/code.php?k1").status, 502) << "not 504: the image was never asked for";
}

TEST(ProxyPipeline, the_first_page_is_a_change_from_none)
{
    ProxyHarness harness;
    common::log::ScopedCapture capture;
    harness.game.on("GET", "/main.php", html_reply(test_support::load_fixture("page/map.html")));
    const auto answer = harness.get("/main.php");
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(logged(capture, "DEBUG rozuz_ovezoz::proxy: page:changed none -> map from /main.php"));
    const auto changed = harness.events_named("page:changed");
    // A state that has seen no page yet counts as "none", so the first page already raises the
    // event. Its payload names the new kind alone.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload, (nlohmann::json{{"kind", "map"}}));
    // The map page is kept for the frame's replay and counted as loading.
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(
                    harness.context().proxy_state->replay_main,
                    rozuz_ovezoz::proxy_state::slot::REPLAY_MAIN)
                    ->has_value());
    const auto loading = harness.events_named("page:loading");
    // The load is reported as a pair, first active and then not, so a listener that shows progress
    // gets its end as well.
    ASSERT_EQ(loading.size(), 2u);
    EXPECT_EQ(loading[0].payload, (nlohmann::json{{"active", true}}));
    EXPECT_EQ(loading[1].payload, (nlohmann::json{{"active", false}}));

    (void)harness.get("/main.php");
    // The same kind again is no change, so the count stays at one after the second request.
    EXPECT_EQ(harness.events_named("page:changed").size(), 1u);
}

TEST(ProxyPipeline, game_pages_carry_the_palette_block_in_force_and_the_default_one_without_a_block)
{
    ProxyHarness harness;
    harness.game.on("GET", "/main.php", html_reply("<html><head></head><body>map</body></html>"));
    auto& state = *harness.context().proxy_state;
    const auto default_block = proxy::palette::default_game_palette_block();

    EXPECT_NE(harness.get("/main.php").body.find(*default_block), std::string::npos);

    // The block is read for each page, so the next request already carries the new one. It stands
    // right before the closing head tag and replaces the default block instead of joining it.
    rozuz_ovezoz::proxy_state::set_game_palette_block(state, std::make_shared<const std::string>("<i>palette</i>"));
    const auto restyled = harness.get("/main.php").body;
    EXPECT_NE(restyled.find("<i>palette</i></head>"), std::string::npos) << restyled;
    EXPECT_EQ(restyled.find(*default_block), std::string::npos);

    // A record that holds no block yet serves the default one.
    rozuz_ovezoz::proxy_state::set_game_palette_block(state, nullptr);
    EXPECT_NE(harness.get("/main.php").body.find(*default_block), std::string::npos);
}

namespace
{
// Kept outside the test because the runner is handed over as the address of a plain function,
// which cannot capture local variables. The test resets it before use. It is atomic because the
// runner can work on another thread than the request.
std::atomic<int> relogin_runs{0};

void count_relogin(rozuz_ovezoz::engine::context::EngineContext)
{
    ++relogin_runs;
}
} // namespace

TEST(ProxyPipeline, two_expired_pages_give_one_session_expired_and_one_relogin)
{
    ProxyHarness harness;
    relogin_runs = 0;
    harness.context().relogin_runner->store(&count_relogin);
    // The notice is given in the bytes the game sends, windows-1251, together with the link to
    // clear.php.
    const std::string expired = std::string("<html><body>") +
                                std::string(proxy::after_load::SESSION_INTERRUPTED_CP1251) +
                                " <a href=\"clear.php\">x</a></body></html>";
    harness.game.on("GET", "/main.php", html_reply(expired));
    // A session was published; what waits on it learns that it ended.
    rozuz_ovezoz::proxy_state::set_session_watch(*harness.context().proxy_state, true);
    // Subscribed after the session was published as true, so a change seen later can only be the
    // expiry.
    auto session = harness.context().proxy_state->session_watch.subscribe();
    (void)harness.get("/main.php");
    (void)harness.get("/main.php");
    // The page was served twice, but the end of a session is reported once; further expired pages
    // belong to the same end.
    EXPECT_EQ(harness.events_named("session:expired").size(), 1u);
    EXPECT_TRUE(session.has_changed());
    EXPECT_FALSE(session.borrow());
    // The login is started beside the request, so it may still be on its way when the second get
    // returns.
    EXPECT_TRUE(test_support::wait_for([] { return relogin_runs.load() == 1; }));
    // Leaves time for a second, unwanted run to show up before the count is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(relogin_runs.load(), 1);
}

TEST(ProxyPipeline, an_auxiliary_page_opens_a_tab_and_skips_the_hook)
{
    ProxyHarness harness;
    harness.game.on("GET", "/pinfo.cgi", html_reply("<html><body>nick</body></html>"));
    (void)harness.get("/pinfo.cgi?nick");
    const auto tabs = harness.events_named("tab:page");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].payload["path"], "/pinfo.cgi?nick");
    // The tab gets the address on the game's server, not the one the view used to reach the proxy.
    EXPECT_EQ(tabs[0].payload["url"], harness.game.base_url() + "/pinfo.cgi?nick");
    // A side page must not look like a move of the main frame: it raises neither the loading pair
    // nor a change of page kind.
    EXPECT_TRUE(harness.events_named("page:loading").empty());
    EXPECT_TRUE(harness.events_named("page:changed").empty());
}

TEST(ProxyPipeline, a_tab_page_that_fails_is_told_to_its_tab_and_its_pictures_are_not)
{
    struct Case
    {
        const char* label;
        const char* path;
        Reply reply;
        std::optional<bool> failed; // none: no "tab:page" at all
    };

    const Case cases[] = {
        {"a profile", "/pinfo.cgi?nick", html_reply("<html><body>nick</body></html>"), false},
        {"a profile that is not there",
         "/pinfo.cgi?gone",
         Reply{404, {{"Content-Type", "text/plain"}}, "not found"},
         true},
        {"a battle log the server cannot give",
         "/logs.fcg?fid=7",
         Reply{500, {{"Content-Type", "text/html"}}, "<html>oops</html>"},
         true},
        {"a picture of a profile",
         "/pinfo.png",
         Reply{404, {{"Content-Type", "text/plain"}}, "not found"},
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        // Each case has its own harness, so events of an earlier page cannot be mistaken for this
        // one's.
        ProxyHarness harness;
        // Routes are registered by path, so the query is cut off. Without a question mark find
        // gives npos and substr keeps the whole path.
        const std::string route(std::string_view(c.path).substr(0, std::string_view(c.path).find('?')));
        harness.game.on("GET", route, c.reply);
        (void)harness.get(c.path);
        const auto tabs = harness.events_named("tab:page");
        if (!c.failed)
        {
            EXPECT_TRUE(tabs.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(tabs.size(), 1u) << c.label;
        EXPECT_EQ(tabs[0].payload["path"], c.path) << c.label;
        // A payload without "failed" is read as false, so a page that loaded well may leave the
        // key out.
        EXPECT_EQ(tabs[0].payload.value("failed", false), *c.failed) << c.label;
    }
}

TEST(ProxyPipeline, marks_the_frame_link_only_for_game_frame_loads)
{
    using rozuz_ovezoz::events::frame_reload::FrameLink;
    using rozuz_ovezoz::events::frame_reload::Linked;
    using rozuz_ovezoz::events::frame_reload::ReloadRequested;

    struct Case
    {
        std::string name;
        std::string method;
        std::string path;
        bool linked_after;
    };

    // A GET that amounts to /main.php, with a query or through the replay prefix, marks the frame
    // as linked. In the last row no page is kept, the refresh page is the answer, and the reload
    // stays pending.
    const std::vector<Case> cases = {
        {"GET of the main page", "GET", "/main.php", true},
        {"GET of the main page with a query", "GET", "/main.php?go=inv", true},
        {"GET through a replay address", "GET", "/__replay/main.php", true},
        {"POST of the main page", "POST", "/main.php", false},
        {"GET of another game page", "GET", "/other.php", false},
        {"replay while a reload is pending", "GET", "/__replay/main", false},
    };
    for (const Case& c : cases)
    {
        ProxyHarness harness;
        harness.game.otherwise([](const test_support::RecordedRequest&) { return html_reply("<html></html>"); });
        // Every case starts from a pending reload, so Linked afterwards can only have been set by
        // the request itself.
        auto& state = *harness.context().proxy_state;
        *rozuz_ovezoz::locks::lock_named(state.frame_link, rozuz_ovezoz::proxy_state::slot::FRAME_LINK) =
            ReloadRequested{.at = rt::Clock::now(), .pending = true};
        if (c.method == "GET")
        {
            (void)harness.get(c.path);
        }
        else
        {
            (void)harness.post(c.path, "a=1");
        }
        const FrameLink link =
            *rozuz_ovezoz::locks::lock_named(state.frame_link, rozuz_ovezoz::proxy_state::slot::FRAME_LINK);
        EXPECT_EQ(std::holds_alternative<Linked>(link), c.linked_after) << c.name;
    }
}

namespace
{
// Put in as the relogin runner where a test serves an expired page or has no use for a login
// attempt.
void skip_relogin(rozuz_ovezoz::engine::context::EngineContext) {}

// From now on each reader of a game page searches it on its own.
void search_separately(ProxyHarness& harness)
{
    auto& service = *harness.context().proxy;
    // The setup is shared by pointer, so it is copied, changed and then swapped in under the write
    // lock; a reader that holds the old one keeps it unchanged.
    auto setup = std::make_shared<proxy::service::OriginSetup>(*proxy::service::origin_setup(service));
    // Without the shared search result each reader goes back to looking through the page itself.
    setup->reply_texts = nullptr;
    *rozuz_ovezoz::locks::write_named(service.origin, proxy::service::ORIGIN_SLOT) = std::move(setup);
}
} // namespace

TEST(ProxyPipeline, a_game_page_searched_once_is_served_as_when_each_reader_searches_it)
{
    using Variant = ruzad_ived::page::PageKind::Variant;

    struct Case
    {
        std::string name;
        std::string path;
        std::string body;
        Variant kind;
        // The engraving gets its tile's label.
        bool labelled = false;
    };

    const std::string expired = std::string("<html><body>") +
                                std::string(proxy::after_load::SESSION_INTERRUPTED_CP1251) +
                                " <a href=\"clear.php\">x</a> <a href=\"ch_list.php\">c</a></body></html>";
    // Every text of the rewrite, the classifier and the hook, at the very
    // start and end of the page as well.
    const std::string mixed =
        "var map=[1];<html><head></head><body><form action=\"/main.php\"><input name=code size=4>"
        "<INPUT type=text><img src=\"//counter.example/x\"></form><a href=\"http://www.vivovir.ru/main.php\">m</a>"
        "<a href=\"/ch_list.php\">chat</a> maxlength=2 view_shop()</body></html>name=code size=4";
    const std::vector<Case> cases = {
        {"the map", "/main.php", test_support::load_fixture("page/map.html"), Variant::Map},
        {"the login page", "/main.php", test_support::load_fixture("page/login.html"), Variant::Login},
        {"a battle", "/main.php", test_support::load_fixture("page/battle.html"), Variant::Battle},
        {"the wearables",
         "/main.php?wca=7&im=2",
         test_support::load_fixture("page/inventory_wearables.html"),
         Variant::Inventory},
        {"a shop", "/main.php?go=shop", test_support::load_fixture("page/shop.html"), Variant::Shop},
        {"an expired session", "/main.php", expired, Variant::Unknown},
        {"every reader's texts", "/main.php?go=inv", mixed, Variant::Map},
        {"an empty page", "/main.php", "", Variant::Unknown},
        // "Гравировка: 17, 1", a tile of the built-in grid, in windows-1251.
        {"an engraving",
         "/main.php",
         "<html><body>\xc3\xf0\xe0\xe2\xe8\xf0\xee\xe2\xea\xe0: 17, 1</body></html>",
         Variant::Unknown,
         true},
    };
    // Two proxies get the same pages in the same order: one searches a page once for all readers,
    // the other lets each reader search. The order matters because a change of page kind depends
    // on the page before it.
    ProxyHarness once;
    ProxyHarness apart;
    // Makes sure the shared search is on by default; otherwise both sides would take the same
    // route and agree for no reason.
    ASSERT_NE(proxy::service::origin_setup(*once.context().proxy)->reply_texts, nullptr);
    search_separately(apart);
    for (ProxyHarness* harness : {&once, &apart})
    {
        harness->context().relogin_runner->store(&skip_relogin);
    }
    for (const Case& c : cases)
    {
        const std::string route = c.path.substr(0, c.path.find('?'));
        once.game.on("GET", route, html_reply(c.body));
        apart.game.on("GET", route, html_reply(c.body));
        const auto joined = once.get(c.path);
        const auto separate = apart.get(c.path);
        EXPECT_EQ(joined.status, separate.status) << c.name;
        EXPECT_EQ(joined.body, separate.body) << c.name;
        ASSERT_TRUE(joined.page.has_value()) << c.name;
        EXPECT_EQ(joined.page->variant, c.kind) << c.name;
        EXPECT_EQ(joined.page, separate.page) << c.name;
        // The label starts with a bracket right after the engraving's numbers, and must appear in
        // the engraving row and in no other.
        EXPECT_EQ(joined.body.find("17, 1 [") != std::string::npos, c.labelled) << c.name;
    }
    // Beside the bodies, both proxies must have raised the same events in the same order.
    for (const std::string_view event : {"page:changed", "session:expired"})
    {
        const auto joined = once.events_named(event);
        const auto separate = apart.events_named(event);
        ASSERT_EQ(joined.size(), separate.size()) << event;
        for (std::size_t i = 0; i < joined.size(); ++i)
        {
            EXPECT_EQ(joined[i].payload, separate[i].payload) << event << " " << i;
        }
    }
    // One row of the table has an expired session, so the equal lists compared above were not
    // empty ones.
    EXPECT_EQ(once.events_named("session:expired").size(), 1u);
}

TEST(ProxyPipeline, a_page_an_executor_renders_gets_the_additions_but_no_engraving_label)
{
    ProxyHarness harness;
    harness.context().relogin_runner->store(&skip_relogin);
    // "Гравировка: 17, 1" in windows-1251.
    const std::string body = "<html><head></head><body>\xc3\xf0\xe0\xe2\xe8\xf0\xee\xe2\xea\xe0: 17, 1</body></html>";
    harness.game.on("GET", "/main.php", html_reply(body));
    const auto served = harness.get("/main.php");
    // Shows first that this page does get a label on the normal route; without that, its absence
    // below would mean nothing.
    ASSERT_NE(served.body.find("17, 1 ["), std::string::npos) << "the frame's own page is labelled";

    // Takes the same body without a request, the way a page is prepared that did not come through
    // the frame.
    const auto rendered = proxy::pipeline::prepare_main_page(harness.context(), body, ruzad_ived::page::PageKind{});
    EXPECT_EQ(rendered.find("17, 1 ["), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\xea\xe0: 17, 1"), std::string::npos) << "the engraving stays as the game wrote it";
    EXPECT_NE(rendered.find(*proxy::palette::default_game_palette_block()), std::string::npos)
        << "the page additions still run";
}

} // namespace proxy_pipeline_test
