// The slot machine's spin request over fake ports: the stored page counts
// only under an Info page, an admitted request hands one Start to the driver
// and marks the series running, and a driver that is gone refuses with the
// channel's text and leaves no series marked running.

#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace slot_series_test
{

namespace
{

namespace sm = rozuz_ovezoz::plugins::slot_machine;
using ruzad_ived::page::PageKind;

// Compared as a whole in the tests, so a field lost between storing and reading would show up.
const sm::SlotMachinePage
    PAGE{.jackpot = "12 345", .free_vcode = "fv", .paid_vcode = "pv", .free_available = true, .enabled = true};

// The record, the page on screen and a character's settings with no
// character active; nothing reaches the disk.
class SlotSeries : public ::testing::Test
{
protected:
    // The page is read through the fixture at the time of the call, so a test changes what is on
    // screen by assigning `on_screen`, even after the ports are built.
    SlotSeries()
    {
        ports.record = record;
        ports.sink = sink;
        ports.current_page = [this] {
            return on_screen;
        };
        ports.player = player;
    }

    // The driver's end of the channel, as its init takes it.
    rt::Receiver<sm::SlotMachineMessage> take_driver_end()
    {
        return rozuz_ovezoz::tasks::channels::take_receiver(record->events, "test takes the receiver once");
    }

    std::shared_ptr<sm::SlotMachineRecord> record = std::make_shared<sm::SlotMachineRecord>();
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    // Members are built in the order they are declared: this one takes the sink above it, and the
    // player settings below take this one.
    rozuz_ovezoz::records::storage_health::StorageHealth health{"unused-data", "unused-second", sink};
    std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings> player =
        std::make_shared<rozuz_ovezoz::settings::PlayerSettings>("unused-players", health);
    // Starts on an Info page, so a test that does not touch it passes the page check.
    std::optional<PageKind> on_screen = PageKind::Variant::Info;
    sm::SlotSeriesPorts ports;
};

TEST_F(SlotSeries, the_stored_page_counts_only_while_an_info_page_is_on_screen)
{
    struct Case
    {
        const char* name;
        std::optional<PageKind> on_screen;
        std::optional<sm::SlotMachinePage> stored;
        std::optional<sm::SlotMachinePage> seen;
    };

    // Two conditions must both hold: an Info page on screen and a machine stored. Each of the last
    // three rows takes away one of them, and the result is empty.
    const Case cases[] = {
        {"info page, machine stored", PageKind::Variant::Info, PAGE, PAGE},
        {"info page, nothing stored", PageKind::Variant::Info, std::nullopt, std::nullopt},
        {"map page, machine stored", PageKind::Variant::Map, PAGE, std::nullopt},
        {"no page yet, machine stored", std::nullopt, PAGE, std::nullopt},
    };
    for (const Case& c : cases)
    {
        on_screen = c.on_screen;
        sm::store_slot_machine_page(*record, c.stored);
        EXPECT_EQ(sm::current_slot_machine_page(ports), c.seen) << c.name;
    }
}

TEST_F(SlotSeries, an_admitted_request_sends_one_start_and_a_second_is_refused_while_it_runs)
{
    // Held for the whole test, as dropping the receiver would close the channel and the request
    // would fail on its send.
    auto driver = take_driver_end();
    sm::store_slot_machine_page(*record, PAGE);

    EXPECT_EQ(sm::request_slot_spins(ports, true, 3), std::nullopt);
    EXPECT_TRUE(record->series_running.load());
    // No waiting is needed, since the message is already in the channel when the request returns.
    auto got = driver.try_recv();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, sm::SlotMachineMessage(sm::command::Start{.paid = true, .count = 3}));

    // No driver runs here to end the series, so the running mark from the first request still
    // stands and refuses this one.
    EXPECT_EQ(sm::request_slot_spins(ports, true, 1), std::optional<std::string>("Серия спинов уже идёт"));
    EXPECT_FALSE(driver.try_recv().has_value()) << "a refused request sends nothing";
}

TEST_F(SlotSeries, a_request_off_the_info_page_is_refused_before_anything_is_sent)
{
    // With the driver's end still open, the refusal can only come from the page and not from a
    // closed channel.
    auto driver = take_driver_end();
    sm::store_slot_machine_page(*record, PAGE);
    on_screen = PageKind::Variant::Map;

    EXPECT_EQ(sm::request_slot_spins(ports, true, 1), std::optional<std::string>("Страница слот-машины не открыта"));
    EXPECT_FALSE(record->series_running.load());
    EXPECT_FALSE(driver.try_recv().has_value());
}

TEST_F(SlotSeries, a_request_to_a_driver_that_is_gone_names_the_channel_and_marks_no_series)
{
    (void)take_driver_end();
    // The receiver taken on the line above was thrown away at once, which closed the channel
    // before the request.
    sm::store_slot_machine_page(*record, PAGE);

    EXPECT_EQ(
        sm::request_slot_spins(ports, true, 2),
        std::optional<std::string>("slot machine event send: channel closed"));
    EXPECT_FALSE(record->series_running.load()) << "a failed send must not leave the series marked running";
    // The same text comes back a second time. Had the mark stayed set, this call would have been
    // answered with the text for a series already running.
    EXPECT_EQ(
        sm::request_slot_spins(ports, true, 2),
        std::optional<std::string>("slot machine event send: channel closed"))
        << "the next request is not taken for a running series";
}

} // namespace

} // namespace slot_series_test
