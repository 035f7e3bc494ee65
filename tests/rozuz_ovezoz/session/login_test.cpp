#include "rozuz_ovezoz/session/login.hpp"

#include <algorithm>
#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/lock_holder.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/markers.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace login_test
{

namespace
{

namespace login = rozuz_ovezoz::session::login;
namespace ps = rozuz_ovezoz::proxy_state;
using session_fixture::html;
using session_fixture::page;
using test_support::has_line;

login::LoginRequest request(std::string nick = "Hero", std::optional<std::string> flash = std::nullopt)
{
    login::LoginRequest out{.character_id = "hero", .nick = std::move(nick), .password = "pw 1+~"};
    if (flash)
    {
        out.flash_password = ps::GuardedText(*flash);
    }
    return out;
}

const login::LoginOptions NO_WAIT{.sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
    return true;
}};

class LoginTest : public session_fixture::SessionTest
{};

TEST_F(LoginTest, a_first_login_loads_the_front_page_then_posts_the_credentials_in_the_game_encoding)
{
    const auto result = login::run_command_login(context(), request("Тёмный Лес"), NO_WAIT);
    ASSERT_TRUE(result) << result.error();
    const auto lines = request_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 3),
        (std::vector<std::string>{"GET /main.php", "GET /", "POST /game.php"}));
    const auto requests = server.requests();
    EXPECT_EQ(requests[2].body, "player_nick=%D2%B8%EC%ED%FB%E9+%CB%E5%F1&player_password=pw+1%2B%7E");
    EXPECT_EQ(requests[2].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::login: session established"));
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live"));
    EXPECT_EQ(state().login_epoch.load(), 1u);
    const auto creds = ps::session_credentials(state());
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->password.view(), "pw 1+~");
}

TEST_F(LoginTest, a_live_stored_session_is_reused_without_a_post)
{
    server.on("GET", "/main.php", html(page("main_live.html")));
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(request_lines().front(), "GET /main.php");
    for (const auto& line : request_lines())
    {
        EXPECT_NE(line, "POST /game.php");
    }
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::login: existing session is valid; skipping login POST"));
    EXPECT_FALSE(std::filesystem::exists(box.path("data/login-attempts")));
}

struct FailedLanding
{
    std::string name;
    test_support::Reply post_reply;
    std::optional<std::string> flash;
    std::string error;
};

class FailedLandingTest
    : public LoginTest
    , public ::testing::WithParamInterface<int>
{};

std::vector<FailedLanding> failed_landings()
{
    auto no_cookie = html(page("main_live.html"));
    auto wait = html(page("please_wait.html"));
    wait.headers.push_back({"Set-Cookie", "ZadurAruv=x; Path=/"});
    auto rejected = html("", 302);
    rejected.headers.push_back({"Location", "/index.php?a=1&msg=Bad%20pass&b=2"});
    auto dead = html(page("main_expired.html"));
    dead.headers.push_back({"Set-Cookie", "ZadurAruv=x; Path=/"});
    return {
        {"wrong_password_redirect", rejected, std::nullopt, "login rejected by server (msg=Bad%20pass)"},
        {"please_wait_page", wait, std::nullopt, "login failed: the game answered with its \"Please Wait\" page"},
        {"session_end_page", dead, std::nullopt, "login failed: the landing page shows no live session (error.css)"},
        {"no_session_cookie", no_cookie, std::nullopt, ""},
        {"flash_required", html(page("flash_gate.html")), std::string(" \t "), "flash-password-required"},
        {"flash_unreadable", html(page("flash_gate_no_nid.html")), std::string("f1"), "flash-gate-unreadable"},
        {"server_error", html("oops", 503), std::nullopt, "login failed (HTTP 503 Service Unavailable)"},
    };
}

TEST_P(FailedLandingTest, fails_with_its_reason_and_releases_the_session_lock)
{
    const FailedLanding c = failed_landings()[static_cast<std::size_t>(GetParam())];
    server.on("GET", "/index.php", html("front"));
    server.on("POST", "/game.php", c.post_reply);
    const auto result = login::run_command_login(context(), request("Hero", c.flash), NO_WAIT);
    ASSERT_FALSE(result) << c.name;
    if (c.error.empty())
    {
        EXPECT_TRUE(result.error().starts_with("login failed: the game set no session cookie")) << result.error();
    }
    else
    {
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->has_value()) << c.name;
    // Unlocked, the character is unbound too: nothing writes its files any more.
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().cookies_path, "cookies")->has_value()) << c.name;
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().vitals_path, "vitals")->has_value()) << c.name;
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live")) << c.name;
    EXPECT_EQ(state().requests_in_flight.load(), 0u) << c.name;
    EXPECT_EQ(state().login_epoch.load(), 0u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Landings, FailedLandingTest, ::testing::Range(0, 7));

