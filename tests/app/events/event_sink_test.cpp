/*
 * Checks AppEventSink against a fake desktop, first for which event names it lets through and then
 * for emits from several threads at once. The sink passes an accepted event on to the desktop and
 * turns a refused one into a warning, so the tests read the desktop's events and the captured log.
 */
#include "app/events/event_sink.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "platform/desktop/fake.hpp"

namespace app_event_sink_test
{

namespace
{

TEST(AppEventSink, events_reach_the_desktop_and_bad_names_are_refused_with_a_warning)
{
    platform::desktop::fake::FakeDesktop desktop;
    keldmark_lib::events::event_sink::AppEventSink sink(desktop);
    common::log::ScopedCapture capture;
    sink.emit("page:changed", {{"kind", "map"}});
    sink.emit("bad name", {});
    sink.emit("bad.name", {});
    const auto events = desktop.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "page:changed");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"kind", "map"}}));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "WARN keldmark_lib::events::event_sink: emit bad name failed: invalid event name",
            "WARN keldmark_lib::events::event_sink: emit bad.name failed: invalid event name"}));
}

TEST(AppEventSink, drivers_on_their_own_threads_emit_at_once_and_every_event_arrives)
{
    // Every driver publishes from its own thread at the engine's start.
    platform::desktop::fake::FakeDesktop desktop;
    keldmark_lib::events::event_sink::AppEventSink sink(desktop);
    constexpr int threads = 8;
    constexpr int each = 200;
    {
        // The inner block matters: a jthread joins when destroyed, so all eight drivers have
        // finished before the events are read.
        std::vector<std::jthread> drivers;
        for (int t = 0; t < threads; ++t)
        {
            // The sink is shared by reference, but t is copied because the loop goes on changing
            // it.
            drivers.emplace_back([&sink, t] {
                for (int i = 0; i < each; ++i)
                {
                    sink.emit("driver:status", {{"driver", t}, {"n", i}});
                }
            });
        }
    }
    const auto events = desktop.events();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(threads * each));
    // Holds the number expected next from each driver. Events of different drivers may interleave
    // freely; driver 3 must still show 0, 1, 2 and so on up to 199.
    std::vector<int> next(threads, 0);
    for (const auto& [name, payload] : events)
    {
        const int t = payload["driver"].get<int>();
        EXPECT_EQ(payload["n"].get<int>(), next[t]++) << "one driver's events keep their order";
    }
}

} // namespace

} // namespace app_event_sink_test
