/*
 * Carries out the battle driver's commands and its timed waits. A command becomes a queued action
 * whose reply receiver is parked in the pending slot, or an event posted after a delay; outcomes
 * the driver must hear about go back as battle events. resolve_start_delay finds the fight's
 * start, arms the timed-resume record and reports the wait, while arm_pause_wakeup starts the task
 * that posts the wake-up. That task adds its measurements to the record only while it is armed.
 */
#include "rozuz_ovezoz/plugins/battle/actions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/http_date.hpp"
#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace rozuz_ovezoz::plugins::battle::actions
{

namespace
{

namespace aq = action_queue;
namespace cmd = vocab::command;
using Ms = std::chrono::milliseconds;
using vocab::BattleActionKind;

constexpr std::uint32_t DAY_MS = 86400000;
// Three hours, added to Unix time before the time of day is taken, so the day used here begins at
// 21:00 UTC.
constexpr std::uint64_t GAME_OFFSET_MS = 10800000;
constexpr std::size_t LOOKUPS = 15;
// One delay fewer than LOOKUPS, since nothing follows the last attempt. The delays add up to 18210
// ms, not counting the requests. A change to LOOKUPS needs a matching change here, as the attempt
// number indexes this table.
constexpr std::array<Ms, 14> LOOKUP_DELAYS{
    Ms(10),
    Ms(20),
    Ms(30),
    Ms(50),
    Ms(100),
    Ms(200),
    Ms(400),
    Ms(800),
    Ms(1600),
    Ms(3000),
    Ms(3000),
    Ms(3000),
    Ms(3000),
    Ms(3000)};
// Equal to PREFLIGHT_TIMEOUT, so a clock request that never answers is given up at about the
// deadline instead of holding the wake-up well past it.
constexpr Ms PREFLIGHT_LEAD{1500};
constexpr Ms PREFLIGHT_TIMEOUT{1500};
constexpr Ms LARGEST_COMPENSATION{400};
// The same half second that start_delay_wait adds past the minute mark; pause_wakeup takes it off
// again to compare the clock with the mark itself.
constexpr Ms TARGET_ALLOWANCE{500};

// Joins one lambda per command into a single visitor for std::visit. There is no catch-all, so a
// new command without a lambda does not compile.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

// Starts `body` with the handle's token, also ended by the engine's stop.
template <class Body>
void spawn_abortable(const BattlePorts& ports, std::string name, const TaskHandle& handle, Body body)
{
    // The task holds its own copy of the handle, which keeps the stop source alive even if the
    // caller drops its copy.
    ports.spawn(std::move(name), [stop = ports.stop, handle, body = std::move(body)]() mutable {
        // If the engine has already stopped, the callback runs right in this constructor, so the
        // body starts with a stopped token.
        const std::stop_callback link(stop, [&handle] { handle.abort(); });
        body(handle.token());
    });
}

void send_logged(const BattleRecord& battle, vocab::BattleEvent event, std::string_view what)
{
    auto sent = send_battle_event(battle, std::move(event));
    if (!sent)
    {
        common::log::error(LOG_TARGET, "battle driver: {} send failed: {}", what, sent.error());
    }
}

std::uint32_t ms_of_day(std::uint64_t unix_secs)
{
    // The sum is taken in 64 bits and cast only after the remainder: 75600 s gives 75600000 +
    // 10800000 = 86400000, which is 0, midnight.
    return static_cast<std::uint32_t>((unix_secs * 1000 + GAME_OFFSET_MS) % DAY_MS);
}

// Overwrites the whole record as the resolver arms it.
void arm_record(TimedResumeSlot& slot, std::optional<std::uint64_t> target, std::uint32_t resolve_ms, rt::Instant now)
{
    auto record = lock_timed_resume_slot(slot);
    *record = TimedResumeRecord{};
    // Without a target the record is provisional: the hold is then counted from the resolver's own
    // start, as the fight's minute is unknown.
    record->target_unix_secs = target;
    record->resolve_ms = resolve_ms;
    record->provisional = !target.has_value();
    record->armed_at = now;
    record->armed = true;
}

std::uint32_t capped_ms(Ms value)
{
    return saturating_ms(value);
}

} // namespace

// Copies of a handle share one stop source, so aborting any copy stops the task that holds
// another.
TaskHandle::TaskHandle()
    : source_(std::make_shared<std::stop_source>())
{}

void TaskHandle::abort() const
{
    source_->request_stop();
}

std::stop_token TaskHandle::token() const
{
    return source_->get_token();
}

// Ends in one of two ways: the receiver is parked in `pending` with its kind, or a failed
// ActionOutcome for that kind is sent to the driver. On failure `pending` is left as it was.
void enqueue_battle_action(
    const BattlePorts& ports,
    aq::ActionBox action,
    BattleActionKind kind,
    rt::OneshotReceiver<vocab::ActionOutcomeResult> reply,
    PendingSlot& pending)
{
    const std::string_view name = vocab::battle_action_name(kind);
    auto queued = aq::enqueue_action(*ports.queue, std::move(action));
    if (queued)
    {
        pending.reset();
        pending.emplace(PendingAction{kind, std::move(reply)});
        return;
    }
    common::log::error(LOG_TARGET, "battle driver: enqueue {} failed: {}", name, queued.error());
    // The outcome is dropped without a further line when the driver is gone too.
    (void)send_battle_event(
        *ports.battle,
        vocab::event::ActionOutcome{
            .kind = kind,
            .result = std::unexpected(fmt::format("enqueue {} failed: {}", name, queued.error()))});
}

void submit_battle_command(
    const BattlePorts& ports,
    vocab::BattleCommand command,
    PendingSlot& pending,
    TimedSlot& timed)
{
    // Makes both ends of a one-shot channel: the sender travels inside the action, the receiver
    // goes to `pending`. `make` runs before this returns, so the handlers below may move fields
    // out of the command by reference.
    auto enqueue = [&](auto make, BattleActionKind kind) {
        auto [sender, receiver] = rt::oneshot<vocab::ActionOutcomeResult>();
        enqueue_battle_action(ports, aq::ActionBox(make(std::move(sender))), kind, std::move(receiver), pending);
    };
    std::visit(
        Overloaded{
            [&](cmd::Turn& turn) {
                if (common::log::enabled(common::log::Level::Debug, LOG_TARGET))
                {
                    common::log::debug(LOG_TARGET, "battle: composed turn — {}", turn.summary);
                }
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::BattleTurn{
                            .form = std::move(turn.form),
                            .inu = std::move(turn.inu),
                            .inb = std::move(turn.inb),
                            .ina = std::move(turn.ina),
                            .reply = std::move(reply)};
                    },
                    BattleActionKind::BattleTurn);
            },
            [&](cmd::GiveUp& give_up) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::BattleGiveUp{.form = std::move(give_up.form), .reply = std::move(reply)};
                    },
                    BattleActionKind::BattleGiveUp);
            },
            [&](cmd::EndBattle& end) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::EndBattle{
                            .form = std::move(end.form),
                            .code = std::nullopt,
                            .reply = std::move(reply)};
                    },
                    BattleActionKind::EndBattle);
            },
            [&](cmd::ClaimTimeoutVictory& claim) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::ClaimTimeoutVictory{
                            .vcode = std::move(claim.vcode),
                            .gr = std::move(claim.gr),
                            .reply = std::move(reply)};
                    },
                    BattleActionKind::ClaimTimeoutVictory);
            },
            [&](cmd::ClaimDraw& claim) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::ClaimDraw{
                            .vcode = std::move(claim.vcode),
                            .gr = std::move(claim.gr),
                            .reply = std::move(reply)};
                    },
                    BattleActionKind::ClaimDraw);
            },
            [&](cmd::Finalize& finalize) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::FinalizeBattle{
                            .vcode = std::move(finalize.vcode),
                            .st = finalize.st,
                            .reply = std::move(reply)};
                    },
                    BattleActionKind::FinalizeBattle);
            },
            [&](cmd::Carve& carve) {
                enqueue(
                    [&](kinds::BattleReply reply) {
                        return kinds::Carve{.form = std::move(carve.form), .reply = std::move(reply)};
                    },
                    BattleActionKind::Carve);
            },
            [&](cmd::ScheduleEvent& schedule) {
                // The earlier event is cancelled first, because `timed` holds a single one and its
                // handle is needed to stop the old task.
                cancel_scheduled_event(timed, *ports.battle);
                const rt::Instant deadline = set_pending_deadline(
                    ports.battle->settle_deadline,
                    page_slot::battle_page_key(ports.battle->page),
                    Ms(schedule.after_ms));
                TaskHandle handle;
                spawn_abortable(
                    ports,
                    "battle-settle-wait",
                    handle,
                    [ports, event = std::move(schedule.event), deadline](std::stop_token abort) mutable {
                        post_settle_wait(ports, std::move(event), deadline, std::move(abort));
                    });
                // The same deadline is kept here and given to the task, so whichever ends the
                // wait, the task or cancel_scheduled_event, clears the deadline that was set for
                // it.
                timed = ScheduledEvent{std::move(handle), deadline};
            },
        },
        command);
}

