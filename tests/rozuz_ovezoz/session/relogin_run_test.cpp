/*
 * Drives the two ways of logging in again: run_relogin, which recovers a lost session and reports
 * through relogin:state events, and run_relogin_now, which ends the session on request and returns
 * an outcome. The fixture supplies a sleep that records delays without waiting and a clock that
 * the tests set by hand, so back-off and incident limits are checked without real time passing.
 * Some tests replace the login attempt with a lambda, others let the login run against the
 * fixture's server. Both entry points share the in_flight flag, which has to be clear again after
 * each run, and the login guard's record of attempts.
 */
#include "rozuz_ovezoz/session/relogin_run.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/session/binding.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace relogin_run_test
{

namespace
{

namespace rr = rozuz_ovezoz::session::relogin_run;
namespace ps = rozuz_ovezoz::proxy_state;
using session_fixture::html;
using session_fixture::page;

class ReloginTest : public session_fixture::SessionTest
{
protected:
    void cache_credentials()
    {
        *rozuz_ovezoz::locks::lock_named(state().session_creds, "creds") =
            ps::SessionCreds{.character_id = "hero", .nick = "Hero", .password = "pw"};
    }

    // Picks the relogin:state payloads out of the sink in the order they were sent. They are
    // dumped to text, so a test compares whole payloads, and an extra or missing event fails the
    // comparison.
    std::vector<std::string> relogin_events() const
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            if (event.name == "relogin:state")
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    // Builds options whose lambdas capture this, so they must not outlive the fixture. With
    // attempt left empty, run_relogin uses its built-in login; tests that need a fixed result
    // assign their own. Sleep returns true at once and notes the delay in milliseconds.
    rr::ReloginOptions options()
    {
        return {
            .attempt = {},
            .sleep =
                [this](std::chrono::milliseconds delay, const rt::StopToken&) {
                    // One test runs the recovery on a second thread, so the list is guarded
                    // against concurrent use.
                    std::lock_guard lock(mutex);
                    waits.push_back(delay.count());
                    return true;
                },
            .unix_now = [this] { return now.load(); },
            .activate = {},
        };
    }

    std::mutex mutex;
    std::vector<long> waits;
    // Unix seconds. The value stands still until a test moves it, which makes the age of past
    // incidents exact; it is atomic because a recovery thread may read it.
    std::atomic<std::uint64_t> now{1'000'000};
};

TEST_F(ReloginTest, an_expired_session_is_logged_in_again)
{
    cache_credentials();
    rr::run_relogin(context(), options());
    EXPECT_EQ(relogin_events(), (std::vector<std::string>{R"({"kind":"restored"})"}));
    EXPECT_TRUE(test_support::has_line(capture, "INFO rozuz_ovezoz::relogin: relogin: session restored (attempt 1)"));
    EXPECT_FALSE(context().relogin->in_flight.load());
    bool reloaded = false;
    for (const auto& event : sink->events())
    {
        // Besides reporting the restored state, a recovery must have the frame reloaded, with
        // itself named as the source.
        reloaded = reloaded || (event.name == "frame:reload" && event.payload["source"] == "relogin");
    }
    EXPECT_TRUE(reloaded);
}

TEST_F(ReloginTest, every_attempt_failing_waits_one_then_two_seconds_then_gives_up)
{
    cache_credentials();
    auto opts = options();
    int attempts = 0;
    // Replaces the login with one that fails each time, so no request decides the result and the
    // calls can be counted.
    opts.attempt = [&](const rozuz_ovezoz::session::login::LoginPorts&,
                       const ps::SessionCreds&) -> std::expected<void, std::string> {
        ++attempts;
        return std::unexpected(std::string("bootstrap GET: nope"));
    };
    rr::run_relogin(context(), opts);
    EXPECT_EQ(attempts, 3);
    // Three attempts have two gaps: 1000 ms after the first failure and 2000 ms after the second.
    // After the third the recovery gives up without another wait.
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000}));
    EXPECT_EQ(relogin_events(), (std::vector<std::string>{R"({"kind":"gave_up","reason":"exhausted"})"}));
    EXPECT_TRUE(test_support::has_line(capture, "WARN rozuz_ovezoz::relogin: relogin: giving up (Exhausted)"));
    EXPECT_FALSE(context().relogin->in_flight.load());
}

