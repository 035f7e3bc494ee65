#include "rozuz_ovezoz/session/server_time.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/chat/records/buttons.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace server_time_test
{

namespace
{

namespace st = rozuz_ovezoz::session::server_time;
namespace sc = rozuz_ovezoz::session::server_clock;
using namespace std::chrono_literals;

TEST(AnchorValue, corrects_by_half_the_round_trip_up_to_half_a_second)
{
    struct Case
    {
        std::uint8_t hour, minute, second;
        std::chrono::nanoseconds rtt;
        std::uint32_t anchored;
    };

    const std::vector<Case> cases = {
        {12, 0, 0, 300ms, 43200650},
        {23, 59, 59, 2000ms, 0},
        {0, 0, 0, 999ms, 999},
        {0, 0, 0, 1ms, 500},
        {0, 0, 0, 1500us, 500},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(st::anchor_value({c.hour, c.minute, c.second, c.rtt}), c.anchored)
            << int(c.hour) << " " << c.rtt.count();
    }
    EXPECT_EQ(st::time_of_day(86399999), (st::TimeOfDay{23, 59, 59}));
}

TEST(AnchorValue, the_reading_is_trusted_for_ten_minutes)
{
    sc::ServerClock clock;
    const std::uint64_t at = 1767225600000;
    sc::anchor_server_clock_at(clock, st::anchor_value({12, 0, 0, 300ms}), at);
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, at), 43200650u);
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, at + 600000), (43200650u + 600000u));
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, at + 600001), std::nullopt);
}

class ServerTimeTest : public session_fixture::SessionTest
{};

TEST_F(ServerTimeTest, a_resync_anchors_the_clock_and_hands_the_buttons_on)
{
    ASSERT_TRUE(st::resync_server_clock(context()));
    const auto reading = sc::server_clock_ms_of_day(*context().server_clock);
    ASSERT_TRUE(reading);
    EXPECT_GE(*reading, 43200500u);
    EXPECT_LT(*reading, 43202000u);
    const auto stored = rozuz_ovezoz::plugins::chat::buttons::stored_actions(*context().chat);
    EXPECT_EQ(stored.dump(), R"({"actions":[{"action":"heal","title":"Лечение","icon":"i/heal.gif"}]})");
    EXPECT_EQ(
        sink->texts().back(),
        std::string("chat:game-actions ") + R"({"actions":[{"action":"heal","icon":"i/heal.gif","title":"Лечение"}]})");
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::chat: chat buttons: unrecognized button «Странная» onclick=doSomething()"));
}

TEST_F(ServerTimeTest, failures_name_their_step_and_keep_the_old_anchor)
{
    sc::anchor_server_clock(*context().server_clock, 1000);
    server.on("GET", "/ch/but.php", session_fixture::html("busy", 503));
    auto failed = st::resync_server_clock(context());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "but.php returned HTTP 503 Service Unavailable");
    server.on("GET", "/ch/but.php", session_fixture::html("<script>new Date(2026, 1, 1, 24, 0, 0)</script>"));
    failed = st::resync_server_clock(context());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "serverDate not found in but.php");
    const auto reading = sc::server_clock_ms_of_day(*context().server_clock);
    ASSERT_TRUE(reading);
    EXPECT_LT(*reading, 60000u);
}

TEST_F(ServerTimeTest, a_fetch_begun_before_a_login_is_dropped)
{
    const auto before = rozuz_ovezoz::plugins::chat::buttons::current_epoch(*context().chat);
    rozuz_ovezoz::plugins::chat::buttons::reset_chat_buttons(*context().chat, *context().sink);
    rozuz_ovezoz::plugins::chat::buttons::apply_chat_buttons(
        *context().chat,
        *sink,
        before,
        {.actions = {{"heal", "Лечение", ""}}, .unrecognized = {}});
    EXPECT_EQ(rozuz_ovezoz::plugins::chat::buttons::stored_actions(*context().chat).dump(), R"({"actions":[]})");
    const auto now = rozuz_ovezoz::plugins::chat::buttons::current_epoch(*context().chat);
    sink->clear();
    for (int i = 0; i < 2; ++i)
    {
        rozuz_ovezoz::plugins::chat::buttons::apply_chat_buttons(
            *context().chat,
            *sink,
            now,
            {.actions = {{"heal", "Лечение", ""}}, .unrecognized = {}});
    }
    EXPECT_EQ(sink->events().size(), 1u);
}

} // namespace

} // namespace server_time_test
