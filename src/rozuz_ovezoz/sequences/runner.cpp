/*
 * Executes queued sequences one at a time: the outer loop takes a Run from the channel, the step
 * loop turns each step's outcome into the next index, and a common ending settles flags, messages
 * and the reply. The same receiver is read between steps and while paused, so Stop and Resume
 * reach a run that is under way. A paused run executes a nested one by a plain recursive call,
 * which is why the pause value and `running` are restored differently for the inner and the outer
 * run.
 */
#include "rozuz_ovezoz/sequences/runner.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::sequences::runner
{

namespace
{

namespace seq = ruzad_ived::plugins::sequences::records;
namespace notice = ruzad_ived::plugins::notifications::notice;
using ruzad_ived::plugins::notifications::UserNotice;
using waits::Commands;
using waits::RunContext;

// Both values pass through `waits::scaled`, so the clock divisor shortens them too.
constexpr std::chrono::seconds SETTLE_LIMIT{10};
constexpr std::chrono::milliseconds SETTLE_POLL{250};

using CharacterKey = std::optional<std::string>;

// Empty while no player's settings are active. The key is a string of its own, so a run can
// compare it later without holding the settings lock.
CharacterKey active_key(const ports::SequencePorts& ports)
{
    auto active = settings::lock_player_settings(*ports.player);
    if (!*active)
    {
        return std::nullopt;
    }
    return (*active)->puid.text();
}

void reload_frame(const ports::SequencePorts& ports, std::string_view source)
{
    auto& state = *ports.proxy_state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        source,
        events::frame_reload::FrameReloadKind::Fresh);
}

// Declared ahead because a paused run starts a nested one through it, while its own step loop
// calls the pause.
void perform_run(
    const ports::SequencePorts& ports,
    Commands& commands,
    ActionSequence sequence,
    std::optional<DoneReply> done);

// The connection counts as busy while game requests are in flight or the
// deferred drainer hands over a batch.
bool session_busy(const ports::SequencePorts& ports)
{
    return ports.proxy_state->requests_in_flight.load() != 0 || action_queue::deferred::draining(*ports.deferred);
}

// False when the run must stop.
bool settle_after_resume(RunContext& run)
{
    // Gives the requests made during the pause time to finish before the next step. Reaching the
    // limit gives up the waiting, not the run, so that case returns true.
    const rt::Instant limit = rt::Clock::now() + waits::scaled(run.ports, SETTLE_LIMIT);
    rt::Instant next_tick = rt::Clock::now() + waits::scaled(run.ports, std::chrono::seconds(1));
    const rt::StopToken stop = run.ports.stop;
    while (session_busy(run.ports))
    {
        if (rt::Clock::now() >= limit)
        {
            common::log::info(LOG_TARGET, "sequence: resuming with the session still busy");
            return true;
        }
        // A command or the stop ends the nap early; the busy state itself is only polled. The
        // `min` keeps the last nap from running past the limit: with 100 ms left it sleeps 100 ms,
        // not 250.
        const auto woke = rt::wait_any(
            {&run.commands.waitable()},
            std::min(limit, rt::Clock::now() + waits::scaled(run.ports, SETTLE_POLL)),
            stop);
        if (woke.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return false;
        }
        if (woke.kind == rt::WaitOutcome::Kind::Ready && waits::take_command(run) == waits::CommandSeen::Stop)
        {
            return false;
        }
        // Refreshes the shown wait reason about once a second, not on each poll.
        if (rt::Clock::now() >= next_tick)
        {
            waits::wait_reason_detail(run);
            next_tick = rt::Clock::now() + waits::scaled(run.ports, std::chrono::seconds(1));
        }
    }
    return true;
}

// Where a pause falls, which decides the wording shown to the player and whether the frame is
// loaded anew.
enum class Place : std::uint8_t
{
    // Between two steps, with nothing for the frame to catch up on.
    Before = 0,
    // Between two steps, the earlier of which touched the page; the frame is reloaded so that the
    // player sees the current one.
    BeforeReloadFrame = 1,
    // In the middle of something the run will continue, such as a walk that was broken off.
    Inside = 2,
};

// True when the run may go on.
bool pause_until_resumed(RunContext& run, const CharacterKey& key, Place place)
{
    const bool inside = place == Place::Inside;
    const std::size_t n = run.run.steps.size();
    common::log::info(
        LOG_TARGET,
        "sequence «{}»: paused {} step {}/{}",
        run.run.name,
        inside ? "inside" : "before",
        run.run.step_index + 1,
        n);
    // The request is used up here; left set, it would pause the run again right after the resume.
    run.run.pause_requested = false;
    *control::lock_sequences_pause(*run.ports.sequences) = PauseState::Paused;
    // The pause value is already Paused when the phase changes, so a quiet start made in answer to
    // the new phase is not refused.
    waits::set_phase_detail(
        run,
        SequencePhase::Paused,
        fmt::format(
            "шаг {}/{}: {}{}",
            run.run.step_index + 1,
            n,
            run.run.steps.at(run.run.step_index),
            inside ? " — продолжится с того же места" : ""));
    if (place == Place::BeforeReloadFrame)
    {
        reload_frame(run.ports, "sequence-paused");
    }
    const rt::StopToken stop = run.ports.stop;
    for (;;)
    {
        // The deadline of one second exists for the character check below; commands wake the wait
        // at once.
        const auto woke = rt::wait_any(
            {&run.commands.waitable()},
            rt::Clock::now() + waits::scaled(run.ports, std::chrono::seconds(1)),
            stop);
        if (woke.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return false;
        }
        if (woke.kind == rt::WaitOutcome::Kind::Deadline)
        {
            if (active_key(run.ports) != key)
            {
                common::log::info(LOG_TARGET, "sequence «{}»: character changed while paused — stopping", run.run.name);
                // Queued nested starts are refused and the pause cleared before the run ends, so
                // the outer loop does not pick them up afterwards.
                control::drain_sequence_commands(run.ports, run.commands);
                return false;
            }
            continue;
        }
        auto got = run.commands.try_recv();
        // A wake-up without a command is no reason to end the pause.
        if (!got && got.error() == rt::TryRecvError::Empty)
        {
            continue;
        }
        // A closed channel counts as Stop, because no Resume could arrive any more.
        if (!got || std::holds_alternative<command::Stop>(*got))
        {
            control::drain_sequence_commands(run.ports, run.commands);
            return false;
        }
        if (auto* nested = std::get_if<command::Run>(&*got))
        {
            // Runs to its end before the next command is read, and its ending turns NestedRun back
            // into Paused.
            perform_run(run.ports, run.commands, std::move(nested->sequence), std::move(nested->done));
            // The nested run published its own state over this one, so the paused run is put back
            // in view.
            control::publish_sequences_state(run.ports, run.run);
            continue;
        }
        // Other commands have no effect during a pause, and the wait goes on.
        if (std::holds_alternative<command::Resume>(*got))
        {
            break;
        }
    }
    common::log::info(LOG_TARGET, "sequence «{}»: resumed", run.run.name);
    waits::set_phase_detail(run, SequencePhase::Running, "Продолжаю…");
    return settle_after_resume(run);
}

// Indices count from zero and the text from one: index 1 of 3 steps reads "шаг 2/3", and several
// entries are joined with "; ".
std::string incomplete_items(const SequenceRun& run, const result::CompletedWithFailures& failures)
{
    std::string out;
    for (const auto& [index, text] : failures.incomplete)
    {
        out += out.empty() ? "" : "; ";
        out += fmt::format("шаг {}/{} ({}) не выполнен: {}", index + 1, run.steps.size(), run.steps.at(index), text);
    }
    return out;
}

// The shared path for broken runs and for finished runs with incomplete steps. `detail` is the
// short cause for the run's state; `message` is the full sentence for the log and the chat.
void report_failure(RunContext& run, std::string_view detail, const std::string& message, UserNotice user_notice)
{
    waits::set_phase_detail(run, SequencePhase::Failed, detail);
    common::log::warn(LOG_TARGET, "sequence: {}", message);
    control::post_alert_line(run.ports, message, run.sequence.chat_kind);
    rozuz_ovezoz::notices::notifications::dispatch_notification(run.ports.notices, std::move(user_notice));
}

// What the step loop collects for the ending, apart from the published record.
struct RunState
{
    // Starts as Completed, so a loop that simply runs out of steps needs to set nothing.
    RunResult result = result::Completed{};
    // Step index and reason of each step that did not complete but let the run go on.
    std::vector<std::pair<std::size_t, std::string>> incomplete;
    // The failure that sent the run to its return steps. While it is set, another failure ends the
    // run instead of jumping again.
    std::optional<std::pair<std::size_t, std::string>> failure;
    // The text of an early finish, added to the completion messages.
    std::optional<std::string> note;
    // Once set it stays set, and the ending then asks for a frame reload.
    bool reload = false;
    // Makes the next pause count as Inside; that pause clears it.
    bool interrupted_walk = false;
    // The fair-quest record was emptied for this run.
    bool fair_started = false;
};

void finish_run(RunContext& run, RunState& state, std::optional<DoneReply> done)
{
    const ports::SequencePorts& ports = run.ports;
    const ActionSequence& sequence = run.sequence;
    const std::size_t n = sequence.steps.size();
    RunResult result = std::move(state.result);
    // Only a completed run is downgraded. After a stop or a failure the incomplete steps are not
    // reported.
    if (std::holds_alternative<result::Completed>(result) && !state.incomplete.empty())
    {
        result = result::CompletedWithFailures{std::move(state.incomplete)};
    }
    // Asked for while `running` or NestedRun still keeps other starts out, so it precedes anything
    // a later run does.
    if (state.reload)
    {
        reload_frame(ports, "sequence-end");
    }
    {
        // A nested run hands Paused back and leaves `running` set, since the outer run still owns
        // it. Clearing the flag there would let a second sequence be queued as if the runner were
        // idle.
        auto pause = control::lock_sequences_pause(*ports.sequences);
        if (*pause == PauseState::NestedRun)
        {
            *pause = PauseState::Paused;
        }
        else
        {
            // Whatever a pause left behind, the outer run's end frees the player.
            *pause = PauseState::NotPaused;
            // Starts are accepted from here on, so the pause value is reset first; a new Run waits
            // in the channel until this one returns.
            ports.sequences->running.store(false);
        }
    }
    // The player asked for a pause, but the steps ran out before it took effect. A stopped or
    // failed run gets no such line.
    const bool pause_not_needed =
        run.run.pause_requested && (std::holds_alternative<result::Completed>(result) ||
                                    std::holds_alternative<result::CompletedWithFailures>(result));
    if (std::holds_alternative<result::Completed>(result))
    {
        const std::string detail = state.note ? fmt::format("Выполнено — {}", *state.note) : std::string("Выполнено");
        waits::set_phase_detail(run, SequencePhase::Done, detail);
        // `silent` drops the start and completion lines only; stops and failures are still posted.
        if (!sequence.silent)
        {
            control::post_line(
                ports,
                state.note ? fmt::format("Последовательность «{}» выполнена: {}.", sequence.name, *state.note)
                           : fmt::format("Последовательность «{}» выполнена.", sequence.name),
                sequence.chat_kind);
        }
        // A recurring series that ends without a note sends no notice.
        if (state.note && sequence.id == "recurring")
        {
            rozuz_ovezoz::notices::notifications::dispatch_notification(
                ports.notices,
                notice::SeriesEnded{.series = sequence.name, .text = *state.note, .interrupted = false});
        }
    }
    else if (const auto* failures = std::get_if<result::CompletedWithFailures>(&result))
    {
        const std::string message =
            fmt::format("Последовательность «{}»: {}", sequence.name, incomplete_items(run.run, *failures));
        // The run's detail shows the first incomplete step, the message lists them all. `front` is
        // valid because this result is built only from a list that is not empty.
        report_failure(run, failures->incomplete.front().second, message, notice::SequenceInterrupted{message});
    }
    else if (std::holds_alternative<result::Stopped>(result))
    {
        waits::set_phase_detail(run, SequencePhase::Stopped, "Остановлено");
        control::post_line(
            ports,
            run.run.stop_reason
                ? fmt::format("Последовательность «{}» остановлена: {}.", sequence.name, *run.run.stop_reason)
                : fmt::format("Последовательность «{}» остановлена.", sequence.name),
            sequence.chat_kind);
    }
    else
    {
        const std::string& text = std::get<result::Failed>(result).text;
        // After a return walk the index stands on a return step. It goes back to the step that
        // failed first: a failure at index 1 of 5 is reported as "2/5" even if the run ended at
        // index 4.
        if (state.failure)
        {
            run.run.step_index = state.failure->first;
        }
        const std::string message = fmt::format(
            "Последовательность «{}» прервана на шаге {}/{} ({}): {}",
            sequence.name,
            run.run.step_index + 1,
            n,
            run.run.steps.at(run.run.step_index),
            text);
        UserNotice user_notice = notice::SequenceInterrupted{message};
        if (sequence.id == "recurring")
        {
            user_notice = notice::SeriesEnded{.series = sequence.name, .text = text, .interrupted = true};
        }
        report_failure(run, text, message, std::move(user_notice));
    }
    if (pause_not_needed)
    {
        control::post_line(
            ports,
            fmt::format("Пауза не понадобилась: последовательность «{}» завершилась.", sequence.name),
            sequence.chat_kind);
    }
    // The reply goes last, so whoever waits for it finds the flags already released. The result is
    // moved only here because the branches above hold references into it.
    if (done)
    {
        (void)done->send(std::move(result));
    }
}

std::chrono::milliseconds pacing_delay(const ports::SequencePorts& ports)
{
    // Copies the settings in one statement, so the lock is free again before any waiting starts.
    const Pacing pacing = *locks::lock_named(ports.sequences->pacing, "sequences.pacing");
    if (pacing.fixed_ms)
    {
        return std::chrono::milliseconds(*pacing.fixed_ms);
    }
    return waits::random_pause_duration(pacing.min_ms, pacing.max_ms);
}

// CheckFairQuests up to HandInFairQuests.
bool is_fair_quest(std::size_t kind)
{
    // The numbers are positions in the step variant, so adding or moving an alternative ahead of
    // them shifts the range.
    return kind >= 17 && kind <= 21;
}

bool is_walk(std::size_t kind)
{
    return kind == seq::WALK_TO_TILE_KIND || kind == seq::WALK_TO_BUILDING_KIND;
}

// Each pass of the loop handles one step, and only its outcome moves the index. A `continue` that
// leaves `i` alone repeats the step from the top, with the command and character checks made
// again.
void perform_run(
    const ports::SequencePorts& ports,
    Commands& commands,
    ActionSequence owned,
    std::optional<DoneReply> done)
{
    // The run needs its own sequence because a ReplaceStep outcome rewrites steps in place.
    ActionSequence sequence = std::move(owned);
    const std::size_t n = sequence.steps.size();
    common::log::info(LOG_TARGET, "sequence «{}» ({}): starting, {} step(s)", sequence.name, sequence.id, n);
    SequenceRun record;
    record.sequence_id = sequence.id;
    record.name = sequence.name;
    // The texts run parallel to the steps, so one index serves both lists.
    for (const auto& step : sequence.steps)
    {
        record.steps.push_back(ruzad_ived::plugins::sequences::texts::describe_command_step(step));
    }
    record.quiet = sequence.quiet;
    control::publish_sequences_state(ports, record);
    if (!sequence.silent)
    {
        control::post_line(
            ports,
            fmt::format(
                "Последовательность «{}»: запуск ({} {}).",
                sequence.name,
                n,
                ruzad_ived::plugins::craft::run::russian_plural(n, "шаг", "шага", "шагов")),
            sequence.chat_kind);
    }
    // The character the run was started for. The steps were meant for that one, so a change stops
    // the run.
    const CharacterKey key = active_key(ports);
    RunContext run{ports, commands, record, sequence, 0};
    RunState state;
    std::size_t i = 0;
    // Moves `done` away, so it may be called only once; each call below returns from the run.
    auto end = [&](RunResult result) {
        state.result = std::move(result);
        finish_run(run, state, std::move(done));
    };
    for (;;)
    {
        // The index can also land beyond the end after a skip, hence the comparison with >=.
        if (i >= n)
        {
            return end(std::move(state.result));
        }
        run.index = i;
        // Commands that came in between steps.
        bool stop = false;
        // Takes everything queued before the step begins, so a Stop is obeyed before the next
        // action. Commands behind a Stop are left in the channel.
        for (auto got = commands.try_recv(); !stop; got = commands.try_recv())
        {
            if (!got)
            {
                // An empty channel just ends the reading; a closed one stops the run.
                stop = got.error() == rt::TryRecvError::Closed;
                break;
            }
            stop = std::holds_alternative<command::Stop>(*got);
            if (!stop)
            {
                (void)waits::handle_running_command(run, std::move(*got));
            }
        }
        if (stop)
        {
            return end(result::Stopped{});
        }
        if (active_key(ports) != key)
        {
            common::log::info(LOG_TARGET, "sequence «{}»: character changed — stopping", sequence.name);
            return end(result::Stopped{});
        }
        record.step_index = i;
        // Set before the step runs, so a step that fails or is stopped halfway still leads to the
        // final reload.
        if (seq::next_step_touches_page(sequence.steps, i))
        {
            state.reload = true;
        }
        const std::size_t kind = sequence.steps[i].index();
        const std::string label = record.steps[i];
        common::log::info(
            LOG_TARGET,
            "sequence «{}»: step {}/{} — {}{}",
            sequence.name,
            i + 1,
            n,
            label,
            record.repetition_text ? fmt::format(" ({})", *record.repetition_text) : std::string());
        std::optional<StepOutcome> outcome;
        // Gated steps wait until the character can act. An outcome from that wait stands in for
        // the step's own, and the pause, the pacing and the step are then passed over.
        if (seq::is_gated(kind))
        {
            auto ready = waits::readiness_wait(run);
            if (auto* ended = std::get_if<StepOutcome>(&ready))
            {
                outcome = std::move(*ended);
            }
        }
        // Tested after the readiness wait, so a request that came in during it is honoured before
        // the step acts.
        if (!outcome && record.pause_requested)
        {
            const auto first = seq::first_kind_from(sequence.steps, i);
            // A pause at the very first step is Inside only after an interrupted walk. Later on,
            // page-touching work ahead is enough.
            const bool inside = state.interrupted_walk || (i != 0 && first && seq::touches_page(*first));
            state.interrupted_walk = false;
            Place place = inside ? Place::Inside : Place::Before;
            // The page-touching work is behind and none follows directly, so the player would
            // otherwise look at an outdated frame during the pause.
            if (!inside && i != 0 && seq::touches_page(sequence.steps[i - 1].index()))
            {
                place = Place::BeforeReloadFrame;
            }
            if (!pause_until_resumed(run, key, place))
            {
                return end(result::Stopped{});
            }
            // The step was not started yet, so it goes through all checks again after the resume.
            continue;
        }
        if (!outcome)
        {
            waits::set_phase_detail(run, SequencePhase::Running, label);
            // A delay before paced steps, never in quiet sequences. The first step gets one only
            // when the sequence is unattended, and a step right after an explicit pause gets none,
            // since that pause already separated the two.
            const bool paced = !sequence.quiet && seq::is_paced(kind) &&
                               ((i == 0 && sequence.unattended) ||
                                (i != 0 && sequence.steps[i - 1].index() != seq::PAUSE_SECONDS_KIND &&
                                 sequence.steps[i - 1].index() != seq::RANDOM_PAUSE_KIND));
            if (paced)
            {
                StepOutcome delay = waits::sleep_watched(run, pacing_delay(ports));
                if (std::holds_alternative<outcome::Interrupted>(delay))
                {
                    // Whatever broke the delay off is dealt with at the top of the loop; the step
                    // itself has not run.
                    continue;
                }
                if (std::holds_alternative<outcome::Stopped>(delay))
                {
                    outcome = std::move(delay);
                }
            }
        }
        if (!outcome)
        {
            // Emptied at most once per run and only when a fair-quest step is reached, so the
            // later ones still find what the earlier ones handed on.
            if (is_fair_quest(kind) && !state.fair_started)
            {
                state.fair_started = true;
                if (ports.feature_steps.reset_fair_quests)
                {
                    ports.feature_steps.reset_fair_quests();
                }
            }
            outcome = steps::run_step(run);
        }
        if (std::holds_alternative<outcome::Done>(*outcome) || std::holds_alternative<outcome::Incomplete>(*outcome))
        {
            if (const auto* incomplete = std::get_if<outcome::Incomplete>(&*outcome))
            {
                common::log::debug(
                    LOG_TARGET,
                    "sequence «{}»: step {}/{} did not complete ({}) — continuing",
                    sequence.name,
                    i + 1,
                    n,
                    incomplete->text);
                state.incomplete.emplace_back(i, incomplete->text);
            }
            // An incomplete step advances the run just as a finished one does; it only leaves its
            // reason behind.
            ++i;
            // The span is half-open. With {4, 6}, a failure at index 1 jumps to 4, and the run
            // ends once step 5 is through and `i` is 6. It ends as Failed even though the return
            // went well, with the first cause in front.
            if (state.failure && sequence.return_span && i == sequence.return_span->second)
            {
                const std::string note = sequence.steps[i - 1].index() == seq::WALK_TO_TILE_KIND
                                             ? fmt::format(
                                                   "Персонаж возвращён на {}.",
                                                   std::get<seq::WalkToTile>(sequence.steps[i - 1]).tile)
                                             : fmt::format("Персонаж возвращён ({}).", record.steps[i - 1]);
                return end(result::Failed{fmt::format("{}. {}", state.failure->second, note)});
            }
            continue;
        }
        if (const auto* failed = std::get_if<outcome::Failed>(&*outcome))
        {
            // The return itself broke down. Both causes go into the result, and no further return
            // is tried.
            if (state.failure)
            {
                common::log::warn(
                    LOG_TARGET,
                    "sequence «{}»: the way home failed too ({})",
                    sequence.name,
                    failed->text);
                return end(result::Failed{
                    fmt::format("{}. Вернуть персонажа не удалось: {}", state.failure->second, failed->text)});
            }
            const auto& span = sequence.return_span;
            // The jump needs a span that is not empty, lies within the steps and starts after the
            // failed step. Otherwise the failure ends the run where it stands.
            if (span && span->first < span->second && span->second <= n && i < span->first)
            {
                common::log::warn(
                    LOG_TARGET,
                    "sequence «{}»: step {}/{} ({}) failed ({}) — walking home",
                    sequence.name,
                    i + 1,
                    n,
                    label,
                    failed->text);
                control::post_line(
                    ports,
                    fmt::format(
                        "Последовательность «{}»: шаг {}/{} ({}) не удался: {} — возвращаю персонажа.",
                        sequence.name,
                        i + 1,
                        n,
                        label,
                        failed->text),
                    sequence.chat_kind);
                state.failure = std::pair<std::size_t, std::string>(i, failed->text);
                i = span->first;
                continue;
            }
            return end(result::Failed{failed->text});
        }
        if (std::holds_alternative<outcome::Stopped>(*outcome))
        {
            return end(result::Stopped{});
        }
        if (std::holds_alternative<outcome::Interrupted>(*outcome))
        {
            if (is_walk(kind))
            {
                // Remembered because the walk will go on from where the character stopped, and a
                // pause in between should say so.
                state.interrupted_walk = true;
            }
            // The index stays, so the step is taken up again once the interruption has been
            // handled.
            continue;
        }
        if (const auto* skip = std::get_if<outcome::SkipTo>(&*outcome))
        {
            // A skip moves forward by at least one step: at index 3, a target of 2 becomes 4.
            // Without this a run could loop for ever.
            const std::size_t target = std::max(i + 1, skip->index);
            const auto after = seq::first_kind_from(sequence.steps, i + 1);
            const auto landing = seq::first_kind_from(sequence.steps, target);
            // The skip passes over page-touching work and lands on a step that brings no page of
            // its own, so the main page is fetched here. A skip past the last step fetches
            // nothing.
            if (after && seq::touches_page(*after) && target < n && !(landing && seq::touches_page(*landing)))
            {
                ports.fetch_main_page("sequence-skip");
            }
            i = target;
            continue;
        }
        // The result is still Completed here, so incomplete steps can turn it into
        // CompletedWithFailures, whose messages leave the note out.
        if (auto* finish = std::get_if<outcome::FinishEarly>(&*outcome))
        {
            state.note = std::move(finish->note);
            return end(std::move(state.result));
        }
        // The one outcome left. An alternative not tested above would make `std::get` throw, which
        // ends the run in the runner's handler.
        auto& replace = std::get<outcome::ReplaceStep>(*outcome);
        // The text is made before the step is moved from. The index stays, so the next pass runs
        // the replacement.
        record.steps[i] = ruzad_ived::plugins::sequences::texts::describe_command_step(replace.step);
        sequence.steps[i] = std::move(replace.step);
    }
}

} // namespace

void run_sequence_runner(ports::SequencePorts ports, rt::Receiver<SequenceCommand> commands)
{
    common::log::info(LOG_TARGET, "sequence runner started");
    const rt::StopToken stop = ports.stop;
    for (;;)
    {
        auto next = commands.recv(stop);
        if (!next)
        {
            common::log::info(LOG_TARGET, "sequence runner: channel closed, exiting");
            return;
        }
        // With no run going on, other commands are taken and dropped, so a late Stop cannot hit
        // the next sequence.
        if (auto* run = std::get_if<command::Run>(&*next))
        {
            // An exception ends only the run, not the runner. One thrown in a nested run also ends
            // the paused run around it, since nothing in between catches it.
            try
            {
                perform_run(ports, commands, std::move(run->sequence), std::move(run->done));
            }
            catch (const std::exception& e)
            {
                common::log::error(LOG_TARGET, "sequence runner: run failed: {}", e.what());
                // The normal ending may not have been reached, so both flags are released here;
                // otherwise starts and manual actions would stay refused.
                ports.sequences->running.store(false);
                *control::lock_sequences_pause(*ports.sequences) = PauseState::NotPaused;
            }
        }
    }
}

} // namespace rozuz_ovezoz::sequences::runner