TEST_F(ReloginTest, without_credentials_it_gives_up_at_once)
{
    rr::run_relogin(context(), options());
    EXPECT_EQ(relogin_events(), (std::vector<std::string>{R"({"kind":"gave_up","reason":"no_credentials"})"}));
    // The swap by hand hands the same condition back as an outcome of its own kind, not as a
    // gave_up event.
    EXPECT_EQ(
        rr::to_json(rr::run_relogin_now(context(), rr::command_login_step(), options())).dump(),
        R"({"kind":"no_credentials"})");
}

TEST_F(ReloginTest, a_storm_of_incidents_is_reported_once_and_then_dropped)
{
    auto opts = options();
    // The attempts succeed at once, so it is the number of incidents, not a failed login, that
    // stops the recovery.
    opts.attempt = [](const rozuz_ovezoz::session::login::LoginPorts&,
                      const ps::SessionCreds&) -> std::expected<void, std::string> {
        return {};
    };
    cache_credentials();

    struct Step
    {
        std::uint64_t at;
        std::vector<std::string> events;
    };

    const std::uint64_t t = 1'000'000;
    // The incidents at t, t + 30 and t + 60 are recovered. The fourth, at t + 90, finds three
    // recent ones and is reported as a storm; t + 100 is dropped without an event because the
    // storm was already reported. At t + 200 the three recovered incidents are 200, 170 and 140
    // seconds old, and a recovery runs again.
    const std::vector<Step> steps = {
        {t, {R"({"kind":"restored"})"}},
        {t + 30, {R"({"kind":"restored"})"}},
        {t + 60, {R"({"kind":"restored"})"}},
        {t + 90, {R"({"kind":"gave_up","reason":"too_many_incidents"})"}},
        {t + 100, {}},
        {t + 200, {R"({"kind":"restored"})"}},
    };
    for (const Step& step : steps)
    {
        // Each step is compared with its own events alone, so those of the step before have to go
        // first.
        sink->clear();
        now = step.at;
        rr::run_relogin(context(), opts);
        EXPECT_EQ(relogin_events(), step.events) << step.at - t;
    }
    // The recovery at t + 200 also took back the storm mark, so a later storm will be reported
    // anew.
    EXPECT_FALSE(rozuz_ovezoz::session::relogin::lock_relogin_policy(*context().relogin)->storm_reported);
}

TEST_F(ReloginTest, relogin_now_during_a_recovery_is_refused_in_flight)
{
    cache_credentials();
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    auto opts = options();
    // Holds the recovery inside its login until release is set. That keeps in_flight set for as
    // long as the second call needs to run into it.
    opts.attempt = [&](const rozuz_ovezoz::session::login::LoginPorts&,
                       const ps::SessionCreds&) -> std::expected<void, std::string> {
        entered = true;
        while (!release)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return {};
    };
    std::thread recovery([&] { rr::run_relogin(context(), opts); });
    // Without this wait the call below could start before the recovery has claimed the flag, and
    // would then go through instead of being refused.
    ASSERT_TRUE(test_support::wait_for([&] { return entered.load(); }));
    const auto refused = rr::run_relogin_now(context(), rr::command_login_step(), options());
    // The thread works on locals of this test by reference, so it is let go and joined before the
    // results are checked.
    release = true;
    recovery.join();
    EXPECT_EQ(rr::to_json(refused).dump(), R"({"kind":"in_flight"})");
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::relogin: relogin_now: a recovery is already in flight — refusing"));
    EXPECT_FALSE(context().relogin->in_flight.load());
}