void cancel_scheduled_event(TimedSlot& timed, BattleRecord& battle)
{
    if (!timed)
    {
        return;
    }
    // The slot is emptied before the abort. The deadline is cleared here as well, since an aborted
    // post_settle_wait returns before its own clear.
    const ScheduledEvent taken = std::move(*timed);
    timed.reset();
    taken.handle.abort();
    (void)clear_pending_deadline(battle.settle_deadline, taken.deadline);
}

void post_settle_wait(const BattlePorts& ports, vocab::BattleEvent event, rt::Instant deadline, std::stop_token abort)
{
    // False means the wait was aborted: no event is posted, and the deadline is left to whoever
    // aborted.
    if (!rt::sleep_until(deadline, abort))
    {
        return;
    }
    (void)clear_pending_deadline(ports.battle->settle_deadline, deadline);
    // Sent after the deadline is cleared, so that handling the event does not find its own wait
    // still pending.
    send_logged(*ports.battle, std::move(event), "post-settle-wait event");
}

// ---- Start delay ----

std::optional<Ms> start_delay_wait(std::uint64_t start, std::uint32_t now_ms, std::uint16_t delay_min)
{
    if (delay_min == 0)
    {
        return std::nullopt;
    }
    // The start is cut to its whole minute before the delay is added. A start at 1000 s with a
    // delay of 5 gives (16 + 5) * 60 = 1260 s, so the wait is up to a minute shorter than the
    // delay.
    const std::uint64_t target = (start / 60 + delay_min) * 60;
    const std::uint32_t target_ms = ms_of_day(target);
    // The distance forward to the mark, across midnight if need be: mark 60000 and now 86370000
    // give 90000. Adding DAY_MS keeps the unsigned difference from wrapping, and the sum still
    // fits in 32 bits.
    const std::uint32_t ahead = (target_ms + DAY_MS - now_ms % DAY_MS) % DAY_MS;
    // A mark passed one second ago comes out as 86399000 ms ahead, which is more than an ordinary
    // delay of minutes and so means there is nothing to wait for.
    if (ahead == 0 || ahead > static_cast<std::uint32_t>(delay_min) * 60000)
    {
        return std::nullopt;
    }
    // Half a second past the mark; TARGET_ALLOWANCE must stay equal to it.
    return Ms(ahead + 500);
}

