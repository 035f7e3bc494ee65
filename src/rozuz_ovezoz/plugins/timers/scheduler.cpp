/*
 * Runs the timers of the settings: it works out which are due, starts their actions through the
 * ports, and turns the reports that come back into recorded outcomes, chat lines and
 * notifications. One loop waits on three queues (settings pushes, run-by-hand requests, run
 * reports) plus a deadline, and hands what arrives to a single Scheduler. A scheduled run goes
 * from evaluate through dispatch to run_action, and its report returns through the queue to
 * handle, which picks the scheduled or the manual follow-up. In between, the timer's id sits in
 * the in-flight map, which blocks a second run; recorded outcomes then stop the same occurrence
 * from running again. Settings have to be loaded by update before there is anything to evaluate.
 */
#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/timers/timers.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/plugins/timers/due.hpp"

namespace rozuz_ovezoz::plugins::timers
{

namespace
{

namespace pt = ruzad_ived::plugins::timers;
namespace r = ruzad_ived::plugins::timers::result;
namespace st = ruzad_ived::plugins::timers::settings::timers;
namespace ta = ruzad_ived::plugins::timers::settings::timer_action;
namespace td = ruzad_ived::plugins::timers::due;
namespace nt = ruzad_ived::plugins::notifications;
using nlohmann::json;

// The longest wait between passes while some timer is enabled; seconds_of also uses it as its
// upper bound.
constexpr std::uint32_t IDLE_TICK_SECS = 60;
// The wait after a held or interrupted run, so the unfinished occurrence is looked at again soon
// instead of at the idle pace.
constexpr std::uint32_t SOON_TICK_SECS = 5;
// Counts attempts, the first one included: the checks below compare the retry count with
// RETRY_BUDGET - 1, so counts of 0 and 1 lead to a retry and a count of 2 ends it.
constexpr std::uint8_t RETRY_BUDGET = 3;

// Outcome codes as stored with a timer. handle_manual casts them straight to st::TimerOutcomeKind,
// so the numbers have to stay in step with that enum.
enum Code : std::uint8_t
{
    FIRED = 0,
    MISSED = 1,
    OUT_OF_STOCK = 2,
    NOT_FOUND = 3,
    PROC_FAILED = 4,
    UNAVAILABLE = 5,
    SKIPPED = 6,
    CONFIG_ERROR = 7,
};

// Trips of this kind are skipped outright while a sequence runs, and get an extra notification
// when that happens.
bool is_go_to(const TimerAction& action)
{
    return std::holds_alternative<ta::GoToTile>(action) || std::holds_alternative<ta::GoToBuilding>(action);
}

// Matches by position in the TimerAction variant, so adding, removing or moving an alternative up
// to index 15 changes which actions count here.
bool is_staff(const TimerAction& action)
{
    return action.index() >= 11 && action.index() <= 15;
}

// The label `trip_blocked` logs for the kinds that wait for a free character.
std::optional<std::string_view> held_kind_label(const TimerAction& action)
{
    if (std::holds_alternative<ta::CastleBuff>(action))
    {
        return "timers: castle buff";
    }
    if (std::holds_alternative<ta::TakeTreasurySet>(action))
    {
        return "timers: treasury set";
    }
    if (is_staff(action))
    {
        return "timers: staff run";
    }
    return std::nullopt;
}

// A sentence fragment: callers put it after the quoted label and add their own ending and full
// stop.
std::string unavailable_reason(const TimerAction& action)
{
    return std::holds_alternative<ta::TakeTreasurySet>(action) ? "не взят: казна не открылась"
                                                               : "есть в сумке, но сейчас недоступен";
}

// Rounds up and clamps to the tick range, so a wait is never cut short below one minute: 1500 ms
// gives 2, zero or a negative delay gives 1, and 90 s gives 60.
std::uint32_t seconds_of(std::chrono::nanoseconds delay)
{
    const auto secs = std::chrono::ceil<std::chrono::seconds>(delay).count();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(secs, 1, IDLE_TICK_SECS));
}

// True for both Manual and ManualOpen; any mode later added to the variant would also take the
// manual path in handle.
bool is_manual(const pt::TimerRunMode& mode)
{
    return !std::holds_alternative<pt::Scheduled>(mode);
}

// Takes no lock. Its methods are called one after another from the loop in run_timers_scheduler,
// and runs answer through the report queue instead of calling back into the object.
class Scheduler
{
public:
    Scheduler(SchedulerPorts ports, ReportSender reports)
        : ports_(std::move(ports))
        , reports_(std::move(reports))
    {}

    // With no enabled timer, evaluate returns early and the loop sleeps without a deadline until a
    // message or a stop.
    [[nodiscard]] bool tick_enabled() const
    {
        return std::ranges::any_of(timers_, [](const Timer& timer) { return timer.enabled; });
    }

    [[nodiscard]] std::uint32_t next_tick() const
    {
        return next_tick_;
    }

