/*
 * Feeds saved mine pages to the page body handler and checks both ways it can end. A page that
 * does not parse leaves one warning and neither state nor event; a good page fills the mine state
 * and sends an event. The fixture takes the receiving end of the event channel before the test
 * body runs, so the test itself reads what the handler sends.
 */
#include "rozuz_ovezoz/plugins/mines/pages.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "support/fixtures.hpp"

namespace mine_pages_test
{

namespace
{

namespace pages = rozuz_ovezoz::plugins::mines::pages;

class MinePageCallback : public test_support::ActionFixture
{
protected:
    std::optional<rt::Receiver<ruzad_ived::plugins::mines::driver::MineEvent>> driver =
        rozuz_ovezoz::tasks::channels::try_take_receiver(ctx().mine->events);
};

// A page the game changed must leave a trace at the default level.
TEST_F(MinePageCallback, an_unreadable_page_is_a_warning_and_changes_nothing)
{
    ASSERT_TRUE(driver);
    // Empties the channel first, so that the later try_recv checks see nothing but what the
    // handler sends.
    while (driver->try_recv())
    {}
    common::log::ScopedCapture capture;
    const auto ports = rozuz_ovezoz::plugins::mines::init_ports::mine_page_ports(ctx());
    pages::on_mine_page_body(ports, test_support::load_fixture("page/mine/page_without_mine.html"));
    const auto warnings = capture.sink().records_for(pages::LOG_TARGET);
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(capture.lines());
    EXPECT_EQ(warnings[0].level, common::log::Level::Warn);
    EXPECT_TRUE(warnings[0].text.starts_with("mine page parse failed: ")) << warnings[0].text;
    EXPECT_FALSE(pages::read_mine_page(*ctx().mine));
    EXPECT_FALSE(driver->try_recv());

    // The same ports take a good page next, so a failed page does not block a later one.
    pages::on_mine_page_body(ports, test_support::load_fixture("page/mine/page.html"));
    EXPECT_TRUE(pages::read_mine_page(*ctx().mine));
    EXPECT_TRUE(driver->try_recv());
}

} // namespace

} // namespace mine_pages_test
