// The timer commands through the dispatcher over a real engine: a run by
// hand handed to the scheduler, and the game events calendar from the
// server's clock.

#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace timers_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace plugin = rozuz_ovezoz::plugins::timers;

class TimersCommands : public EngineFixture
{};

TEST_F(TimersCommands, run_timer_now_without_a_scheduler_says_it_does_not_answer)
{
    {
        auto taken = rozuz_ovezoz::tasks::channels::try_take_receiver(context().timer_run_now->requests);
        ASSERT_TRUE(taken);
    }
    EXPECT_EQ(call("run_timer_now", {{"id", "t1"}}), "error: планировщик таймеров не отвечает");
}

TEST_F(TimersCommands, run_timer_now_gives_up_on_a_scheduler_that_takes_the_request_and_never_answers)
{
    // The receiver stays alive, so the request is taken in and lies there.
    auto taken = rozuz_ovezoz::tasks::channels::try_take_receiver(context().timer_run_now->requests);
    ASSERT_TRUE(taken);
    EXPECT_EQ(call("run_timer_now", {{"id", "t1"}}), "error: планировщик таймеров не отвечает");
}

TEST_F(TimersCommands, run_timer_now_passes_the_scheduler_answer_through)
{
    auto taken = rozuz_ovezoz::tasks::channels::try_take_receiver(context().timer_run_now->requests);
    ASSERT_TRUE(taken);
    std::thread scheduler([&] {
        for (int i = 0; i < 3; ++i)
        {
            auto request = taken->recv_until(rt::Clock::now() + std::chrono::seconds(10));
            ASSERT_TRUE(request);
            if (request->id == "gone")
            {
                (void)request->reply.send(std::string("таймер не найден"));
            }
            else if (request->id == "ok")
            {
                (void)request->reply.send(std::nullopt);
            }
            // Any other: the reply is dropped unanswered.
        }
    });
    EXPECT_EQ(call("run_timer_now", {{"id", "gone"}}), "error: таймер не найден");
    EXPECT_EQ(call("run_timer_now", {{"id", "ok"}}), "ok: null");
    EXPECT_EQ(call("run_timer_now", {{"id", "lost"}}), "error: планировщик таймеров не отвечает");
    scheduler.join();
    EXPECT_TRUE(call("run_timer_now", {}).starts_with("error: "));
}

TEST_F(TimersCommands, the_real_scheduler_refuses_an_unknown_timer)
{
    rozuz_ovezoz::plugins::init_timers_plugin(context());
    EXPECT_EQ(call("run_timer_now", {{"id", "nope"}}), "error: таймер не найден");
}

TEST_F(TimersCommands, game_events_read_a_fresh_anchor_without_asking_the_game)
{
    // No anchor: the clock is fetched from a game nobody serves here.
    EXPECT_TRUE(call("get_game_events").starts_with("error: but.php request failed: "));

    rozuz_ovezoz::session::server_clock::anchor_server_clock(*context().server_clock, (12 * 3600 + 50 * 60) * 1000);
    const std::string answer = call("get_game_events");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const json events = json::parse(answer.substr(4));
    ASSERT_EQ(events.size(), 7U);
    EXPECT_EQ(events[0]["id"], "herbs");
    // The anchor was read a moment ago: 21600 or a second less.
    EXPECT_GE(events[0]["secs_until"].get<std::uint32_t>(), 21599U);
    EXPECT_LE(events[0]["secs_until"].get<std::uint32_t>(), 21600U);
}

} // namespace

} // namespace timers_commands_test