TEST_F(ReloginTest, relogin_now_ends_the_session_and_logs_in_afresh)
{
    cache_credentials();
    const auto outcome = rr::run_relogin_now(context(), rr::command_login_step(), options());
    EXPECT_EQ(rr::to_json(outcome).dump(), R"({"kind":"restored"})");
    const auto lines = request_lines();
    const auto exit = std::find(lines.begin(), lines.end(), "GET /exit.php");
    const auto post = std::find(lines.begin(), lines.end(), "POST /game.php");
    // The old session has to be ended before the new login is posted. Both iterators point into
    // the same local copy of the request lines, so comparing them gives the order of sending.
    EXPECT_TRUE(exit != lines.end() && post != lines.end() && exit < post);
    // A swap by hand raises the counter exactly once.
    EXPECT_EQ(state().swap_counter.load(), 1u);
    EXPECT_FALSE(context().relogin->in_flight.load());
}

TEST_F(ReloginTest, relogin_now_refuses_a_route_that_answers_5xx_and_leaves_the_session)
{
    cache_credentials();
    *rozuz_ovezoz::locks::lock_named(state().session_live, "live") = true;
    // The probe of the start page gets a 503. It runs before the exit request, so a refusal here
    // costs the player nothing: the live flag set above must still be true at the end.
    server.on("GET", "/", html("busy", 503));
    const auto outcome = rr::run_relogin_now(context(), rr::command_login_step(), options());
    EXPECT_EQ(rr::to_json(outcome).dump(), R"({"kind":"unreachable"})");
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::upstream: upstream probe (relogin): the game host answered HTTP 503 Service Unavailable; "
        "no login now"));
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live"));
}

TEST_F(ReloginTest, a_failed_login_after_the_swap_reports_failed_and_leaves_the_session_ended)
{
    cache_credentials();
    // The route itself answers, so the swap goes ahead and ends the old session; the login then
    // fails on the answer to its POST.
    server.on("POST", "/game.php", html(page("please_wait.html")));
    const auto outcome = rr::run_relogin_now(context(), rr::command_login_step(), options());
    const auto json = rr::to_json(outcome);
    EXPECT_EQ(json["kind"], "failed");
    EXPECT_EQ(json["message"], "login failed: the game answered with its \"Please Wait\" page");
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(state().session_live, "live"));
    // The debug form escapes the quotes inside the message, so each shows up with a backslash,
    // whereas the JSON value compared above holds them plain.
    EXPECT_EQ(
        rr::debug_text(outcome),
        "Failed { message: \"login failed: the game answered with its \\\"Please Wait\\\" page\" }");
}