TEST_F(LoginTest, the_flash_gate_is_answered_on_the_page_the_post_ended_on)
{
    auto moved = html("", 303);
    moved.headers.push_back({"Location", "/flash.php"});
    server.on("POST", "/game.php", moved);
    server.on("GET", "/flash.php", html(page("flash_gate.html")));
    server.on("POST", "/flash.php", session_fixture::logged_in_page());
    const auto result = login::run_command_login(context(), request("Hero", std::string("  fl4sh\u00a0")), NO_WAIT);
    ASSERT_TRUE(result) << result.error();
    // The chat-buttons prime runs on a task of its own and may come last.
    const auto requests = server.requests();
    const auto found =
        std::ranges::find_if(requests, [](const auto& r) { return r.method == "POST" && r.path == "/flash.php"; });
    ASSERT_NE(found, requests.end());
    const auto& gate = *found;
    EXPECT_EQ(gate.method + " " + gate.path, "POST /flash.php");
    EXPECT_EQ(gate.body, "nid=4711&flcheck=fl4sh");
    EXPECT_EQ(gate.header("referer"), server.base_url() + "/flash.php");
}

TEST_F(LoginTest, a_gate_page_that_comes_back_rejects_the_flash_password)
{
    server.on("POST", "/game.php", html(page("flash_gate.html")));
    const auto result = login::run_command_login(context(), request("Hero", std::string("bad")), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "flash-password-rejected");
}

TEST_F(LoginTest, the_flash_password_never_goes_to_another_host)
{
    test_support::TestServer elsewhere;
    elsewhere.on("GET", "/gate", html(page("flash_gate.html")));
    auto moved = html("", 303);
    moved.headers.push_back({"Location", "http://localhost:" + std::to_string(elsewhere.port()) + "/gate"});
    server.on("POST", "/game.php", moved);
    const auto result = login::run_command_login(context(), request("Hero", std::string("fl4sh")), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("flash gate refused: ")) << result.error();
    for (const auto& got : elsewhere.requests())
    {
        EXPECT_EQ(got.method, "GET");
        EXPECT_EQ(got.body.find("fl4sh"), std::string::npos);
    }
}

TEST_F(LoginTest, a_throttled_character_sends_nothing_to_the_login_page)
{
    const auto key = rozuz_ovezoz::session::login_guard::login_rate_key("hero", std::nullopt);
    ASSERT_TRUE(rozuz_ovezoz::session::login_guard::claim_login_attempt(*context().login_attempts, key));
    ASSERT_TRUE(rozuz_ovezoz::session::login_guard::claim_login_attempt(*context().login_attempts, key));
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("login throttled (retry_after=")) << result.error();
    EXPECT_TRUE(result.error().ends_with(" dimension=character)")) << result.error();
    for (const auto& line : request_lines())
    {
        EXPECT_NE(line, "GET /");
        EXPECT_NE(line, "POST /game.php");
    }
}

TEST_F(LoginTest, an_inconclusive_probe_spends_no_attempt)
{
    server.on("GET", "/main.php", html("busy", 404));
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "probe-inconclusive");
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /main.php"}));
}

TEST_F(LoginTest, a_successful_login_lifts_the_no_autologin_marker_and_mutes_the_auto_logout)
{
    ASSERT_TRUE(rozuz_ovezoz::session::markers::write_auto_login_inhibit(state().sessions_root, "hero"));
    ASSERT_TRUE(login::run_command_login(context(), request(), NO_WAIT));
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/no-autologin")));
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(state().auto_logout_mute, "mute"));
}

TEST_F(LoginTest, a_login_cut_short_by_the_stop_says_so_once_and_a_failed_one_does_not)
{
    const std::string aborted =
        "WARN rozuz_ovezoz::login: login aborted before completion for Hero — the caller went away mid-flow";
    const auto count = [&] {
        return std::ranges::count_if(capture.lines(), [&](const std::string& line) {
            return line.find(aborted) != std::string::npos;
        });
    };
    server.on("POST", "/game.php", html("<html>no</html>", 503));
    EXPECT_FALSE(login::run_command_login(context(), request(), NO_WAIT));
    EXPECT_EQ(count(), 0);
    (void)context().runtime->stop_and_join(rt::Clock::now());
    EXPECT_FALSE(login::run_command_login(context(), request(), NO_WAIT));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(state().login_epoch.load(), 0u);
}

TEST_F(LoginTest, no_password_reaches_a_log_line_or_an_event)
{
    ASSERT_TRUE(login::run_command_login(context(), request("Hero", std::string("fl4sh-secret")), NO_WAIT));
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("pw 1+~"), std::string::npos) << line;
        EXPECT_EQ(line.find("pw+1"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cr3t-session"), std::string::npos) << line;
    }
    for (const auto& text : sink->texts())
    {
        EXPECT_EQ(text.find("pw 1+~"), std::string::npos) << text;
    }
}

TEST_F(LoginTest, the_debug_preview_of_the_landing_page_hides_its_action_codes)
{
    auto landed = session_fixture::logged_in_page();
    landed.body = "<script>var vcode = 'k9x7q2';</script><a href=\"main.php?go=inv&vcode=z8y6\">" + landed.body;
    server.on("POST", "/game.php", landed);
    ASSERT_TRUE(login::run_command_login(context(), request(), NO_WAIT));
    bool previewed = false;
    for (const auto& line : capture.lines())
    {
        previewed = previewed || line.starts_with("DEBUG rozuz_ovezoz::login: login body (");
        EXPECT_EQ(line.find("k9x7q2"), std::string::npos) << line;
        EXPECT_EQ(line.find("z8y6"), std::string::npos) << line;
    }
    EXPECT_TRUE(previewed);
}

