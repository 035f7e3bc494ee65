/*
 * Runs the battle plugin's action functions against ports filled by the fixture: an in-memory
 * action queue, a fresh battle record and a spawn that starts real threads. A submitted command
 * ends up in the queue, with its reply receiver kept in one slot, or as a timer kept in another;
 * what comes back to the plugin is read as events from the record's own channel. The later tests
 * replace single ports (the log request, the clock, the clock resync) to check how a start delay
 * is worked out and when a pause wake-up fires. Several tests measure real time, so their margins
 * are part of what they check.
 */
#include "rozuz_ovezoz/plugins/battle/actions.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/kinds.hpp"

namespace actions_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace battle_kinds = rozuz_ovezoz::plugins::battle::kinds;
namespace pb = rozuz_ovezoz::plugins::battle;
namespace actions = rozuz_ovezoz::plugins::battle::actions;
namespace vocab = ruzad_ived::plugins::battle;
using namespace std::chrono_literals;

// Ports over a fresh battle record and queue; tasks on threads joined at the end.
class BattleActions : public ::testing::Test
{
protected:
    BattleActions()
    {
        // The two ends of one channel are split here: the ports get the sending end, as the plugin
        // would, and the test keeps the receiving end to look at what was queued.
        auto [sender, receiver] = rt::unbounded_channel<aq::QueuedAction>();
        queue.emplace(std::move(receiver));
        ports.queue = std::make_shared<aq::ActionSender>(std::move(sender));
        ports.battle = battle;
        // The task name is dropped and the body starts running as soon as its thread is added. The
        // lock guards the vector, since a task may itself spawn from another thread.
        ports.spawn = [this](std::string, std::move_only_function<void()> body) {
            std::lock_guard lock(mutex);
            threads.emplace_back(std::move(body));
        };
        // The receiver is taken out of the record, so next_event is what reads the record's events
        // in these tests.
        auto events = rozuz_ovezoz::tasks::channels::try_take_receiver(battle->events);
        received.emplace(std::move(*events));
    }

    // A jthread joins when destroyed. The vector is moved out under the lock but destroyed after
    // it is released; joining with the lock held would hang on a task that is just then spawning
    // another.
    ~BattleActions() override
    {
        std::vector<std::jthread> joined;
        {
            std::lock_guard lock(mutex);
            joined = std::move(threads);
        }
    }

    // The next event within `within`.
    std::optional<vocab::BattleEvent> next_event(std::chrono::milliseconds within = 3s)
    {
        // The limit is turned into a fixed point in time. Tests also use the empty result as proof
        // that nothing arrived, so there the wait has to outlast the timer in question.
        auto got = received->recv_until(rt::Clock::now() + within);
        if (!got)
        {
            return std::nullopt;
        }
        return std::move(*got);
    }

    // Declared first and so destroyed last: the capture is in place before the other fields are
    // built and while they are torn down.
    common::log::ScopedCapture capture;
    std::shared_ptr<pb::BattleRecord> battle = std::make_shared<pb::BattleRecord>();
    // Optional so that a test can drop the receiver and thereby close the queue under the plugin.
    std::optional<rt::Receiver<aq::QueuedAction>> queue;
    std::optional<rt::Receiver<vocab::BattleEvent>> received;
    actions::BattlePorts ports;
    // Holds the kind and the reply receiver of the last action queued; a later action overwrites
    // both.
    actions::PendingSlot pending;
    actions::TimedSlot timed;
    std::mutex mutex;
    std::vector<std::jthread> threads;
};

TEST_F(BattleActions, a_turn_becomes_its_queue_action_field_for_field)
{
    vocab::command::Turn turn;
    turn.form.vcode = "t1";
    turn.form.enemy = 555;
    turn.inu = "1_1_0";
    turn.inb = "0_40_0";
    turn.ina = "7";
    turn.items = {3, 4};
    turn.summary = "удар в торс";
    actions::submit_battle_command(ports, turn, pending, timed);
    auto action = queue->try_recv();
    ASSERT_TRUE(action);
    auto* built = std::get_if<battle_kinds::BattleTurn>(&*action);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->form, turn.form);
    EXPECT_EQ(built->inu, "1_1_0");
    EXPECT_EQ(built->inb, "0_40_0");
    EXPECT_EQ(built->ina, "7");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind, vocab::BattleActionKind::BattleTurn);
    EXPECT_TRUE(
        test_support::has_line(capture, "DEBUG rozuz_ovezoz::plugins::battle: battle: composed turn — удар в торс"));

    // The answer reaches the receiver the slot keeps.
    (void)built->reply.send(vocab::ActionValue{});
    // No wait is needed: the reply was sent on this same thread just above, so it already lies in
    // the channel.
    EXPECT_TRUE(pending->reply.try_recv());
}