    // Replaces both lists wholesale, then evaluates at once. What has to outlive a push, such as
    // runs in flight and retry counts, is kept in memory_ by timer id.
    void update(const json& message)
    {
        // A message without a Config object counts as an empty configuration: both lists end up
        // empty and prune then clears its per-timer maps. The contains check must come first,
        // because indexing a const json object with an absent key is undefined.
        const json* config = message.is_object() && message.contains("Config") ? &message["Config"] : nullptr;
        std::vector<Timer> timers;
        std::vector<ConsumableSet> sets;
        if (config != nullptr && config->is_object())
        {
            if (auto list = config->find("timers"); list != config->end() && list->is_array())
            {
                // The cursor is drained until it yields no timer, so the number loaded can differ
                // from the length of the array.
                st::TimerCursor cursor(list->get<json::array_t>());
                while (auto timer = st::deserialize_timer(cursor))
                {
                    timers.push_back(std::move(*timer));
                }
            }
            if (auto list = config->find("consumable_sets"); list != config->end() && list->is_array())
            {
                // The parser takes a section object, so the bare array is wrapped under a "sets"
                // key; the wrapper lives just long enough for the call.
                const json section{{"sets", *list}};
                sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::parse_consumable_sets(&section);
            }
        }
        common::log::debug(LOG_TARGET, "timers scheduler: {} timer(s), {} set(s) loaded", timers.size(), sets.size());
        // Has to run before the list is moved into timers_, since it compares the remembered ids
        // with the new list.
        prune(timers);
        timers_ = std::move(timers);
        sets_ = std::move(sets);
        // A pushed snapshot may be older than outcomes already recorded here. Merging them back
        // before evaluate keeps a finished occurrence from looking open again.
        const std::size_t restored = pt::restore_recorded_outcomes(timers_, memory_);
        if (restored > 0)
        {
            common::log::info(
                LOG_TARGET,
                "timers scheduler: restored {} recorded outcome(s) over a stale settings snapshot",
                restored);
            // The merged list differs from the snapshot just received, so it is handed out for
            // saving.
            ports_.persist(timers_);
        }
        // Lets a timer that is already due start now instead of after the current wait, and
        // recomputes next_tick_ for the new list.
        evaluate();
    }

    // One pass in three steps: compute what each timer is due for, order the results by
    // occurrence, then act on them while collecting the shortest sleep as the next wait.
    void evaluate()
    {
        if (!tick_enabled())
        {
            next_tick_ = IDLE_TICK_SECS;
            return;
        }
        // Without the server's time of day the whole pass is put off, After triggers included, and
        // tried again after the idle wait.
        const auto sod = ports_.server_second_of_day();
        if (!sod)
        {
            common::log::debug(
                LOG_TARGET,
                "timers scheduler: server time unavailable ({}); retrying next tick",
                sod.error());
            next_tick_ = IDLE_TICK_SECS;
            return;
        }
        // Read once, so all timers of the pass are judged against the same instant.
        const std::uint64_t now = ports_.now_ms();

        // Refers to the timer by index because sorting moves these entries while timers_ stays in
        // place.
        struct Evaluation
        {
            std::size_t index;
            td::TimerDue due;
        };

        std::vector<Evaluation> evaluations;
        evaluations.reserve(timers_.size());
        for (std::size_t i = 0; i < timers_.size(); ++i)
        {
            evaluations.push_back({i, due_of(timers_[i], *sod, now)});
        }
        // A sleeping timer has no occurrence, and the empty result sends it to the end of the
        // order.
        auto occurrence_of = [](const td::TimerDue& due) -> std::optional<std::uint64_t> {
            if (const auto* fire = std::get_if<td::Fire>(&due))
            {
                return fire->occurrence_ms;
            }
            if (const auto* missed = std::get_if<td::Missed>(&due))
            {
                return missed->occurrence_ms;
            }
            return std::nullopt;
        };
        // The oldest occurrence starts first, which matters when one started action blocks the
        // next. Occurrences 300, none, 100 are taken as 100, 300, none; the stable sort keeps list
        // order for ties.
        std::ranges::stable_sort(evaluations, [&](const Evaluation& a, const Evaluation& b) {
            const auto first = occurrence_of(a.due);
            const auto second = occurrence_of(b.due);
            // If just one side has an occurrence it goes first; if neither has, the two compare as
            // equal, which keeps this a valid strict ordering.
            if (!first || !second)
            {
                return first.has_value() && !second.has_value();
            }
            return *first < *second;
        });

        std::uint32_t candidate = IDLE_TICK_SECS;
        for (const Evaluation& evaluation : evaluations)
        {
            const Timer& timer = timers_[evaluation.index];
            if (const auto* sleep = std::get_if<td::Sleep>(&evaluation.due))
            {
                // Never below one second, so a sleep of 0 cannot make the loop spin: sleeps of 0,
                // 12 and 90 alone give waits of 1, 12 and 60.
                candidate = std::min<std::uint64_t>(candidate, std::max<std::uint64_t>(sleep->secs, 1));
                continue;
            }
            if (const auto* missed = std::get_if<td::Missed>(&evaluation.due))
            {
                // A missed occurrence is announced once: it is passed over when its outcome is
                // recorded, or while a run or an earlier Late report of this timer is still
                // pending.
                if (recorded_since(timer.id, missed->occurrence_ms) || memory_.in_flight.contains(timer.id))
                {
                    continue;
                }
                // Marked before the report is queued, so another pass that comes before the report
                // is handled does not queue a second one.
                memory_.in_flight[timer.id] = missed->occurrence_ms;
                // Both values are unsigned; an occurrence ahead of now would wrap to a huge
                // lateness, so it counts as 0.
                const std::uint64_t late_ms = now > missed->occurrence_ms ? now - missed->occurrence_ms : 0;
                const std::uint64_t late_secs = late_ms / 1000;
                // No action runs here. The Late result goes through the same queue as real runs,
                // so handle clears the in-flight mark and records it like any other report. The
                // lateness saturates at the 32-bit maximum.
                send_self(
                    request_for(timer, pt::Scheduled{}, missed->occurrence_ms, 0),
                    r::Late{static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(late_secs, std::numeric_limits<std::uint32_t>::max()))});
                continue;
            }
            const std::uint64_t occurrence = std::get<td::Fire>(evaluation.due).occurrence_ms;
            // The due check can still answer Fire for an occurrence that has already been dealt
            // with; the recorded outcome is what stops a second run.
            if (recorded_since(timer.id, occurrence))
            {
                continue;
            }
            if (auto running = memory_.in_flight.find(timer.id); running != memory_.in_flight.end())
            {
                // The timer came due again while its earlier run is still going. The newer
                // occurrence is noted, and handle credits the finishing run with it: with 1000
                // running and 2000 due, the outcome is recorded for 2000 and no extra run follows.
                running->second = std::max(running->second, occurrence);
                continue;
            }
            dispatch(timer, pt::Scheduled{}, occurrence);
        }
        // Reports queued during the loop are handled on a later turn, where handle can lower this
        // value but not raise it.
        next_tick_ = candidate;
    }

