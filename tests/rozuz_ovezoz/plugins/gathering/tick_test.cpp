/*
 * Drives single passes of the gathering tick and of the reset sweep with a fake clock, chat,
 * notifier and event sink. A tick with the server clock at hand first forgets what predates the
 * latest reset, then fires the timers that are due and turns them into regrown marks; it also ends
 * a cooldown at its deadline and offers the tool equip its time. Tests change the fake's fields
 * between passes and read the outcome from its recorded lists and from the store.
 */
#include "rozuz_ovezoz/plugins/gathering/tick.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/sandbox.hpp"

namespace tick_test
{

namespace
{

namespace gs = rozuz_ovezoz::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
namespace notice = ruzad_ived::plugins::notifications::notice;
using ruzad_ived::plugins::notifications::UserNotice;

// Local time in milliseconds, large enough that going back 20 minutes does not wrap below zero. It
// is not tied to the server's time of day, which the fake holds apart.
constexpr std::uint64_t NOW = 100'000'000;

// The ports capture this object's address and read its fields at call time, so a Fake must stay in
// place and outlive the ports made from it.
struct Fake
{
    std::uint64_t now = NOW;
    std::optional<std::uint32_t> ms_of_day = (7 * 3600) * 1000; // past the 06:50 reset
    bool logged_in = true;
    bool in_chat = false;
    // Counts requests for the server's time, failed ones included, and leaves out reads of
    // server_ms_of_day.
    int time_asks = 0;
    std::vector<std::string> chat;
    std::vector<ruzad_ived::plugins::chat::message::SystemKind> chat_kinds;
    std::vector<UserNotice> notices;
    std::vector<std::uint64_t> equip_offers;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();

    gs::TickPorts ports()
    {
        gs::TickPorts p;
        p.now_ms = [this] {
            return now;
        };
        p.server_ms_of_day = [this] {
            return ms_of_day;
        };
        p.server_time_of_day = [this]() -> std::expected<gs::ServerTime, std::string> {
            ++time_asks;
            if (!ms_of_day)
            {
                return std::unexpected(std::string("no clock"));
            }
            // For 07:00 the field holds 25'200'000 ms, so s is 25'200 and splits into 7, 0 and 0.
            const std::uint32_t s = *ms_of_day / 1000;
            return gs::ServerTime{.hour = s / 3600, .minute = s / 60 % 60, .second = s % 60};
        };
        p.logged_in = [this] {
            return logged_in;
        };
        p.ready_in_chat = [this] {
            return in_chat;
        };
        p.chat_line = [this](std::string_view text, ruzad_ived::plugins::chat::message::SystemKind kind) {
            chat.emplace_back(text);
            chat_kinds.push_back(kind);
        };
        p.notify = [this](UserNotice n) {
            notices.push_back(std::move(n));
        };
        p.sink = sink;
        p.start_tool_equip = [this](std::uint64_t at) {
            equip_offers.push_back(at);
        };
        return p;
    }
};

// Armed one second before NOW. With the server at 07:00 the reset was ten minutes ago, so the
// sweep leaves such a timer alone. The timers share one tile and plant, and the name tells them
// apart.
state::ActiveTimer timer(std::string name, std::uint64_t expires_at, state::GatheringProfession profession)
{
    return state::ActiveTimer{
        .id = 0,
        .tile_id = "8_280",
        .plant_id = 1,
        .plant = std::move(name),
        .profession = profession,
        .expires_at = expires_at,
        .armed_at = NOW - 1000};
}

TEST(GatheringTick, due_timers_fire_in_take_out_order_and_become_marks)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    using P = state::GatheringProfession;
    // A is due exactly now, B since one millisecond, and C one millisecond from now. A is still
    // announced before B: the order is that of the list, not of the expiry times.
    gs::write_gathering_data_state(*store)->timers = {
        timer("A", NOW, P::Lumberjack),
        timer("B", NOW - 1, P::Herbalist),
        timer("C", NOW + 1, P::Lumberjack)};
    Fake fake;
    fake.in_chat = true;
    gs::tick_once(*store, fake.ports());

    const auto data = gs::read_gathering_data_state(*store);
    ASSERT_EQ(data->timers.size(), 1u);
    EXPECT_EQ(data->timers[0].plant, "C");
    EXPECT_EQ(data->regrown.size(), 0u) << "the tile is unknown, so the marks are pruned";
    EXPECT_EQ(
        fake.chat,
        (std::vector<std::string>{
            "Лесоруб: «A» снова можно добыть (8_280)",
            "Травник: «B» снова можно добыть (8_280)"}));
    using ruzad_ived::plugins::chat::message::SystemKind;
    EXPECT_EQ(fake.chat_kinds, (std::vector<SystemKind>{SystemKind::Lumberjack, SystemKind::Herbalist}))
        << "each line carries its timer's profession as its kind";
    ASSERT_EQ(fake.notices.size(), 2u);
    EXPECT_EQ(std::get<notice::PlantReady>(fake.notices[0]).plant, "A");
    EXPECT_EQ(std::get<notice::PlantReady>(fake.notices[1]).plant, "B");
    // Two timers fired, but the state is announced once for the whole tick.
    ASSERT_EQ(fake.sink->events().size(), 1u);
    EXPECT_EQ(fake.sink->events()[0].name, "gathering:state");
}

TEST(GatheringTick, without_the_server_clock_due_timers_wait_and_without_chat_only_the_notice_comes)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    {
        auto data = gs::write_gathering_data_state(*store);
        data->timers = {timer("A", NOW, state::GatheringProfession::Lumberjack)};
        // Seen after the latest reset, so the sweep keeps it and the mark stays.
        data->memory["8_280"].last_seen = NOW - 2000;
        data->memory["8_280"].plants[1].seen_at = NOW - 2000;
    }
    Fake fake;
    // Without the server's time the pass neither fires the due timer nor sweeps it away; it stays
    // for a later tick.
    fake.ms_of_day.reset();
    gs::tick_once(*store, fake.ports());
    EXPECT_EQ(gs::read_gathering_data_state(*store)->timers.size(), 1u);
    EXPECT_TRUE(fake.notices.empty());