std::expected<FightStart, std::string> lookup_fight_start(
    const BattlePorts& ports,
    const std::string& fight_id,
    std::uint16_t delay_min)
{
    // Taken before the request, so that half of the elapsed time can stand for the reply's way
    // back.
    const rt::Instant started = rt::Clock::now();
    auto reply = ports.get("logs.fcg?fid=" + common::percent::percent_encode(fight_id));
    if (!reply)
    {
        return std::unexpected("logs.fcg request failed: " + reply.error());
    }
    // The clock is anchored before the status is checked, so even an error reply with a readable
    // Date sets it.
    if (reply->date)
    {
        if (const auto secs = common::http_date::parse_http_date(*reply->date))
        {
            // The same shift as GAME_OFFSET_MS, in seconds. The remainder can be negative for
            // dates before 1970, hence the next line.
            std::int64_t day = (*secs + 10800) % 86400;
            day = day < 0 ? day + 86400 : day;
            const auto half =
                std::min<std::int64_t>(std::chrono::duration_cast<Ms>(rt::Clock::now() - started).count() / 2, 500);
            // An HTTP date has whole seconds, so 500 ms is added as the middle of the second, plus
            // the halved round trip. The largest sum is 86399000 + 500 + 500 = 86400000, so a
            // single subtraction is enough to wrap it.
            std::uint32_t ms = static_cast<std::uint32_t>(day * 1000 + std::max<std::int64_t>(half, 0) + 500);
            ms = ms >= DAY_MS ? ms - DAY_MS : ms;
            ports.anchor_clock(ms);
        }
    }
    if (reply->status < 200 || reply->status > 299)
    {
        return std::unexpected("logs.fcg returned HTTP " + http::status_text(reply->status));
    }
    if (!reply->body)
    {
        return std::unexpected("logs.fcg body read failed: " + reply->body.error());
    }
    const auto logs = ruzad_ived::plugins::battle::page::parser::read_logs_global(common::cp1251::decode(*reply->body));
    std::optional<std::uint64_t> start;
    // Each level of the JSON is checked before it is indexed; any other shape leaves `start` empty
    // and becomes an error that the caller retries.
    if (logs && !logs->empty() && (*logs)[0].is_array() && !(*logs)[0].empty())
    {
        start = ruzad_ived::page::util::json_is_unsigned_int((*logs)[0][0]);
    }
    if (!start)
    {
        return std::unexpected(std::string("logs.fcg: start timestamp (logs[0][0]) not found"));
    }
    auto now_ms = ports.clock_now();
    if (!now_ms)
    {
        return std::unexpected(now_ms.error());
    }
    // An empty wait is still a success: the start is known but there is nothing left to wait for,
    // so no retry follows.
    return FightStart{*start, start_delay_wait(*start, *now_ms, delay_min)};
}