    // Refuses with a text or starts the action and answers with none. The answer says only that
    // the run began; its result comes later as a report with a manual mode.
    void run_now(RunNow request)
    {
        // Each way out of this method that returns normally answers exactly once. A failed send is
        // ignored, as the asker may have stopped waiting.
        auto answer = [&](std::optional<std::string> text) {
            (void)request.reply.send(std::move(text));
        };
        // The enabled flag is not looked at, so a timer that is switched off can still be run by
        // hand.
        auto found = std::ranges::find(timers_, request.id, &Timer::id);
        if (found == timers_.end())
        {
            answer("таймер не найден");
            return;
        }
        const Timer& timer = *found;
        // One run per timer at a time: the map holds a single occurrence per id, and a second run
        // would overwrite the first one's entry.
        if (memory_.in_flight.contains(timer.id))
        {
            answer("таймер уже выполняется");
            return;
        }
        // Sets are referred to by id and may have been deleted or emptied since the timer was set
        // up, so both cases get a text of their own before anything starts.
        if (const auto* use = std::get_if<ta::UseSet>(&timer.action))
        {
            auto set = std::ranges::find(sets_, use->set_id, &ConsumableSet::id);
            if (set == sets_.end())
            {
                answer("сет удалён");
                return;
            }
            if (set->items.empty())
            {
                answer(fmt::format("сет «{}» пуст", set->name));
                return;
            }
        }
        // An empty result lets the run go ahead; a text is passed to the asker unchanged.
        if (auto refusal = ports_.run_now_refusal(timer.action))
        {
            answer(std::move(refusal));
            return;
        }
        const std::uint64_t now = ports_.now_ms();
        // Holds the occurrence this run will settle, if the timer is due right now and that
        // occurrence has no outcome yet.
        std::optional<std::uint64_t> open;
        const auto sod = ports_.anchored_second_of_day();
        // A clock-time trigger cannot be judged without the time of day, so when it is missing the
        // run counts as having no open occurrence. An After trigger is evaluated anyway, with 0 in
        // its place.
        if (sod || std::holds_alternative<st::After>(timer.trigger))
        {
            Timer armed = timer;
            // A disabled timer has no open occurrence: its evaluation is a wait.
            const auto due = due_of(armed, sod.value_or(0), now);
            if (const auto* fire = std::get_if<td::Fire>(&due);
                fire != nullptr && !recorded_since(timer.id, fire->occurrence_ms))
            {
                open = fire->occurrence_ms;
            }
        }
        // The mode tells handle_manual whether the schedule is affected. At now = 9000 with
        // occurrence 5000 open, the run is ManualOpen for 5000; with nothing open it is Manual and
        // uses 9000 as its occurrence.
        const pt::TimerRunMode mode = open ? pt::TimerRunMode(pt::ManualOpen{*open}) : pt::TimerRunMode(pt::Manual{});
        const std::uint64_t occurrence = open.value_or(now);
        // Passing the earlier use count lets a run by hand finish an interrupted occurrence
        // instead of starting its count again.
        auto run = request_for(timer, mode, occurrence, used_before(timer.id, occurrence));
        common::log::info(
            LOG_TARGET,
            "timers: {} «{}» run by hand (open {})",
            timer.id,
            run.label,
            open ? fmt::format("Some({})", *open) : std::string("None"));
        (void)ports_.run_action(timer.action, sets_, std::move(run), reports_);
        // Setting the mark after the start is early enough, because reports are taken from the
        // queue by this same loop on a later turn.
        memory_.in_flight[timer.id] = occurrence;
        answer(std::nullopt);
    }

    // Closes a run: frees the in-flight slot, drops the outcome if the timer it belonged to has
    // changed, otherwise applies it and saves once if something changed.
    void handle(TimerRunReport report)
    {
        const std::string& id = report.request.id;
        std::uint64_t occurrence = report.request.occurrence_ms;
        // The slot is freed before the checks below, so a run whose outcome is dropped does not
        // leave its timer blocked. The later of the two occurrences wins, since evaluate may have
        // raised the stored one meanwhile.
        if (auto running = memory_.in_flight.find(id); running != memory_.in_flight.end())
        {
            occurrence = std::max(occurrence, running->second);
            memory_.in_flight.erase(running);
        }
        // Results other than Interrupted, Held and RetryAfter ask for no earlier pass and leave
        // the planned wait as it is.
        std::uint32_t delay = IDLE_TICK_SECS;
        if (std::holds_alternative<r::Interrupted>(report.result) || std::holds_alternative<r::Held>(report.result))
        {
            delay = SOON_TICK_SECS;
        }
        else if (const auto* retry = std::get_if<r::RetryAfter>(&report.result))
        {
            delay = seconds_of(retry->delay);
        }
        // May be end(); it is dereferenced only in the branches after the check for that.
        auto found = std::ranges::find(timers_, id, &Timer::id);
        if (const std::string now_active = active_character(); report.request.character != now_active)
        {
            // Another character's list may hold a timer of the same id and arming.
            common::log::debug(
                LOG_TARGET,
                "timers: {} completed for character \"{}\" while \"{}\" is active — outcome dropped",
                id,
                report.request.character,
                now_active);
        }
        else if (found == timers_.end())
        {
            common::log::debug(LOG_TARGET, "timers: {} completed but no longer armed — outcome dropped", id);
        }
        else if (found->armed_at_ms != report.request.armed_at_ms)
        {
            // The timer was armed anew while the run was going. Applying the old result could
            // disarm the new arming or mark it as done.
            common::log::debug(
                LOG_TARGET,
                "timers: {} completed against a stale arming epoch ({} ≠ {}) — outcome dropped",
                id,
                report.request.armed_at_ms,
                found->armed_at_ms);
        }
        else
        {
            // Set by the handlers when they change the timer, so results that just wait or retry
            // cause no save.
            bool dirty = false;
            if (is_manual(report.request.mode))
            {
                handle_manual(*found, report, occurrence, dirty);
            }
            else
            {
                handle_scheduled(*found, report, occurrence, dirty);
            }
            if (dirty)
            {
                ports_.persist(timers_);
            }
        }
        // Can only bring the next pass forward: with 12 s planned, a held run makes it 5 and a
        // finished one leaves 12. This applies to dropped outcomes too.
        next_tick_ = std::min(next_tick_, delay);
    }

private:
    // The time of the last outcome serves as the anchor for the due check; a timer without one
    // passes no anchor.
    [[nodiscard]] td::TimerDue due_of(const Timer& timer, std::uint32_t sod, std::uint64_t now) const
    {
        const std::optional<std::uint64_t> anchor =
            timer.last_outcome ? std::optional<std::uint64_t>(timer.last_outcome->at_ms) : std::nullopt;
        return td::timer_due_check(timer, anchor, now, sod);
    }