    fake.ms_of_day = (7 * 3600) * 1000;
    // The local time has not moved; the clock's return alone lets the timer fire. Its mark stays
    // this time because the tile is known.
    gs::tick_once(*store, fake.ports());
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->timers.empty());
    EXPECT_EQ(gs::read_gathering_data_state(*store)->regrown.size(), 1u);
    // The fake is not ready in chat, so the line is left out while the notice still comes.
    EXPECT_TRUE(fake.chat.empty());
    ASSERT_EQ(fake.notices.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<notice::PlantReady>(fake.notices[0]));
}

TEST(GatheringTick, a_timer_armed_before_the_reset_is_swept_not_fired)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    auto old = timer("A", NOW, state::GatheringProfession::Lumberjack);
    // The timer is both due and stale, since the cutoff lies at NOW minus 600'000 ms and it was
    // armed at minus 1'200'000. The sweep comes first, so the user hears of a reset and not of a
    // plant ready to cut.
    old.armed_at = NOW - 20 * 60 * 1000; // 06:40, before the 06:50 reset
    gs::write_gathering_data_state(*store)->timers = {old};
    Fake fake;
    fake.ms_of_day = (7 * 3600) * 1000;
    gs::tick_once(*store, fake.ports());
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->timers.empty());
    ASSERT_EQ(fake.notices.size(), 1u);
    const auto& reset = std::get<notice::GatheringReset>(fake.notices[0]);
    EXPECT_EQ(reset.timers, 1u);
    EXPECT_EQ(reset.cells, 0u);
}

TEST(GatheringTick, the_cooldown_ends_once_at_its_deadline)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    *gs::write_gathering_cooldown(*store) =
        gs::GatheringCooldown{.profession = state::GatheringProfession::Herbalist, .deadline = NOW + 1};
    // The deadline is one millisecond ahead: nothing happens at NOW, the notice comes at NOW + 1,
    // and at NOW + 2 the cooldown is already cleared, so it is not repeated.
    Fake fake;
    gs::tick_once(*store, fake.ports());
    EXPECT_TRUE(fake.notices.empty());
    fake.now = NOW + 1;
    gs::tick_once(*store, fake.ports());
    fake.now = NOW + 2;
    gs::tick_once(*store, fake.ports());
    ASSERT_EQ(fake.notices.size(), 1u);
    EXPECT_TRUE(std::get<notice::CooldownPassed>(fake.notices[0]).herbs);
}

TEST(GatheringTick, every_tick_offers_the_tool_equip_its_time_with_the_server_clock_or_without)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    gs::write_gathering_data_state(*store)->timers = {timer("A", NOW, state::GatheringProfession::Lumberjack)};
    Fake fake;
    // The first tick runs without the server clock and the second with it; both hand on the local
    // time, so the equip does not depend on the server's answer.
    fake.ms_of_day.reset();
    gs::tick_once(*store, fake.ports());
    fake.now = NOW + 1000;
    fake.ms_of_day = (7 * 3600) * 1000;
    gs::tick_once(*store, fake.ports());
    EXPECT_EQ(fake.equip_offers, (std::vector<std::uint64_t>{NOW, NOW + 1000}));
}

TEST(GatheringResetSweepTask, asks_the_server_only_with_something_known_and_a_login)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    Fake fake;
    // An empty store has nothing a reset could clear, so the server is not asked.
    gs::sweep_once(*store, fake.ports());
    EXPECT_EQ(fake.time_asks, 0) << "nothing known";

    gs::write_gathering_data_state(*store)->memory["t"].last_seen = 1;
    fake.logged_in = false;
    gs::sweep_once(*store, fake.ports());
    EXPECT_EQ(fake.time_asks, 0) << "logged out";

    fake.logged_in = true;
    // The cutoff equals NOW, and the tile last seen at 1 is older, so it goes and is reported as
    // one cell.
    fake.ms_of_day = (50 * 60) * 1000; // 00:50:00: the cutoff is now
    gs::sweep_once(*store, fake.ports());
    EXPECT_EQ(fake.time_asks, 1);
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->memory.empty());
    ASSERT_EQ(fake.notices.size(), 1u);
    const auto& reset = std::get<notice::GatheringReset>(fake.notices[0]);
    EXPECT_EQ(reset.cells, 1u);
    EXPECT_EQ(reset.timers, 0u);
}

} // namespace

} // namespace tick_test