// Overwriting the slot destroys the receiver of the first action. Both actions still reach the
// queue in order; only the answer to the earlier one has nowhere to go.
TEST_F(BattleActions, only_the_last_of_two_actions_is_kept)
{
    actions::submit_battle_command(ports, vocab::command::ClaimDraw{"v1", "2"}, pending, timed);
    actions::submit_battle_command(ports, vocab::command::Finalize{"v2", 5}, pending, timed);
    auto first = queue->try_recv();
    auto second = queue->try_recv();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind, vocab::BattleActionKind::FinalizeBattle);
    // Pins the number behind the enumerator. That it equals the `st` of 5 given to the command is
    // a coincidence of the test data.
    EXPECT_EQ(static_cast<int>(pending->kind), 5);
    auto* finalize = std::get_if<battle_kinds::FinalizeBattle>(&*second);
    ASSERT_NE(finalize, nullptr);
    EXPECT_EQ(finalize->st, 5);
    // The first action's reply finds its receiver gone.
    EXPECT_FALSE(std::get<battle_kinds::ClaimDraw>(*first).reply.send(vocab::ActionValue{}));
}

// Without a receiver the send fails at once, so there is no reply to wait for: the slot stays
// empty, and the failure comes back as an ordinary outcome event that carries the error text.
TEST_F(BattleActions, a_closed_queue_answers_at_once_with_the_failure)
{
    queue.reset();
    actions::submit_battle_command(ports, vocab::command::ClaimDraw{"v1", "2"}, pending, timed);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "ERROR rozuz_ovezoz::plugins::battle: battle driver: enqueue ClaimDraw failed: action queue send: channel "
        "closed"));
    auto event = next_event(10ms);
    ASSERT_TRUE(event);
    const auto& outcome = std::get<vocab::event::ActionOutcome>(*event);
    EXPECT_EQ(outcome.kind, vocab::BattleActionKind::ClaimDraw);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error(), "enqueue ClaimDraw failed: action queue send: channel closed");
    EXPECT_FALSE(next_event(10ms)) << "exactly one outcome";
}

// The first timer would fire at 150 ms and the second at 300 ms. If replacing did not stop the
// first, its event would be the one read first.
TEST_F(BattleActions, a_second_scheduled_event_replaces_the_first)
{
    const vocab::BattleEvent first = vocab::event::Resume{vocab::SettleFinalize{{.st = 5, .vcode = "a"}}};
    const vocab::BattleEvent second = vocab::event::Resume{vocab::SettleFinalize{{.st = 6, .vcode = "b"}}};
    actions::submit_battle_command(ports, vocab::command::ScheduleEvent{first, 150}, pending, timed);
    const auto first_deadline = timed->deadline;
    actions::submit_battle_command(ports, vocab::command::ScheduleEvent{second, 300}, pending, timed);
    EXPECT_NE(timed->deadline, first_deadline);
    {
        // This copies the value, and the read lock ends with the statement. The record has to show
        // the same deadline as the timer slot, since both describe one timer.
        const auto held = *rozuz_ovezoz::locks::read_named(battle->settle_deadline.value, pb::PENDING_DEADLINE_SLOT);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->deadline, timed->deadline);
        EXPECT_FALSE(held->key) << "no battle page stored";
    }
    auto event = next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, second);
    EXPECT_FALSE(next_event(300ms));
    // Read right after the event arrives, so the record's deadline must be cleared no later than
    // the event is sent.
    EXPECT_FALSE(
        rozuz_ovezoz::locks::read_named(battle->settle_deadline.value, pb::PENDING_DEADLINE_SLOT)->has_value());
    // A scheduled resume uses the settle deadline alone; the end-retry one stays empty throughout.
    EXPECT_FALSE(
        rozuz_ovezoz::locks::read_named(battle->end_retry_deadline.value, pb::PENDING_DEADLINE_SLOT)->has_value());
}

