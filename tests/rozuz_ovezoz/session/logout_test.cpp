/*
 * Runs the plain logout and the automatic logout against the fixture's game server and checks what
 * they leave behind: requests sent, files under data/sessions/hero, in-memory session state, log
 * lines and front-end events. A test that needs a live session first logs in through
 * run_command_login; the auto-logout tests put credentials straight into the state instead. One
 * fixture replaces the server with a socket that never replies, to bound how long the exit request
 * may take. The flush tests change the state from inside the flush_telegram callback, so the
 * change lands in the middle of run_auto_logout.
 */
#include "rozuz_ovezoz/session/logout.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace
{

namespace lo = rozuz_ovezoz::session::logout;
namespace login = rozuz_ovezoz::session::login;

class LogoutTest : public session_fixture::SessionTest
{};

TEST_F(LogoutTest, sends_exit_and_deletes_the_stored_cookies)
{
    // The login has to come first: it writes the cookie file and takes the session state whose
    // removal is checked below. The injected sleep returns true at once, so the login's pauses
    // take no time.
    ASSERT_TRUE(login::run_command_login(
        context(),
        {.character_id = "hero", .nick = "Hero", .password = "pw"},
        {.sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
            return true;
        }}));
    ASSERT_TRUE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    ASSERT_TRUE(lo::engine_logout(context()));
    const auto lines = request_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /exit.php"), lines.end());
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    // A logout that kept the session lock would leave the character held, so the slot must be
    // empty again, as must the credentials and the cookie jar.
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->has_value());
    EXPECT_FALSE(rozuz_ovezoz::proxy_state::session_credentials(state()));
    EXPECT_TRUE(state().cookie_jar->snapshot().empty());
    EXPECT_TRUE(test_support::has_line(capture, "INFO rozuz_ovezoz::login: logout: exit.php returned 200 OK"));
}