    // Forgets ids that are absent from the new list. A run still going for such an id is not
    // stopped here; its report later finds no timer and is dropped.
    void prune(const std::vector<Timer>& keep)
    {
        auto gone = [&](const std::string& id) {
            return std::ranges::find(keep, id, &Timer::id) == keep.end();
        };
        std::erase_if(memory_.outcomes, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(memory_.used_so_far, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(memory_.retries, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(memory_.in_flight, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(memory_.held_notified, [&](const auto& entry) { return gone(entry.first); });
    }

    // An outcome covers its own occurrence and all earlier ones: with 2000 recorded, 1000 and 2000
    // count as done and 3000 does not.
    [[nodiscard]] bool recorded_since(const std::string& id, std::uint64_t occurrence) const
    {
        auto found = memory_.outcomes.find(id);
        return found != memory_.outcomes.end() && found->second.occurrence_ms >= occurrence;
    }

    // The count belongs to one occurrence. If the stored entry is for a different one the answer
    // is 0, so leftovers of an earlier run do not shorten a new one.
    [[nodiscard]] std::uint8_t used_before(const std::string& id, std::uint64_t occurrence) const
    {
        auto found = memory_.used_so_far.find(id);
        return found != memory_.used_so_far.end() && found->second.occurrence_ms == occurrence ? found->second.count
                                                                                               : std::uint8_t{0};
    }

    // An unset port and an unknown character both give an empty string, so two unknowns compare as
    // equal in handle.
    [[nodiscard]] std::string active_character() const
    {
        return ports_.active_character ? ports_.active_character().value_or(std::string()) : std::string();
    }

    // Captures the arming time and the character at the start of the run; handle compares both
    // with the current values to tell whether the outcome still applies.
    TimerRunRequest request_for(const Timer& timer, pt::TimerRunMode mode, std::uint64_t occurrence, std::uint8_t used)
        const
    {
        return TimerRunRequest{
            .mode = mode,
            .id = timer.id,
            .label = ports_.label(timer.action, sets_),
            .occurrence_ms = occurrence,
            .armed_at_ms = timer.armed_at_ms,
            .used_before = used,
            .character = active_character(),
        };
    }

    // Queues a result for which no action ran. Going through the queue rather than calling handle
    // directly keeps timers_ and the in-flight map from changing under the loop in evaluate.
    void send_self(TimerRunRequest request, TimerRunResult result)
    {
        (void)reports_.send(TimerRunReport{std::move(request), std::move(result)});
    }

    // Starts a due timer, or settles it without a run. A clash with a sequence gives up this
    // occurrence, while a busy character only postpones it: Skipped gets recorded, Held does not.
    void dispatch(const Timer& timer, pt::TimerRunMode mode, std::uint64_t occurrence)
    {
        auto request = request_for(timer, mode, occurrence, used_before(timer.id, occurrence));
        if (is_go_to(timer.action) && ports_.sequence_running())
        {
            common::log::info(LOG_TARGET, "timers: {} skipped (a sequence is running)", timer.id);
            memory_.in_flight[timer.id] = occurrence;
            send_self(std::move(request), r::Skipped{});
            return;
        }
        if (const auto held = held_kind_label(timer.action); held && ports_.trip_blocked(*held))
        {
            // The mark lasts until the Held report is handled. That clears it without recording an
            // outcome, so the pass some 5 s later tries the same occurrence again.
            memory_.in_flight[timer.id] = occurrence;
            send_self(std::move(request), r::Held{});
            return;
        }
        // On false nothing is marked in flight, so a later pass is free to dispatch this
        // occurrence again. The request is moved away here and must not be used afterwards.
        if (ports_.run_action(timer.action, sets_, std::move(request), reports_))
        {
            memory_.in_flight[timer.id] = occurrence;
        }
    }

    // Both the timer and the memory are updated here. This can switch the timer off, so code that
    // reads timer.enabled afterwards sees the new state.
    void record(Timer& timer, std::uint64_t occurrence, std::uint8_t code, bool& dirty)
    {
        pt::record_timer_outcome(timer, memory_, dirty, occurrence, code, ports_.now_ms());
    }

    // An absent text means there is nothing to tell, and no line is printed.
    void post(std::string_view prefix, std::optional<std::string> text)
    {
        if (text)
        {
            ports_.chat_line(fmt::format("{}: {}", prefix, *text), false);
        }
    }

    void post_run_text(const Timer& timer, const TimerRunReport& report, std::string_view prefix)
    {
        post(
            prefix,
            pt::timer_notice_text(timer.action, report.request.label, report.request.used_before, report.result));
    }

    // Called for scheduled successes only; a run by hand reports in chat without these
    // notifications.
    void notify_fired(const Timer& timer, const TimerRunReport& report)
    {
        const std::string& label = report.request.label;
        // A treasury run that came with a note passes the note on as detail, and returns before
        // the switch so that it is not announced twice.
        if (const auto* note = std::get_if<r::DoneWithNote>(&report.result);
            note != nullptr && std::holds_alternative<ta::TakeTreasurySet>(timer.action))
        {
            ports_.notify(nt::notice::TimerFired{.subject = label, .detail = note->note});
            return;
        }
        // The cases are positions in the TimerAction variant and have to follow its order. Kinds
        // without a case send nothing.
        switch (timer.action.index())
        {
            case 0:
            case 1:
            case 2:
            case 5:
                ports_.notify(nt::notice::TimerItemUsed{.item = label});
                break;
            case 3:
                // std::get throws unless alternative 3 is EquipComplect, so this case is tied to
                // that position.
                ports_.notify(
                    nt::notice::TimerComplectWorn{.complect = std::get<ta::EquipComplect>(timer.action).name});
                break;
            case 7:
                ports_.notify(nt::notice::AutoBuffTrip{});
                break;
            case 8:
            case 9:
                ports_.notify(nt::notice::ScheduleFired{.target = label});
                break;
            default:
                break;
        }
    }

    // Each result either settles the occurrence through record or leaves it open. Held,
    // Interrupted and RetryAfter leave it open; UnavailableNow and Refused do so until the retry
    // budget ends. The chain has no final else, so a new result type would compile and be ignored
    // without a trace.
    void handle_scheduled(Timer& timer, const TimerRunReport& report, std::uint64_t occurrence, bool& dirty)
    {
        const std::string& id = timer.id;
        const std::string& label = report.request.label;
        const std::uint8_t used_before = report.request.used_before;
        constexpr std::string_view PREFIX = pt::SCHEDULED_PREFIX;
        std::visit(
            [&](const auto& result) {
                using Result = std::decay_t<decltype(result)>;
                if constexpr (
                    std::is_same_v<Result, r::Done> || std::is_same_v<Result, r::PartlyUsed> ||
                    std::is_same_v<Result, r::DoneWithNote>)
                {
                    record(timer, occurrence, FIRED, dirty);
                    common::log::info(LOG_TARGET, "timers: {} fired — «{}»", id, label);
                    post_run_text(timer, report, PREFIX);
                    notify_fired(timer, report);
                }
                else if constexpr (std::is_same_v<Result, r::OutOfStock>)
                {
                    // The log speaks of disarming, but the flag itself is changed, if at all,
                    // inside record; this branch does not touch it.
                    record(timer, occurrence, OUT_OF_STOCK, dirty);
                    common::log::info(
                        LOG_TARGET,
                        "timers: {} disarmed — «{}» {}",
                        id,
                        label,
                        result.last_charge_kept ? "down to kept last charges" : "not carried");
                    post_run_text(timer, report, PREFIX);
                    ports_.notify(
                        nt::notice::TimerItemMissing{.item = label, .last_charge_kept = result.last_charge_kept});
                }
                else if constexpr (std::is_same_v<Result, r::UnavailableNow>)
                {
                    // Counted per occurrence. Attempts that find counts of 0 and 1 are retried,
                    // and the one that finds 2 gives up, so the third failure is recorded.
                    if (pt::retry_count_for(memory_.retries, id, occurrence) >= RETRY_BUDGET - 1)
                    {
                        record(timer, occurrence, UNAVAILABLE, dirty);
                        common::log::info(
                            LOG_TARGET,
                            "timers: {} «{}» not usable through the retry budget — skipped, stays armed",
                            id,
                            label);
                        // A one-shot timer is disarmed by the outcome all the same:
                        // the line says so instead of claiming it stays on.
                        if (timer.enabled)
                        {
                            // Reads the flag as record left it, which is why the recording has to
                            // come first.
                            post(
                                PREFIX,
                                fmt::format(
                                    "«{}» {} — пропущено, таймер не отключён.",
                                    label,
                                    unavailable_reason(timer.action)));
                        }
                        else
                        {
                            post(PREFIX, fmt::format("«{}» {} — пропущено.", label, unavailable_reason(timer.action)));
                        }
                    }
                    else
                    {
                        // Nothing is recorded on this path, so the next pass finds the occurrence
                        // still open and dispatches it again.
                        const std::uint8_t n = pt::bump_retry_count(memory_.retries, id, occurrence);
                        common::log::info(
                            LOG_TARGET,
                            "timers: {} «{}» not usable now — retry {}/{} next tick",
                            id,
                            label,
                            n,
                            RETRY_BUDGET);
                    }
                }
                else if constexpr (std::is_same_v<Result, r::ComplectNotFound>)
                {
                    // Shares its code with TargetGone below; the difference is that a missing
                    // complect also raises a notification.
                    record(timer, occurrence, NOT_FOUND, dirty);
                    common::log::info(LOG_TARGET, "timers: {} disarmed — комплект «{}» not found", id, result.name);
                    post_run_text(timer, report, PREFIX);
                    ports_.notify(nt::notice::TimerComplectMissing{.complect = result.name});
                }
                else if constexpr (std::is_same_v<Result, r::TargetGone>)
                {
                    record(timer, occurrence, NOT_FOUND, dirty);
                    common::log::info(LOG_TARGET, "timers: {} disarmed — its target is gone", id);
                    post_run_text(timer, report, PREFIX);
                }
                else if constexpr (std::is_same_v<Result, r::Interrupted>)
                {
                    // Adds up the uses over all attempts at this occurrence. With 2 used before
                    // and 1 now, 3 is stored, and the next request carries it as used_before so
                    // that the remainder can be worked out.
                    const std::uint8_t total = pt::saturating_add(used_before, result.used);
                    pt::put_occurrence_count(memory_.used_so_far, id, occurrence, total);
                    common::log::info(
                        LOG_TARGET,
                        "timers: {} interrupted — «{}» {} used so far, retrying remainder",
                        id,
                        label,
                        total);
                }
                else if constexpr (std::is_same_v<Result, r::Unconfirmed>)
                {
                    // Recorded as fired to prevent another attempt, but without the notification
                    // that a confirmed success gets.
                    record(timer, occurrence, FIRED, dirty);
                    common::log::info(
                        LOG_TARGET,
                        "timers: {} «{}» — {} used, use consumed nothing; not retrying",
                        id,
                        label,
                        pt::saturating_add(used_before, result.used));
                    post_run_text(timer, report, PREFIX);
                }
                else if constexpr (std::is_same_v<Result, r::Refused>)
                {
                    const std::uint8_t total = pt::saturating_add(used_before, result.used);
                    // A retry is allowed only while nothing at all has been used. With 1 used
                    // earlier and 0 now the total is 1, and the first refusal already settles the
                    // occurrence.
                    if (total == 0 && pt::retry_count_for(memory_.retries, id, occurrence) < RETRY_BUDGET - 1)
                    {
                        const std::uint8_t n = pt::bump_retry_count(memory_.retries, id, occurrence);
                        common::log::info(
                            LOG_TARGET,
                            "timers: {} «{}» refused ({}) — retry {}/{} next tick",
                            id,
                            label,
                            result.reason,
                            n,
                            RETRY_BUDGET);
                        // Leaves just the visitor; the occurrence stays open and dirty is
                        // untouched by this branch.
                        return;
                    }
                    record(timer, occurrence, FIRED, dirty);
                    common::log::info(
                        LOG_TARGET,
                        "timers: {} «{}» — {} used, {}: {}",
                        id,
                        label,
                        total,
                        total == 0 ? "cap held through the retry budget" : "stopped",
                        result.reason);
                    post_run_text(timer, report, PREFIX);
                    // Only UseItem carries a planned count. For other actions the total stands in,
                    // so the notification shows used and wanted as equal.
                    const std::uint8_t planned = std::holds_alternative<ta::UseItem>(timer.action)
                                                     ? std::get<ta::UseItem>(timer.action).count
                                                     : total;
                    ports_.notify(nt::notice::PotionLimit{.potion = label, .used = total, .wanted = planned});
                }
                else if constexpr (std::is_same_v<Result, r::AbilityFailed>)
                {
                    record(timer, occurrence, PROC_FAILED, dirty);
                    common::log::info(LOG_TARGET, "timers: {} «{}» — {}", id, label, "неудачная попытка");
                    post_run_text(timer, report, PREFIX);
                    ports_.notify(nt::notice::AbilityFailed{.ability = label});
                }
                else if constexpr (std::is_same_v<Result, r::AbilityAlreadyActive>)
                {
                    // Shares the code of an unavailable ability, but the effect is already there,
                    // so no notification is sent.
                    record(timer, occurrence, UNAVAILABLE, dirty);
                    common::log::info(LOG_TARGET, "timers: {} «{}» — эффект уже наложен", id, label);
                    post_run_text(timer, report, PREFIX);
                }
                else if constexpr (std::is_same_v<Result, r::NotAvailable>)
                {
                    record(timer, occurrence, UNAVAILABLE, dirty);
                    // An unconfigured Telegram is told in chat alone; for other actions the
                    // notification about an unavailable ability is added.
                    if (std::holds_alternative<ta::SendTelegram>(timer.action))
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» — Telegram не настроен", id, label);
                        post_run_text(timer, report, PREFIX);
                    }
                    else
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» — {}", id, label, "недоступна");
                        post_run_text(timer, report, PREFIX);
                        ports_.notify(nt::notice::AbilityUnavailable{.ability = label});
                    }
                }
                else if constexpr (std::is_same_v<Result, r::NotStarted>)
                {
                    record(timer, occurrence, UNAVAILABLE, dirty);
                    common::log::info(LOG_TARGET, "timers: {} «{}» not started — {}", id, label, result.reason);
                    post_run_text(timer, report, PREFIX);
                }
                else if constexpr (std::is_same_v<Result, r::Held>)
                {
                    // A held occurrence comes back about every 5 s while the character is busy.
                    // Remembering which one was announced keeps the chat to one line per
                    // occurrence; a later occurrence is announced again.
                    if (auto seen = memory_.held_notified.find(id);
                        seen != memory_.held_notified.end() && seen->second == occurrence)
                    {
                        return;
                    }
                    memory_.held_notified[id] = occurrence;
                    if (result.reason)
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» held — {}", id, label, *result.reason);
                        ports_.chat_line(fmt::format("Таймер: «{}» ждёт — {}", label, *result.reason), false);
                    }
                    else
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» held — busy", id, label);
                        ports_.chat_line(fmt::format("Таймер: «{}» ждёт — вы заняты.", label), false);
                    }
                }
                else if constexpr (std::is_same_v<Result, r::Skipped>)
                {
                    // Unlike Held this settles the occurrence, so the timer waits for its next
                    // one.
                    record(timer, occurrence, SKIPPED, dirty);
                    if (result.reason)
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» skipped — {}", id, label, *result.reason);
                        ports_.chat_line(fmt::format("Таймер: «{}» пропущен — {}.", label, *result.reason), false);
                    }
                    else
                    {
                        common::log::info(LOG_TARGET, "timers: {} «{}» skipped — busy", id, label);
                        ports_.chat_line(fmt::format("Таймер: «{}» пропущен — вы были заняты.", label), false);
                    }
                    if (is_go_to(timer.action))
                    {
                        ports_.notify(nt::notice::TimedTripSkipped{});
                    }
                }
                else if constexpr (std::is_same_v<Result, r::ConfigError>)
                {
                    // The chat line below is sent with the second argument true, unlike the other
                    // lines of this method, and only a castle buff adds a notification.
                    record(timer, occurrence, CONFIG_ERROR, dirty);
                    common::log::warn(LOG_TARGET, "timers: {} «{}» disarmed — {}", id, label, result.reason);
                    ports_.chat_line(pt::timer_stopped_text(timer.action, label, result.reason), true);
                    if (std::holds_alternative<ta::CastleBuff>(timer.action))
                    {
                        ports_.notify(nt::notice::AutoBuffStopped{.text = result.reason});
                    }
                }
                else if constexpr (std::is_same_v<Result, r::Late>)
                {
                    // Recording the missed occurrence is what makes evaluate pass over it from now
                    // on.
                    record(timer, occurrence, MISSED, dirty);
                    const std::string lateness = pt::short_duration_text(result.lateness_secs);
                    common::log::info(
                        LOG_TARGET,
                        "timers: {} «{}» — occurrence {} late, skipped (catch-up policy)",
                        id,
                        label,
                        lateness);
                    ports_.chat_line(
                        fmt::format("Таймер: «{}» — опоздание {}, срабатывание пропущено.", label, lateness),
                        false);
                    ports_.notify(nt::notice::TimerLate{.timer = label, .lateness = lateness});
                }
                // RetryAfter: nothing is recorded; the next pass looks again.
            },
            report.result);
    }

    // Gives the code a run by hand should leave on its timer, or none when the run changed nothing
    // worth recording and the timer is to stay as it was.
    static std::optional<std::uint8_t> manual_code(const TimerRunReport& report)
    {
        return std::visit(
            [&](const auto& result) -> std::optional<std::uint8_t> {
                using Result = std::decay_t<decltype(result)>;
                if constexpr (
                    std::is_same_v<Result, r::Done> || std::is_same_v<Result, r::PartlyUsed> ||
                    std::is_same_v<Result, r::DoneWithNote> || std::is_same_v<Result, r::Unconfirmed>)
                {
                    return FIRED;
                }
                else if constexpr (std::is_same_v<Result, r::OutOfStock>)
                {
                    return OUT_OF_STOCK;
                }
                else if constexpr (std::is_same_v<Result, r::ComplectNotFound> || std::is_same_v<Result, r::TargetGone>)
                {
                    return NOT_FOUND;
                }
                else if constexpr (std::is_same_v<Result, r::AbilityFailed>)
                {
                    return PROC_FAILED;
                }
                else if constexpr (std::is_same_v<Result, r::ConfigError>)
                {
                    return CONFIG_ERROR;
                }
                else if constexpr (std::is_same_v<Result, r::Interrupted> || std::is_same_v<Result, r::Refused>)
                {
                    // Counts as fired once a single use went through in this attempt or an earlier
                    // one: 2 before and 0 now gives FIRED, 0 and 0 gives no code.
                    if (report.request.used_before != 0 || result.used != 0)
                    {
                        return FIRED;
                    }
                    return std::nullopt;
                }
                else
                {
                    // Held, Skipped, RetryAfter, UnavailableNow and the other results without a
                    // branch leave the timer untouched, so the user can simply try again.
                    return std::nullopt;
                }
            },
            report.result);
    }

    // Fills in where timer_notice_text has nothing to say. These results matter more after a run
    // by hand, because someone is waiting to hear why it did not work.
    static std::optional<std::string> manual_own_text(const Timer& timer, const TimerRunReport& report)
    {
        const std::string& label = report.request.label;
        return std::visit(
            [&](const auto& result) -> std::optional<std::string> {
                using Result = std::decay_t<decltype(result)>;
                if constexpr (std::is_same_v<Result, r::UnavailableNow>)
                {
                    return fmt::format("«{}» {}.", label, unavailable_reason(timer.action));
                }
                else if constexpr (std::is_same_v<Result, r::Interrupted>)
                {
                    // The total includes uses from earlier attempts, so a remainder that was cut
                    // short reports the whole occurrence: 2 before and 1 now reads as 3.
                    const std::uint8_t total = pt::saturating_add(report.request.used_before, result.used);
                    if (total == 0)
                    {
                        return fmt::format("«{}» не использован — помешал бой или откат.", label);
                    }
                    return fmt::format("«{}» — использовано ×{}, остальное прервано.", label, total);
                }
                else if constexpr (std::is_same_v<Result, r::RetryAfter>)
                {
                    return fmt::format("«{}» — не удалось, попробуйте ещё раз.", label);
                }
                else if constexpr (std::is_same_v<Result, r::Held> || std::is_same_v<Result, r::Skipped>)
                {
                    // A missing reason falls back to the words for a busy character.
                    return fmt::format("«{}» не запущен — {}.", label, result.reason.value_or("вы заняты"));
                }
                else
                {
                    return std::nullopt;
                }
            },
            report.result);
    }

    // Tells the user first, then decides what the run means for the schedule. No retry counts are
    // kept here: a failed run by hand is not repeated on its own account.
    void handle_manual(Timer& timer, const TimerRunReport& report, std::uint64_t occurrence, bool& dirty)
    {
        const std::string& label = report.request.label;
        constexpr std::string_view PREFIX = pt::MANUAL_PREFIX;
        // One line at most is posted: the stop text for a configuration error, else the shared
        // notice text, else the wording kept for manual runs.
        if (const auto* error = std::get_if<r::ConfigError>(&report.result))
        {
            ports_.chat_line(pt::timer_stopped_text(timer.action, label, error->reason), true);
        }
        else if (auto text = pt::timer_notice_text(timer.action, label, report.request.used_before, report.result))
        {
            post(PREFIX, std::move(text));
        }
        else
        {
            post(PREFIX, manual_own_text(timer, report));
        }
        const auto code = manual_code(report);
        // The chat line is already out by now, so results without a code still reach the user
        // while the timer and its memory stay unchanged.
        if (!code)
        {
            return;
        }
        const std::uint64_t now = ports_.now_ms();
        // These outcomes mean the action cannot work as configured or stocked, so they switch the
        // timer off even if it repeats.
        const bool disarming = *code == OUT_OF_STOCK || *code == NOT_FOUND || *code == CONFIG_ERROR;
        if (timer.repeat_secs && std::holds_alternative<st::At>(timer.trigger) && !disarming)
        {
            // An extra run of a repeating clock-time timer between its occurrences must not move
            // the schedule, so nothing is recorded for it.
            if (!std::holds_alternative<pt::ManualOpen>(report.request.mode))
            {
                return;
            }
            // Picks the point from which the next repeat is reckoned. For occurrence 5000 finished
            // at 9000, AfterExecute gives 9000 and the other setting gives 5000, which keeps the
            // original rhythm.
            const std::uint64_t at = timer.repeat_anchor == st::RepeatAnchor::AfterExecute ? now : occurrence;
            timer.last_outcome = st::TimerOutcome{static_cast<st::TimerOutcomeKind>(*code), at};
            // Stored under the occurrence that was open, so recorded_since holds for it and the
            // scheduled pass does not run it a second time.
            pt::remember_timer_outcome(
                memory_,
                timer.id,
                pt::RecordedOutcome{at, *code, occurrence, timer.armed_at_ms, false});
            dirty = true;
            return;
        }
        // Reached by After triggers, by timers without a repeat and by disarming outcomes. A
        // one-shot timer is used up by any run that has a code, while a repeating After timer that
        // fired stays on and counts from now.
        const bool disarmed = disarming || !timer.repeat_secs;
        timer.last_outcome = st::TimerOutcome{static_cast<st::TimerOutcomeKind>(*code), now};
        if (disarmed)
        {
            timer.enabled = false;
        }
        // The current time also serves as the occurrence, so anything due up to this moment counts
        // as done. The disarmed flag is remembered along with it.
        pt::remember_timer_outcome(
            memory_,
            timer.id,
            pt::RecordedOutcome{now, *code, now, timer.armed_at_ms, disarmed});
        dirty = true;
    }

    SchedulerPorts ports_;
    ReportSender reports_;
    std::vector<Timer> timers_;
    std::vector<ConsumableSet> sets_;
    // Bookkeeping keyed by timer id. It survives settings pushes, and prune removes ids that have
    // left the list.
    pt::TimerRunMemory memory_;
    // Seconds until the next pass, kept between 1 and 60 by the code that assigns it.
    std::uint32_t next_tick_ = IDLE_TICK_SECS;
};

} // namespace