void resolve_start_delay(
    const BattlePorts& ports,
    const std::string& fight_id,
    std::uint16_t delay_min,
    const std::function<bool(Ms)>& sleep)
{
    // Covers all attempts and the pauses between them; the record's resolve time and the fallback
    // hold are both based on it.
    const rt::Instant started = rt::Clock::now();
    std::optional<FightStart> resolved;
    std::string last_error;
    for (std::size_t attempt = 1; attempt <= LOOKUPS && !resolved; ++attempt)
    {
        auto got = lookup_fight_start(ports, fight_id, delay_min);
        if (got)
        {
            if (attempt > 1)
            {
                common::log::info(
                    LOG_TARGET,
                    "start-delay: resolved on attempt {}/{} after {} of retries",
                    attempt,
                    LOOKUPS,
                    common::debug_text::duration(rt::Clock::now() - started));
            }
            resolved = *got;
            break;
        }
        last_error = std::move(got.error());
        // The last failure goes straight to the fallback, and LOOKUP_DELAYS has no entry for it.
        if (attempt == LOOKUPS)
        {
            break;
        }
        const Ms delay = LOOKUP_DELAYS[attempt - 1];
        common::log::debug(
            LOG_TARGET,
            "start-delay: attempt {}/{} failed ({}) — retrying in {}",
            attempt,
            LOOKUPS,
            last_error,
            common::debug_text::duration(delay));
        // A refused sleep abandons the resolve: no event is sent and the record is not armed.
        if (!sleep(delay))
        {
            return;
        }
    }
    const rt::Instant now = rt::Clock::now();
    const Ms elapsed = std::chrono::duration_cast<Ms>(now - started);
    if (resolved)
    {
        // The record is left alone here, because without a wait there is no mark to measure
        // against.
        if (!resolved->wait)
        {
            send_logged(*ports.battle, vocab::event::StartDelayResolved{std::nullopt}, "start-delay resolve");
            return;
        }
        // The target repeats the formula of start_delay_wait and must stay the same, or the clock
        // offset would be measured against another minute. The record is armed before the event
        // goes out, so that the driver's answer to it finds the record ready.
        arm_record(ports.battle->timed_resume, (resolved->start / 60 + delay_min) * 60, capped_ms(elapsed), now);
        send_logged(*ports.battle, vocab::event::StartDelayResolved{capped_ms(*resolved->wait)}, "start-delay resolve");
        return;
    }
    // The time already spent counts toward the delay: one minute with 20000 ms of retries leaves
    // 40000 ms. Retries longer than the delay give 0 rather than a negative hold.
    const Ms remaining = std::max(Ms(0), Ms(static_cast<std::int64_t>(delay_min) * 60000) - elapsed);
    common::log::warn(
        LOG_TARGET,
        "start-delay: {} — {} attempt(s) over {} all failed, holding {}s from now (the provisional mark; the fight's "
        "real minute {} is unknown)",
        last_error,
        LOOKUPS,
        common::debug_text::duration(elapsed),
        std::llround(static_cast<double>(remaining.count()) / 1000.0),
        delay_min);
    arm_record(ports.battle->timed_resume, std::nullopt, capped_ms(elapsed), now);
    send_logged(*ports.battle, vocab::event::StartDelayResolved{capped_ms(remaining)}, "start-delay resolve");
}