TEST_F(LogoutTest, an_automatic_logout_marks_the_character_first_and_a_bad_id_only_warns)
{
    lo::logout_inhibiting_auto_login(
        rozuz_ovezoz::engine::session_access(context()),
        "auto-logout",
        std::string("hero"));
    EXPECT_TRUE(std::filesystem::exists(box.path("data/sessions/hero/no-autologin")));
    // The dot makes "a.b" an invalid character id, so no marker can be stored for it; that failure
    // ends in a warning and not in an aborted logout.
    lo::logout_inhibiting_auto_login(
        rozuz_ovezoz::engine::session_access(context()),
        "auto-logout",
        std::string("a.b"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::login: auto-logout: inhibiting auto-login for a.b failed: invalid character id: a.b"));
    // One exit request per call, the second included, although its marker could not be written. No
    // login ran in this test, so the list can be compared whole.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /exit.php", "GET /exit.php"}));
}

// A game that takes the connection and never answers.
class SilentGameTest : public session_fixture::SessionTest
{
protected:
    // Opens the listening socket and returns its base URL. Nothing calls accept: the kernel
    // completes the handshake from the backlog, so the client connects, sends its request and then
    // waits for a reply that never comes.
    std::string origin() override
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialising leaves sin_port at 0, which lets the kernel pick a free port;
        // getsockname reads the chosen one back for the URL.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        socklen_t size = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    void TearDown() override
    {
        ::close(fd);
    }

    int fd = -1;
};

TEST_F(SilentGameTest, the_exit_request_gives_up_after_five_seconds)
{
    const auto start = std::chrono::steady_clock::now();
    // The logout still reports success when the exit request fails; the failure shows up as a
    // warning in the log.
    ASSERT_TRUE(lo::engine_logout(context()));
    // Without its own limit the request would wait out the client's read
    // time-out (30 s); the bound leaves a loaded machine room past the five.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(15));
    bool warned = false;
    for (const auto& line : capture.lines())
    {
        // Just the prefix is compared, since the rest of the line is the client's own error text.
        warned = warned || line.starts_with("WARN rozuz_ovezoz::login: logout: exit.php failed: ");
    }
    EXPECT_TRUE(warned);
    // A request that times out must still be counted down, or the counter would stay above zero.
    EXPECT_EQ(state().requests_in_flight.load(), 0u);
}

} // namespace

#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/session/auto_logout.hpp"

namespace logout_test
{

namespace
{

namespace al = rozuz_ovezoz::session::auto_logout;

class AutoLogoutTest : public session_fixture::SessionTest
{
protected:
    // The temporary guard from lock_named lives until the end of the full expression, so the lock
    // is held during the assignment.
    void cache_credentials()
    {
        *rozuz_ovezoz::locks::lock_named(state().session_creds, "creds") =
            rozuz_ovezoz::proxy_state::SessionCreds{.character_id = "hero", .nick = "Hero", .password = "pw"};
    }
};

TEST_F(AutoLogoutTest, leaves_the_game_marks_the_character_and_tells_the_front_end)
{
    cache_credentials();
    const nlohmann::json reason = {{"kind", "hp_below"}, {"threshold", 30}};
    // The JSON reason goes into the front-end event, while the separate text is what the log line
    // prints in brackets.
    al::run_auto_logout(rozuz_ovezoz::engine::auto_logout_ports(context()), reason, "HpBelow { threshold: 30 }");
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::login: auto-logout: battle stop (HpBelow { threshold: 30 }) — leaving the game (character "
        "Some(\"Hero\"))"));
    EXPECT_TRUE(std::filesystem::exists(box.path("data/sessions/hero/no-autologin")));
    EXPECT_EQ(sink->texts().back(), R"(session:auto-logout {"reason":{"kind":"hp_below","threshold":30}})");
}

// A login the player (a command login) or the frame watchdog (a swap) made
// while the notices were flushed keeps the character in the game.
enum class FlushLogin
{
    Swap,
    CommandLogin,
};

class AutoLogoutFlushTest
    : public AutoLogoutTest
    , public ::testing::WithParamInterface<FlushLogin>
{};

TEST_P(AutoLogoutFlushTest, a_login_during_the_flush_keeps_the_character_in_the_game)
{
    cache_credentials();
    // Stands in for the real flush and runs inside run_auto_logout, after the logout was decided
    // and before the game is left.
    al::AutoLogoutOptions options{.flush_telegram = [this](std::chrono::steady_clock::time_point) {
        if (GetParam() == FlushLogin::Swap)
        {
            // Raising the swap counter alone is enough to count as a new login; no request is made
            // in this case.
            state().swap_counter.fetch_add(1);
        }
        else
        {
            EXPECT_TRUE(login::run_command_login(
                context(),
                {.character_id = "hero", .nick = "Hero", .password = "pw"},
                {.sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
                    return true;
                }}));
        }
        // False means that the notices did not get out in time. It produces the 15 s time-out
        // warning below without waiting, and the run goes on.
        return false;
    }};
    al::run_auto_logout(
        rozuz_ovezoz::engine::auto_logout_ports(context()),
        nlohmann::json{{"kind", "manual"}},
        "Manual",
        options);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::plugins::telegram: telegram: flush timed out after 15s; continuing"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::login: auto-logout: a deliberate login landed during the flush — staying in the game"));
    const auto lines = request_lines();
    // The command-login case sends requests of its own, so the test looks for the exit request and
    // does not expect an empty list.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "GET /exit.php"), lines.end());
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/no-autologin")));
    for (const auto& event : sink->events())
    {
        EXPECT_NE(event.name, "session:auto-logout");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logins,
    AutoLogoutFlushTest,
    ::testing::Values(FlushLogin::Swap, FlushLogin::CommandLogin),
    [](const ::testing::TestParamInfo<FlushLogin>& info) {
        // These names become part of the test names, where googletest accepts letters, digits and
        // underscores, hence "command_login" without a hyphen.
        return info.param == FlushLogin::Swap ? std::string("swap") : std::string("command_login");
    });

TEST_F(AutoLogoutTest, without_credentials_the_logout_still_runs)
{
    al::run_auto_logout(
        rozuz_ovezoz::engine::auto_logout_ports(context()),
        nlohmann::json{{"kind", "manual"}},
        "Manual");
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::login: auto-logout: battle stop (Manual) — leaving the game (character None)"));
    // Missing credentials change the logged character to None but do not stop the exit request.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /exit.php"}));
}

} // namespace

} // namespace logout_test