TEST_F(LoginTest, a_fresh_login_empties_the_jar_and_skips_the_session_probe)
{
    ASSERT_TRUE(login::run_command_login(context(), request(), NO_WAIT));
    // The stored cookies now carry a live session.
    server.on("GET", "/main.php", html(page("main_live.html")));
    server.clear_requests();
    auto fresh = request();
    fresh.fresh_login = true;
    server.on("POST", "/game.php", [&](const test_support::RecordedRequest& got) {
        // The old session's cookie went with the emptied jar.
        EXPECT_EQ(got.header("cookie").find("s3cr3t-session"), std::string::npos) << got.header("cookie");
        return session_fixture::logged_in_page();
    });
    ASSERT_TRUE(login::run_command_login(context(), fresh, NO_WAIT));
    // Only the login's own pages: the primes after either login run on tasks of their own.
    auto lines = request_lines();
    std::erase_if(lines, [](const std::string& line) {
        return line != "GET /main.php" && line != "GET /" && line != "POST /game.php";
    });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 2),
        (std::vector<std::string>{"GET /", "POST /game.php"}));
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::proxy_state: cleared cookie jar (character stays selected)"));
}

TEST_F(LoginTest, a_missing_front_page_and_an_unwritable_jar_file_do_not_stop_the_login)
{
    server.on("GET", "/", html("gone", 404));
    // A folder where the jar's file goes: the save cannot replace it.
    std::filesystem::create_directories(box.path("data/sessions/hero/cookies.json/x"));
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::login: bootstrap status: 404 Not Found"));
    bool warned = false;
    for (const auto& line : capture.lines())
    {
        warned = warned || (line.starts_with("WARN rozuz_ovezoz::login: cookie persist failed: ") &&
                            line.ends_with(" (continuing)"));
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::login: session established"));
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live"));
}

TEST_F(LoginTest, a_second_process_holding_the_character_refuses_the_binding)
{
    std::filesystem::create_directories(box.path("data/sessions/hero"));
    std::filesystem::create_directories(box.path("data/sessions/mine"));
    test_support::LockHolder other(box.path("data/sessions/hero/session.lock"));
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "character-already-live");
    EXPECT_TRUE(has_line(
        capture,
        "WARN rozuz_ovezoz::session_lock: session lock " + box.path("data/sessions/hero/session.lock").string() +
            " is held by another process"));
    EXPECT_TRUE(request_lines().empty());
    auto own = request();
    own.character_id = "mine";
    ASSERT_TRUE(login::run_command_login(context(), own, NO_WAIT));
    EXPECT_EQ(rozuz_ovezoz::session::markers::list_live_characters(state()), (std::vector<std::string>{"hero"}));
}

TEST_F(LoginTest, a_logout_while_the_credentials_post_waits_leaves_no_session_behind)
{
    std::atomic<bool> posted{false};
    std::atomic<bool> logged_out{false};
    server.on("POST", "/game.php", [&](const test_support::RecordedRequest&) {
        posted = true;
        test_support::wait_for([&] { return logged_out.load(); });
        return session_fixture::logged_in_page();
    });
    std::expected<void, std::string> result;
    std::thread login_task([&] { result = login::run_command_login(context(), request(), NO_WAIT); });
    const bool reached = test_support::wait_for([&] { return posted.load(); });
    if (reached)
    {
        EXPECT_TRUE(rozuz_ovezoz::session::logout::engine_logout(context()));
    }
    logged_out = true;
    login_task.join();
    ASSERT_TRUE(reached);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "login failed: the session ended while logging in");
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live"));
    EXPECT_FALSE(ps::session_credentials(state()));
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->has_value());
    namespace pl = rozuz_ovezoz::session::post_login;
    EXPECT_FALSE(pl::jar_cookie(state(), pl::SESSION_COOKIE));
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    EXPECT_EQ(state().login_epoch.load(), 0u);
}

// A game that nothing answers for: every connection is refused.
class UnreachableGameTest : public session_fixture::SessionTest
{
protected:
    std::string origin() override
    {
        return test_support::CLOSED_SERVICE_BASE;
    }
};

TEST_F(UnreachableGameTest, a_probe_that_never_reached_the_game_runs_the_full_login_and_fails_at_the_front_page)
{
    const auto result = login::run_command_login(context(), request(), NO_WAIT);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("bootstrap GET: ")) << result.error();
    EXPECT_TRUE(has_line(
        capture,
        "WARN rozuz_ovezoz::login: login: session probe never reached the game — running the full login"));
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::login: running login flow as nick=Hero"));
    // No attempt was spent, and the lock went back.
    EXPECT_FALSE(std::filesystem::exists(box.path("data/login-attempts")));
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->has_value());
    EXPECT_EQ(state().requests_in_flight.load(), 0u);
}

} // namespace

} // namespace login_test