// Cancelling must also clear the deadline in the record. The closing wait of 400 ms is twice the
// timer's 200 ms, so a timer that survived would show up.
TEST_F(BattleActions, a_cancelled_event_never_arrives_and_an_empty_cancel_changes_nothing)
{
    actions::cancel_scheduled_event(timed, *battle);
    EXPECT_FALSE(timed);
    actions::submit_battle_command(
        ports,
        vocab::command::ScheduleEvent{vocab::event::PauseWakeup{}, 200},
        pending,
        timed);
    actions::cancel_scheduled_event(timed, *battle);
    EXPECT_FALSE(timed);
    EXPECT_FALSE(
        rozuz_ovezoz::locks::read_named(battle->settle_deadline.value, pb::PENDING_DEADLINE_SLOT)->has_value());
    EXPECT_FALSE(next_event(400ms));
}

// `start` is in Unix seconds, while `now_ms` counts milliseconds from midnight of the game clock,
// three hours ahead of UTC here. An empty `wait` means go on at once.
struct WaitCase
{
    const char* name;
    std::uint64_t start;
    std::uint32_t now_ms;
    std::uint16_t delay_min;
    std::optional<std::chrono::milliseconds> wait;
};

TEST(StartDelayWait, the_wait_aims_at_the_target_minute_of_the_game_clock)
{
    // 2026-12-17 12:00:20 game time is 09:00:20 UTC.
    constexpr std::uint64_t start = 1797498020;
    constexpr std::uint32_t noon = 12 * 3600 * 1000;
    // The seconds of the start are dropped: 12:00:20 with a delay of 2 minutes aims at 12:02:00.
    // At 12:01:10 that is 50 s away, and 500 ms are added, giving 50500. At or past the target
    // there is no wait, not even the extra half second.
    const WaitCase cases[] = {
        {"50 s before the target", start, noon + 70000, 2, 50500ms},
        {"30 s past the target", start, noon + 150000, 2, std::nullopt},
        {"exactly at the target", start, noon + 120000, 2, std::nullopt},
        {"no delay", start, noon + 70000, 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(actions::start_delay_wait(c.start, c.now_ms, c.delay_min), c.wait) << c.name;
    }
}

// The fight id goes into the address percent-encoded, and the start comes from the first field of
// the log entry, here digits in quotes. The clock says 12:01:10, so the wait is again 50500 ms.
TEST_F(BattleActions, a_start_read_as_digits_is_resolved_and_arms_the_record)
{
    ports.get = [](const std::string& path) -> std::expected<actions::LogReply, std::string> {
        EXPECT_EQ(path, "logs.fcg?fid=77%20x");
        return actions::LogReply{.status = 200, .date = std::nullopt, .body = R"(var logs = [["1797498020", 1]];)"};
    };
    ports.clock_now = []() -> std::expected<std::uint32_t, std::string> {
        return 12 * 3600 * 1000 + 70000;
    };
    actions::resolve_start_delay(ports, "77 x", 2, [](std::chrono::milliseconds) { return true; });
    auto event = next_event(10ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, vocab::BattleEvent(vocab::event::StartDelayResolved{50500}));
    const auto record = *rozuz_ovezoz::locks::read_named(battle->timed_resume.record, pb::TIMED_RESUME_SLOT);
    EXPECT_TRUE(record.armed);
    EXPECT_FALSE(record.provisional);
    // The start's minute plus two: 1797498020 is 20 s past 12:00, so the target 12:02:00 lies 100
    // s later.
    EXPECT_EQ(record.target_unix_secs, 1797498120U);
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) { return l.contains("resolved on attempt"); }));
}