// Owns the scheduler for its whole life and returns on a stop request or when the settings channel
// closes. Each turn waits for a wake-up, then takes at most one item from each queue.
void run_timers_scheduler(SchedulerPorts ports, rt::Receiver<json> commands, rt::Receiver<RunNow> run_now_requests)
{
    common::log::info(LOG_TARGET, "timers scheduler started");
    auto [report_sender, reports] = rt::unbounded_channel<TimerRunReport>();
    // Copied out before ports is moved into the scheduler on the next line; the loop needs it for
    // waiting and for its own check.
    const rt::StopToken stop = ports.stop;
    Scheduler scheduler(std::move(ports), std::move(report_sender));
    bool commands_first = true;
    for (;;)
    {
        // Worked out anew on each turn, because a handled message may have changed next_tick_ or
        // switched the last timer off or the first one on.
        const auto deadline =
            scheduler.tick_enabled() ? rt::Clock::now() + std::chrono::seconds(scheduler.next_tick()) : rt::never();
        rt::Select select;
        (void)select.add(commands.waitable());
        (void)select.add(run_now_requests.waitable());
        (void)select.add(reports.waitable());
        const auto outcome = select.wait_until(deadline, stop);
        // Checked before the queues are read, so a stop wins over messages that are already
        // waiting.
        if (stop.stop_requested())
        {
            return;
        }
        // Neither source may starve the other: the order flips every turn.
        commands_first = !commands_first;
        // Covers run-by-hand requests and reports. A settings push needs no flag to get its timers
        // looked at, since update evaluates by itself.
        bool handled = false;
        // Returns false only for a closed channel, which ends the loop; a loaded push and an empty
        // queue both mean carry on.
        auto take_command = [&]() -> bool {
            auto message = commands.try_recv();
            if (message)
            {
                scheduler.update(*message);
                return true;
            }
            if (message.error() == rt::TryRecvError::Closed)
            {
                common::log::info(LOG_TARGET, "timers scheduler: channel closed, exiting");
                return false;
            }
            // An empty queue is the normal case when another source or the deadline ended the
            // wait.
            return true;
        };
        try
        {
            if (commands_first)
            {
                if (!take_command())
                {
                    return;
                }
            }
            // Requests and reports are tried on each turn whatever woke the loop; only the place
            // of the settings push before or after them alternates.
            if (auto request = run_now_requests.try_recv())
            {
                scheduler.run_now(std::move(*request));
                handled = true;
            }
            if (auto report = reports.try_recv())
            {
                scheduler.handle(std::move(*report));
                handled = true;
            }
            if (!commands_first && !take_command())
            {
                return;
            }
            // A pass is made only when the deadline ended the wait and neither a request nor a
            // report was handled. Otherwise the next turn sets a fresh deadline from next_tick_.
            if (!handled && outcome.kind == rt::WaitOutcome::Kind::Deadline)
            {
                scheduler.evaluate();
            }
        }
        catch (const std::exception& error)
        {
            // An error ends the current turn, not the loop. Changes made before the throw remain,
            // and whatever the turn had not yet reached is taken up on a later one.
            common::log::warn(LOG_TARGET, "timers scheduler: {}", error.what());
        }
    }
}

} // namespace rozuz_ovezoz::plugins::timers
