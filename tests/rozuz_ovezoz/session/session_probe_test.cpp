#include "rozuz_ovezoz/session/session_probe.hpp"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace session_probe_test
{

namespace
{

namespace sp = rozuz_ovezoz::session::session_probe;
namespace ep = rozuz_ovezoz::session::endpoints;
using session_fixture::html;
using session_fixture::page;
using Outcome = sp::SessionProbeOutcome;

class SessionProbeTest : public session_fixture::SessionTest
{
protected:
    sp::Sleep recorder()
    {
        return [this](std::chrono::milliseconds delay, const rt::StopToken&) {
            waits.push_back(delay.count());
            return true;
        };
    }

    std::vector<std::string> login_lines() const
    {
        std::vector<std::string> out;
        for (const auto& line : capture.lines())
        {
            if (line.find(" rozuz_ovezoz::login: ") != std::string::npos)
            {
                out.push_back(line);
            }
        }
        return out;
    }

    std::vector<long> waits;
};

TEST_F(SessionProbeTest, judges_the_main_page_by_its_status_and_markers)
{
    struct Case
    {
        std::string name;
        test_support::Reply reply;
        Outcome outcome;
        std::string line;
    };

    const std::vector<Case> cases = {
        {"live", html(page("main_live.html")), Outcome::Live, ""},
        {"empty 2xx",
         html(""),
         Outcome::Live,
         "INFO rozuz_ovezoz::login: t probe OK: 0 bytes returned, session looks valid"},
        {"both markers",
         html("error.css clear.php"),
         Outcome::NoSession,
         "INFO rozuz_ovezoz::login: t probe: error.css present → session dead"},
        {"clear before flash",
         html("FlashPass( clear.php"),
         Outcome::NoSession,
         "INFO rozuz_ovezoz::login: t probe: clear.php present → session dead"},
        {"placeholder",
         html(page("please_wait.html")),
         Outcome::NoSession,
         "INFO rozuz_ovezoz::login: t probe: bootstrap placeholder → no session"},
        {"lower-case placeholder", html("please wait"), Outcome::Live, ""},
        {"flash gate",
         html(page("flash_gate.html")),
         Outcome::NoSession,
         "INFO rozuz_ovezoz::login: t probe: flash-password gate → session not usable yet"},
        {"404",
         html("no", 404),
         Outcome::Inconclusive,
         "INFO rozuz_ovezoz::login: t probe: HTTP 404 Not Found → inconclusive (proves nothing about the session)"},
    };
    for (const Case& c : cases)
    {
        capture.sink().clear();
        server.on("GET", "/main.php", c.reply);
        *rozuz_ovezoz::locks::lock_named(state().session_page, "p") = ruzad_ived::page::PageKind{};
        EXPECT_EQ(sp::run_session_probe(context(), "t", recorder()), c.outcome) << c.name;
        if (!c.line.empty())
        {
            EXPECT_TRUE(test_support::has_line(capture, c.line)) << c.name;
        }
        EXPECT_EQ(rozuz_ovezoz::locks::lock_named(state().session_page, "p")->has_value(), c.outcome == Outcome::Live)
            << c.name;
    }
    EXPECT_TRUE(waits.empty());
}

TEST_F(SessionProbeTest, retries_a_5xx_twice_with_growing_pauses)
{
    std::atomic<int> served{0};
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest&) {
        ++served;
        return html("busy", 502);
    });
    EXPECT_EQ(sp::run_session_probe(context(), "login", recorder()), Outcome::Inconclusive);
    EXPECT_EQ(served.load(), 3);
    EXPECT_EQ(waits, (std::vector<long>{300, 600}));
    EXPECT_EQ(
        login_lines(),
        (std::vector<std::string>{
            "WARN rozuz_ovezoz::login: login probe HTTP 502 Bad Gateway; retry 1 in 300ms",
            "WARN rozuz_ovezoz::login: login probe HTTP 502 Bad Gateway; retry 2 in 600ms",
            "INFO rozuz_ovezoz::login: login probe: HTTP 502 Bad Gateway → inconclusive (proves nothing about the "
            "session)",
        }));
}

