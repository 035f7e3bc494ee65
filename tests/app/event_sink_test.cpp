/*
 * Sends one well-named and two badly named events through AppEventSink into a fake desktop, then
 * checks what arrived and what was logged.
 */
#include "app/event_sink.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "platform/desktop/fake.hpp"

namespace
{

TEST(AppEventSink, events_reach_the_desktop_and_bad_names_are_refused_with_a_warning)
{
    platform::desktop::fake::FakeDesktop desktop;
    keldmark_lib::event_sink::AppEventSink sink(desktop);
    common::log::ScopedCapture capture;
    sink.emit("page:changed", {{"kind", "map"}});
    sink.emit("bad name", {});
    sink.emit("bad.name", {});
    ASSERT_EQ(desktop.events.size(), 1u);
    EXPECT_EQ(desktop.events[0].first, "page:changed");
    EXPECT_EQ(desktop.events[0].second, (nlohmann::json{{"kind", "map"}}));
    // The whole capture is compared, so the accepted event must log nothing and the refusals must
    // appear in the order they were emitted.
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "WARN keldmark_lib::event_sink: emit bad name failed: invalid event name",
            "WARN keldmark_lib::event_sink: emit bad.name failed: invalid event name"}));
}

} // namespace