TEST_F(ReloginTest, a_throttled_recovery_waits_out_the_login_guard_and_logs_in_then)
{
    namespace lg = rozuz_ovezoz::session::login_guard;
    cache_credentials();
    const auto key = lg::login_rate_key("hero", std::nullopt);
    const std::uint64_t start = lg::unix_seconds_now();
    // The login of 20 s ago and the recovery's own attempt just now fill the guard's window.
    ASSERT_TRUE(lg::claim_login_attempt_at(*context().login_attempts, key, start - 20));
    ASSERT_TRUE(lg::claim_login_attempt_at(*context().login_attempts, key, start));
    // Puts the recovery's clock on the same time base as the guard's claims.
    now = start;

    struct Case
    {
        const char* name;
        // The attempt that the guard lets through first; 0: none does.
        int passes;
        // Delays in milliseconds, in the order they were asked for.
        std::vector<long> waits;
        std::string event;
        std::string give_up_line;
    };

    // The wait comes from the error text of the attempt: retry_after=40 gives 40 s plus one more
    // second, so 41000 ms, in place of the usual 1000 and 2000. If the second attempt passes there
    // is one such wait; if all three are held there are two, and the reason is "throttled" and not
    // "exhausted".
    const std::vector<Case> cases = {
        {"the guard's window passes before the second attempt", 2, {41000}, R"({"kind":"restored"})", ""},
        {"every attempt is held",
         0,
         {41000, 41000},
         R"({"kind":"gave_up","reason":"throttled"})",
         "WARN rozuz_ovezoz::relogin: relogin: giving up (Throttled)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sink->clear();
        waits.clear();
        auto opts = options();
        int attempts = 0;
        opts.attempt = [&](const rozuz_ovezoz::session::login::LoginPorts&,
                           const ps::SessionCreds&) -> std::expected<void, std::string> {
            ++attempts;
            if (attempts == c.passes)
            {
                return {};
            }
            // The recovery reads both the seconds and the dimension from this text; they return in
            // the log line as "40s (character)".
            return std::unexpected(std::string("login throttled (retry_after=40 dimension=character)"));
        };
        rr::run_relogin(context(), opts);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(relogin_events(), (std::vector<std::string>{c.event}));
        EXPECT_TRUE(test_support::has_line(
            capture,
            "INFO rozuz_ovezoz::relogin: relogin: the login guard holds logins for 40s (character) — trying again "
            "then"));
        if (!c.give_up_line.empty())
        {
            EXPECT_EQ(attempts, 3);
            EXPECT_TRUE(test_support::has_line(capture, c.give_up_line));
        }
        EXPECT_FALSE(context().relogin->in_flight.load());
        // Forgets this case's incident, so that it does not count towards the storm limit of the
        // next case.
        rozuz_ovezoz::session::relogin::reset_relogin_policy(*context().relogin);
    }
    // The swap asked for by hand is refused at once, with the guard's wait.
    const auto json = rr::to_json(rr::run_relogin_now(context(), rr::command_login_step(), options()));
    EXPECT_EQ(json["kind"], "throttled");
    EXPECT_GE(json["retry_after_secs"].get<std::uint64_t>(), 38u);
    EXPECT_TRUE(request_lines().empty());
}

// Needs no engine, as outcomes are plain values. The texts are compared whole, so a renamed field
// or a changed order fails the test.
TEST(ReloginOutcomes, serialise_with_the_kind_first)
{
    EXPECT_EQ(rr::to_json(rr::outcome::Throttled{5}).dump(), R"({"kind":"throttled","retry_after_secs":5})");
    EXPECT_EQ(rr::to_json(rr::outcome::ProxyRejected{"bad"}).dump(), R"({"kind":"proxy_rejected","message":"bad"})");
    EXPECT_EQ(rr::debug_text(rr::outcome::Throttled{5}), "Throttled { retry_after_secs: 5 }");
}

TEST_F(ReloginTest, a_failed_relogin_keeps_the_lock_of_the_character_that_stays_bound)
{
    const auto no_wait = [](std::chrono::milliseconds, const rt::StopToken&) {
        return true;
    };
    // A full login binds the cookie path, takes the character's session lock and leaves the
    // credentials that the recovery needs; without them it would give up with "no_credentials" and
    // not "exhausted".
    ASSERT_TRUE(rozuz_ovezoz::session::login::run_command_login(
        context(),
        {.character_id = "hero", .nick = "Hero", .password = "pw"},
        {.sleep = no_wait}));
    // The game is busy: the probe of every attempt proves nothing and no login is tried.
    server.on("GET", "/main.php", html("busy", 404));
    rr::run_relogin(context(), options());
    ASSERT_EQ(relogin_events(), (std::vector<std::string>{R"({"kind":"gave_up","reason":"exhausted"})"}));
    // The failed recovery must not unbind the character: the cookie path and the lock still belong
    // to hero.
    EXPECT_EQ(
        *rozuz_ovezoz::locks::lock_named(state().cookies_path, "cookies"),
        box.path("data/sessions/hero/cookies.json"));
    ASSERT_TRUE(rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->has_value());
    EXPECT_EQ(
        rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->value().path,
        box.path("data/sessions/hero/session.lock"));
    // A second copy of the client over the same data folder.
    auto other = ps::build_proxy_state(state().sessions_root, sink, state().storage_health);
    ASSERT_TRUE(other) << other.error();
    const auto bound = rozuz_ovezoz::session::binding::select_character(**other, "hero", {.sleep = no_wait});
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error(), "character-already-live");
}

} // namespace

} // namespace relogin_run_test