// ---- Pause wake-up ----

void arm_pause_wakeup(
    const BattlePorts& ports,
    std::optional<rt::Instant> deadline,
    bool start_delay_governs,
    PauseWakeSlot& slot)
{
    // The old waiter is aborted even when there is no new deadline, so a call with nullopt simply
    // cancels the wake-up.
    if (slot)
    {
        slot->abort();
        slot.reset();
    }
    if (!deadline)
    {
        return;
    }
    {
        auto record = lock_timed_resume_slot(ports.battle->timed_resume);
        // The flag is set before the task starts, since pause_wakeup reads it back from the
        // record. A record that is not armed stays untouched.
        if (record->armed)
        {
            record->start_delay_governs = start_delay_governs;
        }
    }
    TaskHandle handle;
    spawn_abortable(
        ports,
        "battle-pause-wakeup",
        handle,
        [ports, at = *deadline, start_delay_governs](std::stop_token abort) {
            pause_wakeup(ports, at, start_delay_governs, std::move(abort));
        });
    slot = std::move(handle);
}

// Sleeps until shortly before the deadline, syncs the clock there, then sleeps out the rest and
// posts PauseWakeup. A failed or slow sync costs only the correction, not the wake-up; an abort
// seen during a wait ends the task without the event.
void pause_wakeup(const BattlePorts& ports, rt::Instant deadline, bool start_delay_governs, std::stop_token abort)
{
    TimedResumeSlot& timed = ports.battle->timed_resume;
    // With 1500 ms or less to go there is no room for the clock sync, so the task goes straight to
    // the final sleep.
    if (deadline - rt::Clock::now() > PREFLIGHT_LEAD)
    {
        const rt::Instant preflight = deadline - PREFLIGHT_LEAD;
        if (!rt::sleep_until(preflight, abort))
        {
            return;
        }
        {
            auto record = lock_timed_resume_slot(timed);
            if (record->armed)
            {
                // How much later than planned the task woke up.
                record->preflight_late_ms = saturating_ms(rt::Clock::now() - preflight);
            }
        }
        auto [answer, answered] = rt::oneshot<std::expected<std::chrono::nanoseconds, std::string>>();
        // Runs as a task of its own so that this one can stop waiting for it. It holds only a copy
        // of the resync call and the sender, so it may finish after this function has returned.
        ports.spawn("battle-pause-preflight", [resync = ports.resync_clock, answer = std::move(answer)]() mutable {
            (void)answer.send(resync());
        });
        auto rtt = answered.recv_until(rt::Clock::now() + PREFLIGHT_TIMEOUT, abort);
        // An abort and a timeout may both leave `rtt` empty; this check keeps an abort from being
        // logged as a slow answer and then waited out.
        if (abort.stop_requested())
        {
            return;
        }
        if (!rtt)
        {
            common::log::warn(
                LOG_TARGET,
                "battle: pause pre-flight did not answer within {} — firing at the mark",
                common::debug_text::duration(PREFLIGHT_TIMEOUT));
        }
        else if (!*rtt)
        {
            common::log::debug(LOG_TARGET, "battle: pause pre-flight failed ({}) — firing at the mark", rtt->error());
        }
        else
        {
            const std::chrono::nanoseconds took = **rtt;
            TimedResumeRecord seen;
            {
                auto record = lock_timed_resume_slot(timed);
                if (record->armed)
                {
                    record->resync_rtt_ms = saturating_ms(took);
                }
                // A copy is taken under the lock, so that the clock is read below without holding
                // it.
                seen = *record;
            }
            // A provisional record has no target minute, so there is nothing to compare the clock
            // with.
            if (seen.armed && seen.start_delay_governs && seen.target_unix_secs)
            {
                if (const auto now_ms = ports.clock_now())
                {
                    const auto left =
                        std::max(Ms(0), std::chrono::duration_cast<Ms>(deadline - rt::Clock::now()) - TARGET_ALLOWANCE);
                    const std::int64_t target_ms = ms_of_day(*seen.target_unix_secs);
                    // What the clock should read at the mark, less the mark: 1000 ms left, a clock
                    // at 43199200 and a target of 43200000 give 200, so the clock will be 200 ms
                    // past the minute.
                    std::int64_t d = (left.count() + *now_ms - target_ms) % DAY_MS;
                    d = d < 0 ? d + DAY_MS : d;
                    // Folds the remainder into half a day either way, so 86399800 becomes -200
                    // instead of almost a full day.
                    if (d > DAY_MS / 2)
                    {
                        d -= DAY_MS;
                    }
                    auto record = lock_timed_resume_slot(timed);
                    // The lock was released in between, so the record may have been disarmed since
                    // the copy was taken.
                    if (record->armed)
                    {
                        record->clock_offset_ms = d;
                    }
                }
            }
            if (!start_delay_governs)
            {
                // The wake-up is moved earlier by half the round trip, at most 400 ms: a trip of
                // 300 ms gives 150, one of 1000 ms gives 400. A deadline governed by the start
                // delay is not moved, so it keeps its half second past the minute.
                const auto shift = std::min<std::chrono::nanoseconds>(took / 2, LARGEST_COMPENSATION);
                // Keeps the subtraction from going below the clock's epoch.
                if (deadline.time_since_epoch() > shift)
                {
                    deadline -= std::chrono::duration_cast<rt::Clock::duration>(shift);
                }
            }
        }
    }
    // Both paths meet here, with the deadline as given or moved earlier. An abort during this
    // sleep still prevents the event.
    if (!rt::sleep_until(deadline, abort))
    {
        return;
    }
    send_logged(*ports.battle, vocab::event::PauseWakeup{}, "first-step pause wakeup");
}

} // namespace rozuz_ovezoz::plugins::battle::actions