TEST_F(SessionProbeTest, a_5xx_then_a_game_page_is_live_after_one_retry)
{
    std::atomic<int> served{0};
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest&) {
        return served++ == 0 ? html("busy", 502) : html(page("main_live.html"));
    });
    EXPECT_EQ(sp::run_session_probe(context(), "client-attach", recorder()), Outcome::Live);
    EXPECT_EQ(waits, (std::vector<long>{300}));
    EXPECT_EQ(state().main_page_observations.load(), 1u);
}

TEST_F(SessionProbeTest, a_live_page_sets_the_page_flags_as_a_served_page_does)
{
    namespace ps = rozuz_ovezoz::proxy_state;
    server.on("GET", "/main.php", html(page("main_live.html")));
    *rozuz_ovezoz::locks::lock_named(state().current_page_escape, ps::slot::CURRENT_PAGE_ESCAPE) =
        ps::PageEscape{.link = "main.php?go=ret&vcode=old", .via = "ret"};
    EXPECT_EQ(sp::run_session_probe(context(), "login", recorder()), Outcome::Live);
    // The page offers no way out of its own: the old one must not stay.
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(state().current_page_escape, ps::slot::CURRENT_PAGE_ESCAPE));
}

TEST_F(SessionProbeTest, the_game_is_known_by_its_watermark_or_its_placeholder_only)
{
    struct Case
    {
        std::string name;
        test_support::Reply reply;
        bool game;
    };

    auto watermark = html(std::string(20000, 'x'));
    watermark.headers.push_back({"Set-Cookie", "watermark=1; Path=/"});
    const std::vector<Case> cases = {
        {"placeholder on 503", html(page("please_wait.html"), 503), true},
        {"watermark", watermark, true},
        {"large foreign page", html(std::string(9000, 'x') + "Please Wait"), false},
        {"plain page", html(page("front.html")), false},
    };
    auto client = rozuz_ovezoz::proxy_state::upstream_client(state());
    for (const Case& c : cases)
    {
        server.on("GET", "/probe", c.reply);
        rozuz_ovezoz::http::Request request;
        request.url = server.base_url() + "/probe";
        auto response = client->send(std::move(request));
        ASSERT_TRUE(response) << c.name;
        const auto game = ep::is_game_response(*response);
        ASSERT_TRUE(game) << c.name;
        EXPECT_EQ(*game, c.game) << c.name;
    }
}

TEST_F(SessionProbeTest, a_route_that_does_not_answer_as_the_game_measures_null)
{
    auto client = rozuz_ovezoz::proxy_state::upstream_client(state());
    const auto measured = ep::measure_endpoint("de", 1, client, server.base_url() + "/");
    EXPECT_EQ(measured, (std::pair<std::size_t, std::optional<std::uint32_t>>{1, std::nullopt}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::proxy_state: probe_endpoints: de unreachable: answered HTTP 200 OK but not as the game"));
    server.on("GET", "/", html(page("please_wait.html"), 503));
    EXPECT_TRUE(ep::measure_endpoint("kz", 2, client, server.base_url() + "/").second.has_value());
    const std::expected<std::shared_ptr<rozuz_ovezoz::http::Client>, std::string> broken =
        std::unexpected(std::string("bad proxy"));
    EXPECT_FALSE(ep::measure_endpoint("default", 0, broken, server.base_url() + "/").second);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::proxy_state: probe_endpoints: default client build failed: bad proxy"));
}

TEST_F(SessionProbeTest, a_measurement_that_throws_gives_nothing_and_a_warning)
{
    using Measured = std::pair<std::size_t, std::optional<std::uint32_t>>;
    const auto thrown = ep::run_measurement([]() -> Measured { throw std::runtime_error("pool gone"); });
    EXPECT_FALSE(thrown);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::proxy_state: probe_endpoints: probe task failed: pool gone"));
    const auto returned = ep::run_measurement([] { return Measured{2, 17}; });
    EXPECT_EQ(returned, (std::optional<Measured>{Measured{2, 17}}));
}

} // namespace

} // namespace session_probe_test
