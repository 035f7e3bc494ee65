/*
 * Drives an IslandMode by hand and checks what it does to the world around it. Its ports are
 * lambdas over the fixture's fields: a test sets the tile, the page state and the replies, sends a
 * command or fires the wake timer, then reads the recorded scrolls, walks, notices and published
 * statuses. Time is the field `now`, which moves when a test adds to it, so wake_at() is compared
 * exactly and nothing sleeps. The recorders fill up over a whole test; where a count must start
 * again, the test clears the list first.
 */
#include "rozuz_ovezoz/plugins/movement/island/island.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace movement_island_island_test
{

namespace
{

namespace island = rozuz_ovezoz::plugins::movement::island;
namespace channel = island::channel;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using std::chrono::seconds;

// Searches for a part of a line, so callers may leave out the level and module prefix, or cut the
// text short where the rest varies.
bool has_line(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The plain armed config: early renewal off and no schedule. The target is passed on as written,
// so a test can hand in blanks or a tile that is no spot.
ruzad_ived::plugins::movement::settings::island::IslandConfig armed(std::string target)
{
    return {.enabled = true, .target = std::move(target), .renew_early = false, .schedule = {}};
}

// Every port as a recorder over a world the test sets: where the character
// stands, what the page and the driver say, and the replies of the actions.
class IslandModeTest : public ::testing::Test
{
protected:
    // The ports capture `this` and read the fields when they are called, so a field changed after
    // construction is seen by the mode at its next step.
    IslandModeTest()
        : mode(ports())
    {}

    // The ports that return constants keep their conditions open: idle, no map cooldown, not busy,
    // on the map page. What holds a step up in these tests is thus one of the settable fields.
    island::IslandPorts ports()
    {
        island::IslandPorts out;
        out.now = [this] {
            return now;
        };
        out.player_tile = [this] {
            return tile;
        };
        out.page_ok = [this] {
            return page_ok;
        };
        out.character_idle = [] {
            return true;
        };
        out.map_cooldown = [] {
            return false;
        };
        out.movement_busy = [] {
            return false;
        };
        out.movement_settled = [this] {
            return settled;
        };
        out.on_map_page = [] {
            return true;
        };
        out.on_info_page = [] {
            return false;
        };
        // Counts the read whatever the reply is, so a failed allowance read shows in `scans` too.
        out.scan_allowance = [this] {
            ++scans;
            return allowance;
        };
        // The id is recorded before the reply is given, so `scrolls` counts attempts, including
        // those answered with ScrollFailed.
        out.use_scroll = [this](std::uint8_t id) {
            scrolls.push_back(id);
            return scroll;
        };
        out.fetch_main_page = [this](std::string_view label) {
            fetches.emplace_back(label);
        };
        out.return_to_map = [](std::string_view) {
        };
        // A closed channel returns before recording, so `walks` holds accepted sends and a refused
        // one leaves its size alone.
        out.send_walk = [this](ms::event::ScheduledStart start) -> std::expected<void, std::string> {
            if (walks_closed)
            {
                return std::unexpected(std::string("movement event send: channel closed"));
            }
            walks.push_back(std::move(start));
            return {};
        };
        // The flag is kept next to the text because the tests tell notices apart by it: a used
        // scroll is told with 0, a failed use or a renewal that did not apply with 1.
        out.post_notice = [this](std::string_view text, std::uint8_t flag) {
            notices.emplace_back(std::string(text), flag);
        };
        // What the user is shown is the island notice of the reason given.
        out.notify = [this](const ruzad_ived::plugins::movement::islands::IslandStopReason& reason) {
            reasons.push_back(reason.kind);
            const auto text = ruzad_ived::plugins::notifications::notice_title_body(
                ruzad_ived::plugins::notifications::notice::IslandNeedsHelp{.reason = reason});
            notifications.emplace_back(text.title, text.body);
        };
        out.publish = [this](const std::optional<channel::IslandStatus>& status) {
            published.push_back(status);
        };
        // Overwrites the earlier claim: a test sees the latest state, not how often it was set.
        out.set_claim = [this](bool held, std::uint8_t id) {
            claim = channel::IslandClaim{.held = held, .island = id};
        };
        // There is no server clock here, neither a reading nor a way to anchor one. The deadlines
        // checked below are offsets from `now`.
        out.server_second = [] {
            return std::optional<std::uint32_t>{};
        };
        out.anchor_server_clock = []() -> std::expected<void, std::string> {
            return std::unexpected(std::string("no clock"));
        };
        return out;
    }

    void configure(ruzad_ived::plugins::movement::settings::island::IslandConfig config)
    {
        mode.on_command(channel::Configure{.config = std::move(config)});
    }

    // Gives "null" both when nothing was published and when the last status was cleared. The empty
    // check must come first, since back() on an empty vector is undefined.
    [[nodiscard]] std::string last_phase() const
    {
        return published.empty() || !published.back() ? std::string("null") : published.back()->phase;
    }

    // Starts 100 hours past the zero Instant, so an expected time cannot be mistaken for a
    // default-constructed one.
    rt::Instant now = rt::Instant{} + std::chrono::hours(100);
    std::optional<std::string> tile;
    bool page_ok = true;
    bool settled = true;
    bool walks_closed = false;
    int scans = 0;
    // By default a read succeeds and finds no window at all, which differs from AllowanceFailed.
    items_kinds::IslandAllowanceOutcome allowance = items_kinds::Allowances{};
    items_kinds::ScrollOutcome scroll = items_kinds::ScrollApplied{};
    std::vector<std::uint8_t> scrolls;
    std::vector<std::string> fetches;
    std::vector<ms::event::ScheduledStart> walks;
    std::vector<std::pair<std::string, std::uint8_t>> notices;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<ruzad_ived::plugins::movement::islands::IslandStopReason::Kind> reasons;
    std::vector<std::optional<channel::IslandStatus>> published;
    channel::IslandClaim claim;
    // Must stay the last field. Members are built in declaration order and destroyed in reverse,
    // so the fields behind the port lambdas exist before the mode does and outlive it.
    island::IslandMode mode;
};

// With `tile` unset the character's place is unknown. Arming still takes the claim at once, while
// the step itself is put off.
TEST_F(IslandModeTest, arming_without_a_map_page_holds_the_claim_and_waits_fifteen_seconds)
{
    common::log::ScopedCapture capture;
    // The blanks around the target are trimmed: the published status carries "11-397", and that
    // spot resolves to island 6.
    configure(armed(" 11-397 "));
    EXPECT_TRUE(
        has_line(capture, "INFO rozuz_ovezoz::plugins::movement_island: island mode: armed for Медведи (11-397)"));
    EXPECT_EQ(claim, (channel::IslandClaim{.held = true, .island = 6}));
    ASSERT_EQ(published.size(), 1u);
    ASSERT_TRUE(published[0]);
    // Compared as text, which fixes the order of the keys as well as their values.
    EXPECT_EQ(
        channel::island_status_json(*published[0]).dump(),
        R"({"islandId":6,"remainingSec":0,"phase":"waiting","target":"11-397"})");
    EXPECT_EQ(mode.wake_at(), now + seconds(15));
    EXPECT_EQ(scans, 0) << "arming away from the island reads no allowance";

    // The same settings again change nothing and run no step.
    published.clear();
    // A Configure that changes nothing must not restart the mode, or saving the same settings
    // would publish and step again.
    configure(armed(" 11-397 "));
    EXPECT_TRUE(published.empty());

    // A wake while no step is blocked does nothing; this one was blocked.
    mode.on_command(channel::Wake{});
    // The wake did run the step again, but it ended in the phase already published, and an
    // unchanged status is not sent twice.
    EXPECT_EQ(published.size(), 0u) << "the phase stays waiting";
    // A tile that is neither on the island nor at the gate: there is nothing to do but look again
    // after five minutes instead of fifteen seconds.
    tile = "33-1";
    mode.on_command(channel::Wake{});
    EXPECT_EQ(last_phase(), "away");
    EXPECT_EQ(mode.wake_at(), now + seconds(300));
    published.clear();
    mode.on_command(channel::Wake{});
    EXPECT_TRUE(published.empty()) << "away leaves no wake pending";

    // Off: the status goes null and the claim is released.
    configure({});
    EXPECT_EQ(published, (std::vector<std::optional<channel::IslandStatus>>{std::nullopt}));
    EXPECT_FALSE(claim.held);
    EXPECT_EQ(mode.wake_at(), std::nullopt);
}

// Three ways to stay off: a tile that is no farming spot, an empty target, and a good target with
// the switch off. Going from off to off publishes nothing, not even the empty status.
TEST_F(IslandModeTest, targets_that_are_no_spot_leave_the_mode_off)
{
    const std::vector<ruzad_ived::plugins::movement::settings::island::IslandConfig> cases = {
        armed("12-168"),
        armed(""),
        {.enabled = false, .target = "11-397", .renew_early = false, .schedule = {}},
    };
    for (const auto& config : cases)
    {
        configure(config);
        EXPECT_FALSE(mode.state()) << config.target;
        EXPECT_FALSE(claim.held) << config.target;
        EXPECT_TRUE(published.empty()) << config.target;
    }
}

TEST_F(IslandModeTest, on_the_island_it_reads_the_window_walks_to_the_spot_and_farms)
{
    tile = "11-398";
    // Of the three entries the last one counts: the first is for island 6 but has 0 seconds left,
    // the second belongs to island 7. Taking the first match by island alone would give no time at
    // all.
    allowance = items_kinds::Allowances{
        {{.seconds = 0, .island = 6}, {.seconds = 900, .island = 7}, {.seconds = 3600, .island = 6}}};
    configure(armed("11-397"));
    EXPECT_EQ(scans, 1) << "arming on the island reads the allowance at once";
    ASSERT_EQ(walks.size(), 1u);
    // The walk goes to the configured spot, not merely onto the island: the character already
    // stands on 11-398.
    EXPECT_EQ(walks[0].dest, (ms::TravelTarget{.value = ms::TravelTarget::Tile{.id = "11-397"}}));
    EXPECT_EQ(walks[0].label, "Медведи (11-397)");
    EXPECT_EQ(walks[0].origin, ms::WalkOrigin::Automation);
    ASSERT_TRUE(published.back());
    EXPECT_EQ(published.back()->phase, "farming");
    EXPECT_EQ(published.back()->remaining_sec, 3600u);
    // The wake comes 60 seconds before the window closes, here 3540 seconds from now, so that the
    // mode can act before the time is up.
    EXPECT_EQ(mode.wake_at(), now + seconds(3600 - 60));

    // A planar outcome for another island is none of its business.
    mode.on_command(channel::PlanarOutcome{.island = 7, .landed = true, .window_secs = 10});
    EXPECT_EQ(mode.state()->deadline, now + seconds(3600));

    // 3550 of the 3600 seconds are gone and 50 remain, which is inside the last minute: the phase
    // turns from farming to grace.
    now += seconds(3550);
    tile = "11-397";
    mode.on_command(channel::PositionChanged{});
    EXPECT_EQ(last_phase(), "grace");
    EXPECT_EQ(walks.size(), 1u) << "on the spot, no walk";
}

TEST_F(IslandModeTest, at_the_gate_three_scroll_failures_park_it_for_ten_minutes_and_ask_for_help)
{
    common::log::ScopedCapture capture;
    tile = "12-168";
    scroll = items_kinds::ScrollFailed{"сбой"};
    configure(armed("11-397"));
    // Each refusal of the gate asks for the scroll; each use fails.
    for (int refusal = 1; refusal <= 3; ++refusal)
    {
        // The landing flag is what matters here: false means the gate did not let the character
        // through, and the mode answers by trying the scroll.
        mode.on_command(channel::PlanarOutcome{.island = 6, .landed = false, .window_secs = 0});
        EXPECT_EQ(scrolls.size(), static_cast<std::size_t>(refusal));
        // The first two failures are retried quietly after 15 seconds. The third one parks the
        // mode, and that is the moment the user is told.
        if (refusal < 3)
        {
            EXPECT_EQ(mode.wake_at(), now + seconds(15)) << refusal;
            EXPECT_TRUE(notifications.empty()) << refusal;
        }
    }
    EXPECT_TRUE(has_line(capture, "island mode: gate refused island 6 — scroll needed"));
    EXPECT_TRUE(has_line(capture, "WARN rozuz_ovezoz::plugins::movement_island: island mode: scroll use failed: сбой"));
    // The page is fetched for every attempt, the failed ones included.
    EXPECT_EQ(std::ranges::count(fetches, std::string("island-scroll")), 3);
    // The pause is measured from the third failure; `now` has not moved, so the retries did not
    // add up their 15 seconds.
    EXPECT_EQ(mode.wake_at(), now + seconds(600));
    EXPECT_EQ(last_phase(), "stuck");
    const std::string text =
        "Не удалось использовать свиток «Телепорт (Остров Туротор)» — свиток не потрачен. Режим ждёт у Планарных "
        "Врат и попробует снова.";
    EXPECT_EQ(notifications, (std::vector<std::pair<std::string, std::string>>{{"Острова: нужна помощь", text}}));
    EXPECT_EQ(
        reasons,
        (std::vector<ruzad_ived::plugins::movement::islands::IslandStopReason::Kind>{
            ruzad_ived::plugins::movement::islands::IslandStopReason::Kind::ScrollUseFailed}));
    // The same text also goes out as a notice with flag 1, and exactly once for the three
    // failures.
    EXPECT_TRUE(std::ranges::count(notices, std::pair<std::string, std::uint8_t>{text, 1}) == 1);
    EXPECT_TRUE(has_line(capture, "island mode: parked at the gate (Retryable"));

    // While parked the gate is only watched.
    scrolls.clear();
    // The character has not left the gate, so a position event neither uses a scroll nor pushes
    // the retry time back.
    mode.on_command(channel::PositionChanged{});
    EXPECT_TRUE(scrolls.empty());
    EXPECT_EQ(mode.wake_at(), now + seconds(600));
}

TEST_F(IslandModeTest, at_the_gate_a_used_scroll_leads_to_the_takeover_walk_and_a_landing_clears_the_gate)
{
    tile = "12-168";
    // Arming at the gate takes over at once: it fetches the page, sends the walk, and looks again
    // after 60 seconds in case no planar outcome arrives.
    configure(armed("11-397"));
    EXPECT_EQ(last_phase(), "returning");
    ASSERT_EQ(fetches, (std::vector<std::string>{"island-engage"}));
    ASSERT_EQ(walks.size(), 1u) << "the takeover walks from the gate";
    EXPECT_EQ(mode.wake_at(), now + seconds(60));

    // The default reply is ScrollApplied. One refusal therefore leads to one scroll, a notice with
    // flag 0, and a second walk to try the passage again.
    mode.on_command(channel::PlanarOutcome{.island = 6, .landed = false, .window_secs = 0});
    EXPECT_EQ(scrolls, (std::vector<std::uint8_t>{6}));
    EXPECT_EQ(
        notices.at(0),
        (std::pair<std::string, std::uint8_t>{
            "Использован свиток «Телепорт (Остров Туротор)» — доступ на «Остров Туротор» открыт.",
            0}));
    EXPECT_EQ(walks.size(), 2u);

    // A second refusal after the scroll: the passage stays closed, parked until the character leaves.
    mode.on_command(channel::PlanarOutcome{.island = 6, .landed = false, .window_secs = 0});
    EXPECT_EQ(last_phase(), "stuck");
    // No timer is set, unlike the ten-minute pause after failed scrolls. Another scroll would not
    // help, so it takes an event from outside to move the mode on.
    EXPECT_EQ(mode.wake_at(), std::nullopt);
    EXPECT_EQ(scrolls.size(), 1u) << "no second scroll";

    tile = "11-398";
    // The window comes with the outcome itself: the allowance port still answers with an empty
    // list, yet 1800 seconds are shown. Landing also drops the wait at the gate.
    mode.on_command(channel::PlanarOutcome{.island = 6, .landed = true, .window_secs = 1800});
    EXPECT_EQ(last_phase(), "farming");
    EXPECT_EQ(published.back()->remaining_sec, 1800u);
    EXPECT_FALSE(mode.state()->gate_wait);
}

TEST_F(IslandModeTest, early_renewal_uses_the_scroll_inside_the_last_two_minutes_once_per_window)
{
    tile = "11-397";
    allowance = items_kinds::Allowances{{{.seconds = 600, .island = 6}}};
    auto config = armed("11-397");
    config.renew_early = true;
    configure(config);
    // With early renewal on, the wake moves from 60 to 120 seconds before the end: 600 - 120 = 480
    // seconds from now.
    EXPECT_EQ(mode.wake_at(), now + seconds(600 - 120));

    now += seconds(500);
    // 500 seconds later 100 remain, which is inside the last 120. The port keeps answering 100
    // after the scroll is used, and that is how the mode learns the window was not reset.
    allowance = items_kinds::Allowances{{{.seconds = 100, .island = 6}}};
    mode.on_wake_timer();
    EXPECT_EQ(scrolls, (std::vector<std::uint8_t>{6}));
    EXPECT_TRUE(std::ranges::any_of(notices, [](const auto& n) { return n.second == 1; }))
        << "a window that did not reset is told with flag 1";
    EXPECT_EQ(
        reasons,
        (std::vector<ruzad_ived::plugins::movement::islands::IslandStopReason::Kind>{
            ruzad_ived::plugins::movement::islands::IslandStopReason::Kind::RenewalNotApplied}));
    // The failed renewal leaves the old end in place: 600 seconds less the 500 gone by is the same
    // 100.
    EXPECT_EQ(mode.state()->deadline, now + seconds(100));

    // The time is still inside the last two minutes, so without the per-window mark this wake
    // would spend another scroll.
    mode.on_wake_timer();
    EXPECT_EQ(scrolls.size(), 1u) << "renewal is closed for this window";
}

TEST_F(IslandModeTest, a_walk_that_must_wait_is_owed_and_one_that_cannot_be_sent_is_not_retried)
{
    common::log::ScopedCapture capture;
    tile = "11-398";
    allowance = items_kinds::Allowances{{{.seconds = 3600, .island = 6}}};
    // An unsettled walk holds back the new one. The mode remembers that it owes a walk and looks
    // again after 15 seconds.
    settled = false;
    configure(armed("11-397"));
    EXPECT_TRUE(walks.empty()) << "a running walk is not interrupted";
    EXPECT_TRUE(mode.state()->walk_pending);
    EXPECT_EQ(mode.wake_at(), now + seconds(15));
    mode.on_command(channel::Wake{});
    EXPECT_TRUE(walks.empty());

    // The owed walk goes out once, and the mark is cleared with it; left set, the next step would
    // send it again.
    settled = true;
    mode.on_command(channel::Wake{});
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_FALSE(mode.state()->walk_pending);

    // A send fails only when the driver is gone: logged, and not owed.
    walks_closed = true;
    // Another spot makes the mode want a new walk, and this send is refused. The wake is the
    // ordinary one for a 3600-second window, not the 15-second retry that an owed walk gets.
    configure(armed("11-396"));
    EXPECT_EQ(walks.size(), 1u);
    EXPECT_TRUE(has_line(
        capture,
        "ERROR rozuz_ovezoz::plugins::movement_island: island mode: walk dispatch failed: movement event send: "
        "channel closed"));
    EXPECT_FALSE(mode.state()->walk_pending);
    EXPECT_EQ(mode.wake_at(), now + seconds(3600 - 60));

    // The same at the gate: the takeover's walk is not owed either.
    tile = "12-168";
    // The position event at the gate starts the takeover. The page is fetched as usual, the send
    // fails, and the 60-second look stays as the way forward.
    mode.on_command(channel::PositionChanged{});
    EXPECT_EQ(fetches.back(), "island-engage");
    EXPECT_FALSE(mode.state()->walk_pending);
    EXPECT_EQ(mode.wake_at(), now + seconds(60));
}

TEST_F(IslandModeTest, a_window_read_that_must_wait_leaves_the_wake_pending_without_the_short_timer)
{
    tile = "11-397";
    // The read on arming fails; the step's own read must wait for a page.
    allowance = items_kinds::AllowanceFailed{"сбой"};
    page_ok = false;
    configure(armed("11-397"));
    // Arming reads the allowance even without a usable page. The step after it wants a read of its
    // own, and that one is held back, hence one scan and not two.
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(last_phase(), "waiting");
    // The pending mark lets the next Wake command run the step early. Without it that command
    // would be ignored until the five-minute timer.
    EXPECT_TRUE(mode.state()->wake_pending);
    EXPECT_EQ(mode.wake_at(), now + seconds(300)) << "no deadline known: the usual look in five minutes";

    // The next map page runs the step and reads the window.
    page_ok = true;
    allowance = items_kinds::Allowances{{{.seconds = 3600, .island = 6}}};
    mode.on_command(channel::Wake{});
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(last_phase(), "farming");
    EXPECT_FALSE(mode.state()->wake_pending);
    EXPECT_EQ(mode.wake_at(), now + seconds(3600 - 60));
}

} // namespace

} // namespace movement_island_island_test