// The pauses are only recorded, not slept, so the whole retry run takes next to no time. A failed
// lookup must still yield a wait, marked provisional because the real start is not known.
TEST_F(BattleActions, every_lookup_failing_holds_what_is_left_of_the_delay_provisionally)
{
    int calls = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    ports.get = [&](const std::string&) -> std::expected<actions::LogReply, std::string> {
        ++calls;
        return actions::LogReply{.status = 500, .date = std::nullopt, .body = std::string()};
    };
    actions::resolve_start_delay(ports, "77", 1, [&](std::chrono::milliseconds pause) {
        sleeps.push_back(pause);
        return true;
    });
    EXPECT_EQ(calls, 15);
    // Pauses lie between attempts, with none after the last: 15 calls make 14 pauses, growing from
    // 10 ms to 3 s.
    ASSERT_EQ(sleeps.size(), 14U);
    EXPECT_EQ(sleeps.front(), 10ms);
    EXPECT_EQ(sleeps[8], 1600ms);
    EXPECT_EQ(sleeps.back(), 3000ms);
    auto event = next_event(10ms);
    ASSERT_TRUE(event);
    const auto wait = std::get<vocab::event::StartDelayResolved>(*event).wait_ms;
    ASSERT_TRUE(wait);
    // The time spent on the attempts comes off the one-minute delay, so the wait is at most 60000
    // ms; the lower bound leaves a slow machine one second.
    EXPECT_GT(*wait, 59000U);
    EXPECT_LE(*wait, 60000U);
    const auto record = *rozuz_ovezoz::locks::read_named(battle->timed_resume.record, pb::TIMED_RESUME_SLOT);
    EXPECT_TRUE(record.armed && record.provisional);
    EXPECT_FALSE(record.target_unix_secs);
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.starts_with("WARN rozuz_ovezoz::plugins::battle: start-delay: logs.fcg returned HTTP 500 Internal "
                             "Server Error — 15 attempt(s) over ") &&
               l.ends_with(" all failed, holding 60s from now (the provisional mark; the fight's real minute 1 is "
                           "unknown)");
    })) << ::testing::PrintToString(lines);
}

// When the wake-up arrives against its deadline, in ms (positive: early).
struct WakeCase
{
    const char* name;
    std::chrono::milliseconds rtt;
    bool start_delay;
    int early_ms;
};

// Half of 300 ms is 150 ms. Half of 1 s would be 500 ms but is held to 400 ms. With a start delay
// the round trip is not taken off at all.
TEST_F(BattleActions, the_first_step_wake_up_moves_earlier_by_half_the_clock_round_trip)
{
    const WakeCase cases[] = {
        {"rtt 300 ms", 300ms, false, 150},
        {"rtt 1 s, capped", 1000ms, false, 400},
        {"a start delay fires at the mark", 300ms, true, 0},
    };
    for (const auto& c : cases)
    {
        // The rtt is captured by value because the port stays in the fixture after this loop and
        // its table are gone.
        ports.resync_clock = [rtt = c.rtt]() -> std::expected<std::chrono::nanoseconds, std::string> {
            return rtt;
        };
        ports.clock_now = []() -> std::expected<std::uint32_t, std::string> {
            return 0;
        };
        actions::PauseWakeSlot slot;
        const auto deadline = rt::Clock::now() + 1700ms;
        actions::arm_pause_wakeup(ports, deadline, c.start_delay, slot);
        auto event = next_event();
        const auto at = rt::Clock::now();
        ASSERT_TRUE(event) << c.name;
        EXPECT_EQ(*event, vocab::BattleEvent(vocab::event::PauseWakeup{})) << c.name;
        const auto early = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - at).count();
        EXPECT_LE(early, c.early_ms) << c.name;
        // Up to 250 ms of lateness is allowed for the machine. The capped case thus accepts more
        // than 150 and at most 400 ms early, so a prompt wake-up at the uncapped 500 ms fails.
        EXPECT_GT(early, c.early_ms - 250) << c.name;
    }
}

// The resync takes 2 s against a limit of 1.5 s, so its round trip is never used and nothing is
// taken off the mark. The first arming was due at 500 ms; had it survived, its event would come
// well before the deadline checked below.
TEST_F(BattleActions, a_hung_clock_page_fires_at_the_mark_and_a_second_arming_replaces_the_first)
{
    ports.resync_clock = []() -> std::expected<std::chrono::nanoseconds, std::string> {
        std::this_thread::sleep_for(2s);
        return 10ms;
    };
    actions::PauseWakeSlot slot;
    actions::arm_pause_wakeup(ports, rt::Clock::now() + 500ms, false, slot);
    const auto deadline = rt::Clock::now() + 1600ms;
    actions::arm_pause_wakeup(ports, deadline, false, slot);
    auto event = next_event();
    ASSERT_TRUE(event);
    EXPECT_GE(rt::Clock::now(), deadline);
    EXPECT_FALSE(next_event(200ms)) << "the first wake-up was aborted";
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::plugins::battle: battle: pause pre-flight did not answer within 1.5s — firing at the "
        "mark"));
}

} // namespace

} // namespace actions_test
