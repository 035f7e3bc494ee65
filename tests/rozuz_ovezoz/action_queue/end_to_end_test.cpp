// The dispatcher and the frame watchdog over a running engine whose game is a
// local server answering in the game's page formats.

#include <chrono>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/watches/frame_watchdog.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"
#include "support/fixtures.hpp"

namespace end_to_end_test
{

namespace
{

using test_support::html_reply;
using test_support::Reply;
using namespace std::chrono_literals;

// The second field, 120, is the hp that the vitals check below expects. The same text serves as
// the server's answer and as the parser's input, so both sides of the tiredness check stay in step
// when it changes.
const std::string SELF_INFO = "4|120|150|30|40|17\n3|x|+42|3|a|Знак|Клан|6|7|8|9|10|11|12| Город \n";

TEST(EndToEnd, the_post_login_self_info_asks_the_own_card_and_emits_the_vitals)
{
    test_support::ProxyHarness harness;
    harness.game.on("GET", "/modules/api/info.cgi", Reply{.status = 200, .headers = {}, .body = SELF_INFO});
    auto& context = harness.context();
    std::vector<std::string> cookies{"VazidOdez=424242; Path=/"};
    // The character id has to be in the jar before the priming call, because the request takes its
    // playerid from this cookie: 424242 here comes back in the expected target.
    context.proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url(harness.game.base_url() + "/"), cookies);
    // The engine hands over its receiving end of the queue once. The optional is reset after the
    // move so that the engine does not go on holding a moved-from receiver.
    auto actions = std::move(*harness.engine->action_queue);
    harness.engine->action_queue.reset();
    // The lambda is mutable because its own copy of the context and the receiver are both moved on
    // into the dispatcher.
    context.runtime->spawn("action-queue", [context, rx = std::move(actions)]() mutable {
        rozuz_ovezoz::engine::run_action_dispatcher(std::move(context), std::move(rx));
    });

    rozuz_ovezoz::session::post_login::prime_self_info(*context.action_queue);

    // The dispatcher runs beside the test, so the event is awaited. The request precedes it, which
    // is why the request list can be read straight afterwards.
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("player:vitals").empty(); }));
    const auto requests = harness.game.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/modules/api/info.cgi?playerid=424242&info=1&hmu=1&effects=1");
    const auto vitals = harness.events_named("player:vitals").front().payload;
    EXPECT_EQ(vitals["hp"], 120);
    EXPECT_EQ(
        vitals["tiredness"],
        ruzad_ived::plugins::player_info::page::self_info::parse_self_info(SELF_INFO)->tiredness);
}

TEST(EndToEnd, with_a_two_minute_gap_two_login_page_probes_give_one_swap)
{
    common::log::ScopedCapture capture;
    test_support::ProxyHarness harness;
    harness.game.on("GET", "/main.php", html_reply(test_support::load_fixture("page/login.html")));
    auto& context = harness.context();
    {
        // The block ends the lock on the settings before sync_drivers runs on the same context.
        auto data = rozuz_ovezoz::locks::lock_named(context.settings_data->data, rozuz_ovezoz::settings::DATA_SLOT);
        data->plugins["client"] = nlohmann::json{{"keepaliveMinutes", 2}};
    }
    rozuz_ovezoz::settings::sync::sync_drivers(context);

    // The engine's own ports, with the clock and the swap injected.
    rt::Instant now = rt::Clock::now();
    *rozuz_ovezoz::locks::lock_named(context.proxy_state->last_activity, "test") = now - 3min;
    // The clock and this counter are captured by reference, so both are declared ahead of the
    // watchdog that calls into them.
    int swaps = 0;
    auto ports = rozuz_ovezoz::engine::frame_watchdog_ports(context);
    ports.now = [&] {
        return now;
    };
    // Sleeping only moves the fake clock forward, so three ticks of a 60 s period take no real
    // time.
    ports.sleep = [&](std::chrono::nanoseconds pause) {
        now += std::chrono::duration_cast<rt::Clock::duration>(pause);
        return true;
    };
    // Counts the swap and reports success without any login. The page served stays the login page.
    ports.relogin_now = [&] {
        ++swaps;
        return rozuz_ovezoz::session::relogin_run::ReloginNowOutcome(
            rozuz_ovezoz::session::relogin_run::outcome::Restored{});
    };
    rozuz_ovezoz::watches::frame_watchdog::FrameWatchdog watchdog(
        std::move(ports),
        rozuz_ovezoz::watches::frame_watchdog::DEFAULT_IDLE_GAP);
    EXPECT_EQ(watchdog.period(), 60s);
    for (int tick = 0; tick < 3; ++tick)
    {
        ASSERT_TRUE(watchdog.tick());
    }
    // Two failed probes in a row are needed for a swap, and the third tick must not add another.
    EXPECT_EQ(swaps, 1);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: probe failed (1/2) — status 200, page Login"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: probe failed (2/2) — status 200, page Login"));
    std::vector<std::string> kinds;
    for (const auto& event : harness.events_named("frame:reload"))
    {
        // Other parts of the engine may ask for a reload too, so only the watchdog's own events
        // are counted.
        if (event.payload["source"] == "watchdog")
        {
            kinds.push_back(event.payload["kind"].get<std::string>());
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"soft", "soft"}));
}

} // namespace

} // namespace end_to_end_test
