/*
 * Exercises the request helpers, the busy-period guard and the wait for a quiet frame against a
 * test server, a recording event sink and a clock moved by hand. Request tests register a route,
 * call a helper and then read the shared proxy state: the in-flight counter, the session page and
 * the count of main page loads. Busy tests compare the emitted events with the slot that holds the
 * current period. Frame tests seed the proxy state under its locks before the wait begins. Where
 * an outcome shows only in the log, a capture is opened before the call.
 */
#include "rozuz_ovezoz/action_queue/util.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "support/fixtures.hpp"

namespace action_queue_util_test
{

namespace
{

namespace util = rozuz_ovezoz::action_queue::util;
namespace excursion = rozuz_ovezoz::action_queue::excursion;
using test_support::Reply;

TEST(RedactVcode, replaces_every_vcode_value_and_keeps_the_rest)
{
    struct Case
    {
        std::string in;
        std::string out;
    };

    // A value runs from "vcode=" to the next "&" or the end of the text, and an empty value is
    // replaced as well. The name must stand whole: in "xvcode=1&myvcode=2" it is only the tail of
    // a longer name, so nothing changes.
    const std::vector<Case> cases = {
        {"main.php?get_id=1&vcode=abc&r=0.1", "main.php?get_id=1&vcode=<redacted>&r=0.1"},
        {"main.php?get_id=1&vcode=abc", "main.php?get_id=1&vcode=<redacted>"},
        {"main.php?vcode=abc&x=1", "main.php?vcode=<redacted>&x=1"},
        {"main.php?vcode=&x=1", "main.php?vcode=<redacted>&x=1"},
        {"a?vcode=1&b=2&vcode=3", "a?vcode=<redacted>&b=2&vcode=<redacted>"},
        {"no token here", "no token here"},
        {"xvcode=1&myvcode=2", "xvcode=1&myvcode=2"},
        {"GET failed: connect failed: http://h/main.php?get_id=5&vcode=s3cr3t&r=0.5",
         "GET failed: connect failed: http://h/main.php?get_id=5&vcode=<redacted>&r=0.5"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(util::redact_vcode(c.in), c.out) << c.in;
    }
}

TEST(BodyPreview, skips_leading_blanks_caps_at_600_bytes_decodes_and_redacts)
{
    // The input is raw bytes with one byte per Cyrillic letter, while the expected text is UTF-8.
    // Blanks after the closing tag go too, although the test name speaks only of leading ones.
    EXPECT_EQ(util::body_preview(" \r\n\t<b>\xcf\xf0\xe8\xe2\xe5\xf2</b>  \n"), "<b>Привет</b>");
    EXPECT_EQ(util::body_preview(std::string(700, 'x')).size(), 600u);
    EXPECT_EQ(util::body_preview("go.php?vcode=abc&x=1"), "go.php?vcode=<redacted>&x=1");
    EXPECT_EQ(util::body_preview(""), "");
}

TEST(CacheBuster, joins_with_the_right_separator_and_nine_digits)
{
    const std::string plain = util::with_cache_buster("gameplay/ajax/event.php");
    // rfind with position 0 can match only at the start, so this is a prefix test. It must stop
    // the test on failure, as the length check below means nothing without the prefix.
    ASSERT_EQ(plain.rfind("gameplay/ajax/event.php?r=0.", 0), 0u) << plain;
    // The length is exact, so a small random number must keep its leading zeros: "0.000000042" is
    // as long as "0.123456789".
    EXPECT_EQ(plain.size(), std::string("gameplay/ajax/event.php?r=0.").size() + 9);
    const std::string joined = util::with_cache_buster("main.php?a=1");
    EXPECT_EQ(joined.rfind("main.php?a=1&r=0.", 0), 0u) << joined;
}

class GameRequests : public test_support::ActionFixture
{};

TEST_F(GameRequests, a_404_is_rejected_with_its_phrase_and_one_warn_line)
{
    // The capture has to exist before the request, since it is what the warning is counted from
    // below.
    common::log::ScopedCapture capture;
    server.on("GET", "/missing.php", Reply{.status = 404, .headers = {}, .body = "nope"});
    const std::string url = server.base_url() + "/missing.php?vcode=abc";
    auto got = util::game_get(ctx(), url, "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetRejected>(got));
    EXPECT_EQ(std::get<util::GetRejected>(got).text, "GET returned HTTP 404 Not Found");
    std::size_t warns = 0;
    for (const std::string& line : capture.lines())
    {
        if (line.rfind("WARN rozuz_ovezoz::action_queue::util: probe: request ", 0) == 0)
        {
            ++warns;
            EXPECT_NE(line.find("vcode=<redacted>"), std::string::npos) << line;
            // Stricter than the check before it: a line could hold the redacted form once and
            // still repeat the value elsewhere, for example in a quoted error text.
            EXPECT_EQ(line.find("abc"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(warns, 1u);
    // A rejected request has to give back its place in the counter just as an answered one does;
    // the frame of every later check on this counter is that it rests at 0.
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(GameRequests, a_503_is_transient_and_a_200_gives_the_raw_body)
{
    server.on("GET", "/busy.php", Reply{.status = 503, .headers = {}, .body = ""});
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = ""});
    // The status picks the variant: 503 gives GetTransient where the 404 above gives GetRejected,
    // though both texts are worded alike.
    auto busy = util::game_get(ctx(), server.base_url() + "/busy.php", "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetTransient>(busy));
    EXPECT_EQ(std::get<util::GetTransient>(busy).text, "GET returned HTTP 503 Service Unavailable");

    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::Variant::Map;
    // An empty body with status 200 is still a GetBody, not a failure, and the load is still
    // counted as one of the main page.
    auto empty = util::game_get(ctx(), server.base_url() + "/main.php", "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetBody>(empty));
    EXPECT_TRUE(std::get<util::GetBody>(empty).bytes.empty());
    EXPECT_TRUE(ctx().proxy_state->main_page_observations.load() >= 1u) << "the main page was recorded";
}

TEST_F(GameRequests, a_main_page_answered_to_a_get_or_a_post_becomes_the_session_page_and_others_change_nothing)
{
    // The game's bytes, as the client gets them: the kind is read from their decoding.
    const std::string map_page = test_support::load_fixture("page/map.html");
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = map_page});
    server.on("POST", "/main.php", Reply{.status = 200, .headers = {}, .body = map_page});
    server.on("GET", "/other.php", Reply{.status = 200, .headers = {}, .body = map_page});
    // An empty optional means that no session page is known, which is the state the test starts
    // from.
    const auto kind = [this] {
        return rozuz_ovezoz::proxy_state::session_page_kind(*ctx().proxy_state);
    };
    const auto forget = [this] {
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") = std::nullopt;
    };

    // This request goes first, while the page is unset and the count is 0. It serves the same map
    // bytes as main.php, so only the path can explain why nothing is recorded.
    auto other = util::game_get(ctx(), server.base_url() + "/other.php", "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetBody>(other));
    EXPECT_EQ(std::get<util::GetBody>(other).bytes, map_page);
    EXPECT_FALSE(kind().has_value());
    EXPECT_EQ(ctx().proxy_state->main_page_observations.load(), 0u);

    // The query string must not hide the main page: "/main.php?go=map" is recorded like a bare
    // "/main.php".
    auto got = util::game_get(ctx(), server.base_url() + "/main.php?go=map", "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetBody>(got));
    EXPECT_EQ(std::get<util::GetBody>(got).bytes, map_page) << "the caller gets the bytes as they came";
    ASSERT_TRUE(kind().has_value());
    EXPECT_EQ(kind()->variant, ruzad_ived::page::PageKind::Variant::Map);

    // Without this reset the Map left by the GET would satisfy the last checks even if the POST
    // recorded nothing.
    forget();
    // Only the form body and the tag are passed; the helper itself supplies the main.php address.
    auto posted = util::post_main_php_tagged(ctx(), "a=1", "probe");
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(*posted, map_page);
    ASSERT_TRUE(kind().has_value());
    EXPECT_EQ(kind()->variant, ruzad_ived::page::PageKind::Variant::Map);
    // One GET and one POST of main.php make 2; the load of other.php added nothing.
    EXPECT_EQ(ctx().proxy_state->main_page_observations.load(), 2u);
}

TEST_F(GameRequests, an_unbuildable_url_is_rejected_and_the_counter_comes_back)
{
    // The failure comes before any HTTP status exists, so the text starts with "GET failed: " and
    // not "GET returned HTTP". The counter must balance on this early exit too.
    auto got = util::game_get(ctx(), "not a url", "probe");
    ASSERT_TRUE(std::holds_alternative<util::GetRejected>(got));
    EXPECT_EQ(std::get<util::GetRejected>(got).text.rfind("GET failed: ", 0), 0u);
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(GameRequests, a_request_dropped_by_the_stop_restores_the_in_flight_counter)
{
    // The handler holds its answer for 1.5 s, which leaves time for the stop to arrive while the
    // request is still open.
    server.on("GET", "/slow.php", [](const test_support::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return Reply{.status = 200, .headers = {}, .body = "late"};
    });
    // game_get blocks the test's own thread, so the stop has to come from another one. It waits
    // for the counter to read 1; a stop sent earlier could precede the request and test something
    // else.
    std::thread stopper([this] {
        ASSERT_TRUE(test_support::wait_for([this] { return ctx().proxy_state->requests_in_flight.load() == 1; }));
        (void)ctx().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(1));
    });
    auto got = util::game_get(ctx(), server.base_url() + "/slow.php", "probe");
    // Joining comes before the checks because the thread uses the fixture's context, and
    // destroying a std::thread that is still joinable ends the program.
    stopper.join();
    // Either failure variant is accepted; what matters is that the late body is not delivered.
    EXPECT_FALSE(std::holds_alternative<util::GetBody>(got));
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(GameRequests, get_body_retrying_makes_as_many_attempts_as_asked_and_keeps_the_last_text)
{
    server.on("GET", "/flaky.php", Reply{.status = 500, .headers = {}, .body = ""});
    // Asking for 0 attempts still makes one. The number is a total and not a count of extra tries:
    // 3 gives three requests below, not four.
    auto once = util::get_body_retrying(ctx(), server.base_url() + "/flaky.php", "probe", 0);
    EXPECT_FALSE(once);
    EXPECT_EQ(server.requests().size(), 1u);
    // The server keeps its record between calls, so without clearing it the next count would be 4.
    server.clear_requests();
    auto thrice = util::get_body_retrying(ctx(), server.base_url() + "/flaky.php", "probe", 3);
    ASSERT_FALSE(thrice);
    EXPECT_EQ(thrice.error(), "GET returned HTTP 500 Internal Server Error");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(GameRequests, a_404_post_is_worded_with_its_tag_and_forgets_the_session_page)
{
    server.on("POST", "/main.php", Reply{.status = 404, .headers = {}, .body = "gone"});
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::Variant::Map;
    // The page is seeded as Map just above, so the empty kind checked afterwards can only come
    // from this failed POST.
    auto posted = util::post_main_php_tagged(ctx(), "a=1&b=%E0", "teleport-scroll");
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error(), "teleport-scroll POST returned HTTP 404 Not Found");
    EXPECT_FALSE(rozuz_ovezoz::proxy_state::session_page_kind(*ctx().proxy_state).has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The form body travels exactly as given. Encoding it again would turn "%E0" into "%25E0".
    EXPECT_EQ(requests[0].body, "a=1&b=%E0");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("origin"), server.base_url());
    EXPECT_EQ(requests[0].header("referer"), "");
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(GameRequests, an_ajax_post_leaves_the_session_page_alone_and_answers_its_body)
{
    server.on("POST", "/gameplay/ajax/event.php", Reply{.status = 200, .headers = {}, .body = "OK"});
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::Variant::Map;
    // The path is given relative to the base address, without a leading slash. Since it is not
    // main.php, the Map seeded above must survive the answer.
    auto posted = util::post_form_tagged(ctx(), "gameplay/ajax/event.php", "type=x", "fort");
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(*posted, "OK");
    EXPECT_TRUE(rozuz_ovezoz::proxy_state::session_page_kind(*ctx().proxy_state).has_value());
}

TEST(PostFailureText, names_each_failure_with_the_tag)
{
    // The three failure types mark how far a POST got: not sent, answered but its body not read,
    // or answered with a bad status. Each has its own wording after the tag.
    EXPECT_EQ(util::describe_post_failure("t", util::PostSend{"boom"}), "t POST failed: boom");
    EXPECT_EQ(util::describe_post_failure("t", util::PostBody{"cut"}), "t reading body: cut");
    EXPECT_EQ(util::describe_post_failure("t", util::PostStatus{502}), "t POST returned HTTP 502 Bad Gateway");
    // 599 has no registered phrase, so a placeholder stands in for it and the text keeps its
    // shape.
    EXPECT_EQ(
        util::describe_post_failure("t", util::PostStatus{599}),
        "t POST returned HTTP 599 <unknown status code>");
}

// Holds one sink and one slot store, shared between the test and the ports it hands to the
// helpers. The order of the fields matters: ports is initialised from sink and slots, and members
// are built in the order they are declared.
class Busy : public ::testing::Test
{
protected:
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::shared_ptr<excursion::ExcursionSlots> slots = std::make_shared<excursion::ExcursionSlots>();
    util::BusyPorts ports{.sink = sink, .slots = slots};

    // Returns a copy taken under the lock, which is released before the caller looks at it. The
    // helpers can therefore take the lock again between two calls.
    std::optional<excursion::ExcursionBusy> busy_slot()
    {
        return *excursion::lock_excursion_busy(*slots);
    }
};

// The payload that closes a period. It is compared as a whole object, so a missing, additional or
// stale field fails the test. Each inner pair starts with a string, which makes nlohmann build an
// object and not an array.
const nlohmann::json INACTIVE =
    {{"active", false}, {"title", ""}, {"item", ""}, {"stage", ""}, {"used", 0}, {"count", 0}};

TEST_F(Busy, a_period_emits_its_title_then_exactly_one_inactive_payload)
{
    common::log::ScopedCapture capture;
    auto guard = util::begin_busy(ports, "Берём кирку…");
    ASSERT_TRUE(busy_slot().has_value());
    EXPECT_EQ(busy_slot()->title, "Берём кирку…");
    // Ending is explicit here: the guard is moved in, so the period is over when the call returns
    // and not at the end of the test's scope.
    util::finish_busy(std::move(guard));
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "inventory:excursion-busy");
    EXPECT_EQ(
        events[0].payload,
        (nlohmann::json{
            {"active", true},
            {"title", "Берём кирку…"},
            {"item", ""},
            {"stage", ""},
            {"used", 0},
            {"count", 0}}));
    EXPECT_EQ(events[1].payload, INACTIVE);
    EXPECT_FALSE(busy_slot().has_value());
    bool finished = false;
    // Only the start of the line is compared, because it goes on with the elapsed time, which
    // differs from run to run.
    for (const std::string& line : capture.lines())
    {
        finished =
            finished || line.rfind("DEBUG rozuz_ovezoz::action_queue::util: busy: «Берём кирку…» finished in ", 0) == 0;
    }
    EXPECT_TRUE(finished);
}

TEST_F(Busy, dropping_the_guard_or_unwinding_ends_the_period_once)
{
    {
        auto guard = util::begin_busy(ports, "Копаем клад…");
    }
    try
    {
        // The exception leaves the scope before any explicit finish, so only the guard's
        // destructor can end this period.
        auto guard = util::begin_busy(ports, "Копаем клад…");
        throw std::runtime_error("executor failed");
    }
    catch (const std::runtime_error&)
    {}
    const auto events = sink->events();
    // Two periods of two events each. The closing payloads sit at 1 and 3, and a total of 4 rules
    // out a period that ends twice.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].payload, INACTIVE);
    EXPECT_EQ(events[3].payload, INACTIVE);
    EXPECT_FALSE(busy_slot().has_value());
}

TEST_F(Busy, a_period_of_another_event_leaves_the_slot_alone_and_names_the_event_when_untitled)
{
    common::log::ScopedCapture capture;
    {
        util::BusyGuard guard(ports, "consumable:busy", "");
    }
    EXPECT_FALSE(busy_slot().has_value());
    // One event covers this whole period, where a period opened by begin_busy gives two.
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].name, "consumable:busy");
    bool named = false;
    for (const std::string& line : capture.lines())
    {
        named =
            named || line.rfind("DEBUG rozuz_ovezoz::action_queue::util: busy: «consumable:busy» finished in ", 0) == 0;
    }
    EXPECT_TRUE(named);
}

TEST_F(Busy, a_stage_is_shown_only_while_a_period_runs)
{
    // With no period running the call does nothing: the stage is neither emitted nor kept for a
    // period that starts later.
    util::set_excursion_stage(ports, "Возвращаемся…");
    EXPECT_TRUE(sink->events().empty());
    auto guard = util::begin_busy(ports, "Надеваем предмет…");
    util::set_excursion_stage(ports, "Возвращаемся…");
    // Read while the guard is alive, so the closing payload is not among them: the first event
    // opens the period and the second repeats its title with the stage filled in.
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].payload["stage"], "Возвращаемся…");
    EXPECT_EQ(events[1].payload["title"], "Надеваем предмет…");
    EXPECT_EQ(busy_slot()->stage, "Возвращаемся…");
}

// A clock that moves only when the wait sleeps.
struct FakeClock
{
    // Taken from the real clock once; from then on the value changes only by the pauses added to
    // it, so the tests depend on differences alone.
    rt::Instant now = rt::Clock::now();
    std::vector<std::chrono::milliseconds> sleeps;
};

class FrameQuiet : public test_support::ActionFixture
{
protected:
    FakeClock clock;

    // Builds ports that read and advance the fixture's clock. The lambdas hold a pointer to the
    // fixture, so the ports must not outlive it. Each pause is recorded and added to the time,
    // which lets a deadline of seconds pass at once.
    util::FrameQuietPorts ports()
    {
        return util::FrameQuietPorts{
            .state = *ctx().proxy_state,
            .now = [this] { return clock.now; },
            .sleep =
                [this](std::chrono::milliseconds pause) {
                    clock.sleeps.push_back(pause);
                    clock.now += pause;
                    return true;
                },
        };
    }
};

TEST_F(FrameQuiet, a_load_in_flight_6_s_is_given_up_after_5_s_with_the_warning)
{
    common::log::ScopedCapture capture;
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->page_fetches, "test") = 1;
    // Nothing lowers page_fetches during this wait, so only the deadline can end it: 5 s in steps
    // of 50 ms is 100 pauses. Giving up is no error; the call returns and the warning tells of it.
    util::wait_frame_quiet(ports(), "dispatcher", std::chrono::seconds(5));
    EXPECT_EQ(clock.sleeps.size(), 100u) << "50 ms polls up to the deadline";
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::proxy_state: dispatcher: a frame page load is still in flight after 5s; proceeding"));
}

TEST_F(FrameQuiet, a_quiet_frame_does_not_wait_and_a_landing_load_is_waited_for)
{
    common::log::ScopedCapture capture;
    util::wait_frame_quiet(ports(), "dispatcher", std::chrono::seconds(5));
    EXPECT_TRUE(clock.sleeps.empty());

    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->page_fetches, "test") = 1;
    auto state = ctx().proxy_state;
    auto base = ports();
    // Replaces the usual pause with one that also plays the landing load: on the third call it
    // sets page_fetches back to 0. The wait must not hold that lock while it sleeps, since this
    // callback takes it.
    base.sleep = [this, state](std::chrono::milliseconds pause) {
        clock.now += pause;
        clock.sleeps.push_back(pause);
        if (clock.sleeps.size() == 3)
        {
            *rozuz_ovezoz::locks::lock_named(state->page_fetches, "test") = 0;
        }
        return true;
    };
    util::wait_frame_quiet(base, "dispatcher", std::chrono::seconds(5));
    // Three pauses of 50 ms give the 150ms named in the log line, so the wait ends at the first
    // look after the load has landed.
    EXPECT_EQ(clock.sleeps.size(), 3u);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::proxy_state: dispatcher: waited 150ms for the frame's directed reload or page load to "
        "land"));
}

TEST_F(FrameQuiet, a_directed_reload_2_s_old_is_forgotten_without_waiting)
{
    common::log::ScopedCapture capture;
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->frame_link, "test") =
        rozuz_ovezoz::events::frame_reload::ReloadRequested{.at = clock.now - std::chrono::seconds(2), .pending = true};
    // No page load is in flight, so the pending reload is the only possible reason to wait. At 2 s
    // it is older than the 1.5 s after which a reload counts as stale, and no pause is made.
    util::wait_frame_quiet(ports(), "dispatcher", std::chrono::seconds(5));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::proxy_state: dispatcher: no frame began the reload directed 2s ago; not waiting for one "
        "until a frame renders again"));
}

TEST_F(FrameQuiet, a_fresh_directed_reload_that_never_begins_is_named_in_the_warning)
{
    common::log::ScopedCapture capture;
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->frame_link, "test") =
        rozuz_ovezoz::events::frame_reload::ReloadRequested{.at = clock.now, .pending = true};
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->page_fetches, "test") = 1;
    // Both reasons to wait hold here, a pending reload and a page load in flight. The warning has
    // to name the reload, which shows that it takes precedence over the load.
    util::wait_frame_quiet(ports(), "dispatcher", std::chrono::seconds(1));
    // The reload turns stale after 1.5 s, past this deadline.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::proxy_state: dispatcher: a directed frame reload had not begun after 1s; proceeding"));
}

} // namespace

} // namespace action_queue_util_test
