// The craft driver's loop: six sources, one turn per event.

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "runtime/select.hpp"

namespace rozuz_ovezoz::plugins::craft
{

namespace
{

namespace cs = ruzad_ived::plugins::craft::state;
namespace run = ruzad_ived::plugins::craft::run;
namespace notice = ruzad_ived::plugins::notifications::notice;
namespace slots_ns = slots;
using ruzad_ived::page::PageKind;
using Variant = ruzad_ived::page::PageKind::Variant;

// Ceiling of the streak counters, which are all std::uint8_t.
constexpr std::uint8_t SATURATED = std::numeric_limits<std::uint8_t>::max();

// Adds one but stays at 255, because wrapping to 0 would make a very long streak look like none at
// all: 254 gives 255, and 255 gives 255 again.
std::uint8_t bump(std::uint8_t value)
{
    return value == SATURATED ? value : static_cast<std::uint8_t>(value + 1);
}

std::string page_name(const std::optional<PageKind>& kind)
{
    return kind ? std::string(proxy_state::page_kind_name(*kind)) : std::string("unknown");
}

// The alert sent to chat when a run first parks. The switch has no default; OffPage leaves it by
// break and shares the final return, so a value is returned on every path.
std::string_view park_text(cs::ParkReason cause)
{
    switch (cause)
    {
        case cs::ParkReason::Unavailable:
            return "Крафт: мастерская не отвечает — повторяю попытки";
        case cs::ParkReason::Rejected:
            return "Крафт: мастерская отклонила крафт — повторяю попытки";
        case cs::ParkReason::Unconfirmed:
            return "Крафт: проверяю, остались ли ресурсы";
        case cs::ParkReason::Captcha:
            return "Крафт: требуется капча — жду, пока вы её решите";
        case cs::ParkReason::SessionEnded:
            return "Крафт: сессия игры прервана — жду повторного входа";
        case cs::ParkReason::OffPage:
            break;
    }
    return "Крафт: мастерская не на экране — жду возвращения";
}

// Holds the whole state of one driver and turns events into steps. loop() waits on the sources,
// poll() takes one ready source and makes at most one event of it, and turn() books the outcome,
// observes the page, asks run::step_run for the next record and performs its steps. Those steps
// fill the slots for replies and the retry deadline, which the next waits then watch. The fields
// are touched only from loop() and what it calls, so they need no lock; the shared record behind
// ports.craft is reached through locked slots.
struct Driver
{
    Driver(
        CraftDriverPorts driver_ports,
        rt::Receiver<rozuz_ovezoz::records::services::DriverMessage> event_channel,
        rt::Receiver<rozuz_ovezoz::records::services::ModifierChange> modifier_channel)
        : ports(std::move(driver_ports))
        , events(std::move(event_channel))
        , modifiers(std::move(modifier_channel))
    {
        // Without this port the watch stays empty and awaits_session() is false, so a run parked
        // on an ended session is woken by its retry deadline.
        if (ports.session)
        {
            session.emplace(ports.session());
        }
    }

    CraftDriverPorts ports;
    rt::Receiver<rozuz_ovezoz::records::services::DriverMessage> events;
    rt::Receiver<rozuz_ovezoz::records::services::ModifierChange> modifiers;
    // Cleared when try_recv reports Closed. The channel then drops out of both the wait and the
    // poll, and the loop ends once this flag and modifiers_open are both false.
    bool events_open = true;
    bool modifiers_open = true;
    // The game session's watch: a run parked on an ended session goes on
    // once a login publishes the next one.
    std::optional<rt::WatchReceiver<bool>> session{};
    // The link between steps and sources: execute_craft_step gets it to change, and poll() takes
    // the replies and the deadline out of it.
    CraftDriverSlots slots{};
    // Set while a finished cooldown waits for the deferred actions. As long as it is held, the
    // retry deadline is neither waited for nor polled.
    std::optional<rt::OneshotReceiver<std::monostate>> idle_gate{};
    // The run machine's own state. Each turn moves it into step_run and stores the record that
    // comes back.
    run::CraftRunRecord record{};
    // The retry count last seen in a Retrying phase, passed back to the machine in the next
    // observation. A made craft, an accepted start and a begun or resumed sequence step set it to
    // 0.
    std::uint8_t attempt = 0;
    // Counts applies that made nothing, both Rejected and ConsumedNone. A failed apply leaves it
    // as it is.
    std::uint8_t reject_streak = 0;
    // Counts consecutive empty process replies outside the Finishing phase.
    std::uint8_t empty_streak = 0;
    // The cause last reported for the current park. Empty means that the next park is a new one
    // and gets the warning and the chat line.
    std::optional<cs::ParkReason> reported{};
    // Keeps the stuck notice to one per park, however many retries follow.
    bool stuck_notified = false;
    // The last announced state, kept so that a turn which changes nothing publishes nothing.
    std::optional<cs::CraftStatePayload> last_payload{};
    // Picks the source that poll() looks at first.
    std::minstd_rand rotation{std::random_device{}()};

    // ---- Observing ----

    // The boundary read and the workshop return, for a retry off the workshop.
    void boundary_read()
    {
        const auto before = ports.current_page();
        // The session already shows a workshop, so neither the main page nor a return is needed.
        if (before && (before->variant == Variant::Craft || before->variant == Variant::DwarfShop))
        {
            return;
        }
        if (ports.request_main_page)
        {
            ports.request_main_page();
        }
        // The main page's answer is dropped, so the page is read a second time to see where the
        // session stands after the request.
        const auto now = ports.current_page();
        common::log::debug(
            LOG_TARGET,
            "craft: boundary read page={}, re-fetched main.php — session is on {}",
            page_name(before),
            page_name(now));
        // Only Inventory and Info count as sub-views that may lie over the workshop. On any other
        // page, or when none is known, the run is left to its next retry.
        if (!now || (now->variant != Variant::Inventory && now->variant != Variant::Info))
        {
            return;
        }
        // Another pass happens only when the return landed on Inventory or Info again. Page,
        // fight, other automation and link are read afresh each time, since any of them may have
        // changed during the fetch.
        for (std::size_t n = 1; n <= RETURN_ATTEMPTS; ++n)
        {
            const auto here = ports.current_page();
            if (!here)
            {
                return;
            }
            const Variant kind = here->variant;
            // Pages on which no return is tried. The >= test relies on the order of the Variant
            // enumerators: everything from Treasury on is refused, so a new or moved enumerator
            // changes what this covers. A Battle page blocks the return only while a fight is
            // reported as running.
            if (kind == Variant::Login || kind == Variant::Map || kind == Variant::Airship || kind == Variant::Mine ||
                kind >= Variant::Treasury || (kind == Variant::Battle && ports.fight_running && ports.fight_running()))
            {
                return;
            }
            // Fetching a page now would interfere with the automation that holds the character. An
            // unset port counts as not busy.
            if (ports.engine_busy && ports.engine_busy())
            {
                return;
            }
            const auto link = ports.map_return_url ? ports.map_return_url() : std::nullopt;
            if (!link || link->empty())
            {
                return;
            }
            // The link is passed to the fetch as it stands, so anything that is not a path on the
            // game's host ends the return here.
            if (!is_game_path(*link))
            {
                common::log::warn(
                    LOG_TARGET,
                    "craft: refusing the return link {:?} — not a path on the game's host",
                    *link);
                return;
            }
            common::log::info(
                LOG_TARGET,
                "craft: the session is parked on a sub-view over the workshop — returning (attempt {}/{})",
                n,
                RETURN_ATTEMPTS);
            const auto landed = ports.fetch_return(*link);
            // Landing on Inventory or Info means the return was refused and may be tried again. A
            // failed fetch or any other page ends the attempts; observe() reads the resulting page
            // itself.
            if (!landed || (landed->variant != Variant::Inventory && landed->variant != Variant::Info))
            {
                return;
            }
        }
        common::log::debug(
            LOG_TARGET,
            "craft: the return to the workshop was refused {}×; leaving it to the retry ladder",
            RETURN_ATTEMPTS);
    }

    // Gathers what the machine may know about the world for one event: the place, the cooldown
    // left and the driver's counters. turn() calls it after the counters were booked, so they
    // already include this event.
    run::CraftObservation observe(const run::CraftEvent& event)
    {
        // Must come before the page is read below, because the boundary read can move the session
        // back to the workshop and this same turn should see that.
        if (std::holds_alternative<run::event::RetryDue>(event))
        {
            boundary_read();
        }
        const PageKind page = ports.current_page().value_or(PageKind{});
        CraftRecord& craft = *ports.craft;
        run::CraftObservation seen;
        // The dwarf shop keeps its cooldown in a slot of its own; on every other page the stored
        // craft page supplies it.
        if (page.variant == Variant::DwarfShop)
        {
            seen.cooldown_left = slots_ns::dwarf_shop_cooldown(craft.dwarf_shop);
        }
        else if (const auto stored = slots_ns::read_craft_page_slot(craft.page_slot))
        {
            // The form's countdown is as old as the page, so the age is taken off. With 30 seconds
            // on the form and a page seen 12 seconds ago, 18 are left; after 45 seconds the result
            // is -15 and becomes 0.
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(rt::Clock::now() - stored->seen_at).count();
            // Worked out in signed 64 bits, since an unsigned difference would wrap to a huge wait
            // once the countdown is over. A negative age counts as 0, so the result never exceeds
            // what the form showed.
            const std::int64_t left =
                static_cast<std::int64_t>(stored->form.seconds_left) - std::max<std::int64_t>(0, elapsed);
            seen.cooldown_left = static_cast<std::uint32_t>(std::max<std::int64_t>(0, left));
        }
        const auto room = read_craft_room_slot(craft);
        if (page.variant == Variant::DwarfShop)
        {
            seen.workshop = run::CraftPlace::DwarfShop;
        }
        else if (page.variant == Variant::Craft)
        {
            // A craft page whose room is not known is still a workshop, but is marked
            // WorkshopNoRoom with room 0.
            seen.workshop = room ? run::CraftPlace::WorkshopWithRoom : run::CraftPlace::WorkshopNoRoom;
            seen.room = room.value_or(0);
        }
        seen.on_craft_page = page.variant == Variant::Craft;
        seen.on_workshop = seen.on_craft_page || page.variant == Variant::DwarfShop;
        seen.attempt = attempt;
        seen.reject_streak = reject_streak;
        seen.empty_streak = empty_streak;
        // A start is not tied to the building of the run before it, so these two events skip the
        // building check below.
        const bool start = std::holds_alternative<run::event::RepeatRecorded>(event) ||
                           std::holds_alternative<run::event::CraftAll>(event);
        if (!start && record.building)
        {
            // For a run bound to a building, another workshop does not count as being on the
            // workshop. This has to follow the lines that fill in workshop and room, because the
            // whole observation is handed to the check.
            seen.on_workshop = run::shows_building(seen, *record.building);
        }
        return seen;
    }

    // ---- Reports ----

    void park_report(const cs::Retrying& parked)
    {
        // Copied back so that the next observation carries the count the machine has just reached.
        attempt = parked.attempt;
        const std::uint32_t delay = run::retry_ladder(parked.attempt);
        // The first report of a park warns and writes to chat. Later ones only log: at info level
        // when the cause changed, at debug level when it is the same, so a long park does not
        // flood the chat.
        if (!reported)
        {
            common::log::warn(
                LOG_TARGET,
                "craft: parked — {}; retrying in {}s and backing off from there. The run stays alive.",
                run::park_reason_debug(parked.cause),
                delay);
            if (ports.chat_line)
            {
                ports.chat_line(std::string(park_text(parked.cause)), true);
            }
        }
        else if (*reported != parked.cause)
        {
            common::log::info(
                LOG_TARGET,
                "craft: still parked, now {} (was {})",
                run::park_reason_debug(parked.cause),
                run::park_reason_debug(*reported));
        }
        else
        {
            common::log::debug(
                LOG_TARGET,
                "craft: still parked ({}), retry #{} in {}s",
                run::park_reason_debug(parked.cause),
                parked.attempt,
                delay);
        }
        reported = parked.cause;
        // A captcha needs the player, so its notice is due from attempt 1. Other causes may pass
        // by themselves: attempts 0 to 3 stay quiet and attempt 4 sends the notice.
        const bool due = parked.cause == cs::ParkReason::Captcha ? parked.attempt >= 1 : parked.attempt >= 4;
        if (!stuck_notified && due)
        {
            // The cast below turns a cause into a notice reason by its number, so both enums must
            // keep the same order. The assert stops the build when SessionEnded no longer matches.
            static_assert(
                static_cast<int>(ruzad_ived::plugins::notifications::CraftStuckReason::SessionEnded) ==
                static_cast<int>(cs::ParkReason::SessionEnded));
            if (ports.notify)
            {
                ports.notify(notice::CraftStuck{
                    .reason = static_cast<ruzad_ived::plugins::notifications::CraftStuckReason>(parked.cause)});
            }
            stuck_notified = true;
        }
    }

    // Needs a value in reported, which it dereferences; the caller checks that. Clearing it makes
    // the next park count as a new one.
    void resume_report()
    {
        common::log::info(LOG_TARGET, "craft: resumed — the loop worked through {}", run::park_reason_debug(*reported));
        if (ports.chat_line)
        {
            ports.chat_line("Крафт продолжен", false);
        }
        reported.reset();
        stuck_notified = false;
    }

    // Moves the watch from Armed to Started to Ended for whoever waits on the run. It reads
    // record.phase, so it must be called after the turn has stored the new record.
    void move_run_watch(bool start_requested, bool start_accepted, const std::vector<run::CraftStep>& steps)
    {
        auto watch = locks::lock_named(ports.craft->run_watch, CRAFT_RUN_WATCH_SLOT);
        using State = CraftRunWatch::State;
        // An Idle or Ended watch stays as it is. An Armed one moves only on a turn whose event
        // asked for a start, so the end of something else cannot be taken for the end of the
        // awaited run.
        if (watch->state == State::Ended || watch->state == State::Idle ||
            (watch->state == State::Armed && !start_requested))
        {
            return;
        }
        const auto ended = std::ranges::find_if(steps, [](const run::CraftStep& s) {
            return std::holds_alternative<run::step::RunEnded>(s);
        });
        // Looked at before the working phases, so a start that is refused in its own turn goes
        // straight from Armed to Ended.
        if (ended != steps.end())
        {
            // The waiter gets the reason once; the signal is dropped after sending. The result of
            // send is ignored, as the run has ended whether or not somebody listens.
            if (watch->signal)
            {
                (void)watch->signal->send(std::get<run::step::RunEnded>(*ended).reason);
                watch->signal.reset();
            }
            watch->state = State::Ended;
            return;
        }
        const bool working = std::holds_alternative<cs::Processing>(record.phase) ||
                             std::holds_alternative<cs::Applying>(record.phase) ||
                             std::holds_alternative<cs::Cooldown>(record.phase) ||
                             std::holds_alternative<cs::Finishing>(record.phase);
        if (watch->state == State::Armed && start_accepted && working)
        {
            watch->state = State::Started;
        }
    }

    // Builds the full state from the record and the counters, and announces it only when it
    // differs from the last one.
    void publish()
    {
        cs::CraftStatePayload payload{
            .phase = record.phase,
            .runs = slots.counter.runs,
            .sequence = record.sequence,
            .building = record.building};
        if (const auto* parked = std::get_if<cs::Retrying>(&record.phase))
        {
            payload.retry_in_sec = static_cast<std::uint16_t>(run::retry_ladder(parked->attempt));
        }
        if (std::holds_alternative<cs::Cooldown>(record.phase) && slots.retry_deadline)
        {
            // Within the same cooldown the first figure is repeated. Recomputing it would make
            // every turn's payload differ: if 42 was announced and another event comes 5 seconds
            // later, 42 is kept, the payloads are equal and nothing is sent.
            if (last_payload && last_payload->phase == record.phase && last_payload->next_in_sec)
            {
                payload.next_in_sec = last_payload->next_in_sec;
            }
            else
            {
                const auto left = *slots.retry_deadline - rt::Clock::now();
                // Whole seconds, rounded down: 42.9 seconds left are sent as 42. A deadline that
                // has already passed gives 0, not a wrapped unsigned number.
                payload.next_in_sec =
                    left.count() > 0
                        ? static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count())
                        : 0U;
            }
        }
        if (last_payload && *last_payload == payload)
        {
            return;
        }
        announce_craft_state(*ports.craft, *ports.sink, payload);
        last_payload = std::move(payload);
    }

    // ---- One turn ----

    void book(const run::CraftEvent& event)
    {
        // Updates the counters from a reply before the machine sees it. record.phase is still the
        // phase in which the reply arrived.
        if (const auto* applied = std::get_if<run::event::Applied>(&event))
        {
            if (std::holds_alternative<run::apply::Made>(applied->outcome))
            {
                // A made craft proves that the workshop works, so both the retry count and the
                // reject streak start over.
                attempt = 0;
                reject_streak = 0;
            }
            else if (const auto* failed = std::get_if<run::apply::Failed>(&applied->outcome))
            {
                common::log::warn(LOG_TARGET, "craft: apply failed — {}", failed->text);
            }
            else if (std::holds_alternative<run::apply::Rejected>(applied->outcome))
            {
                reject_streak = bump(reject_streak);
                common::log::warn(
                    LOG_TARGET,
                    "craft: the workshop rejected the craft (streak {}) — nothing was made",
                    reject_streak);
            }
            else if (std::holds_alternative<run::apply::ConsumedNone>(applied->outcome))
            {
                reject_streak = bump(reject_streak);
                common::log::warn(
                    LOG_TARGET,
                    "craft: the apply consumed none of the recipe's sources (streak {}) — the workshop made nothing",
                    reject_streak);
            }
        }
        else if (const auto* processed = std::get_if<run::event::Processed>(&event))
        {
            // Replies during Finishing belong to the closing look for recipes and leave the streak
            // alone. Otherwise Empty adds one and any other outcome, a failure included, sets it
            // to 0.
            if (!std::holds_alternative<cs::Finishing>(record.phase))
            {
                empty_streak = std::holds_alternative<run::process::Empty>(processed->outcome) ? bump(empty_streak) : 0;
            }
            if (const auto* failed = std::get_if<run::process::Failed>(&processed->outcome))
            {
                common::log::warn(LOG_TARGET, "craft: process failed — {}", failed->text);
            }
        }
    }

    // Runs one event through the machine. The order matters: counters first, then the observation
    // that carries them, the machine's decision, the reports, the steps, and last the run watch
    // and the published state, which depend on the new record.
    void turn(const run::CraftEvent& event)
    {
        book(event);
        const bool start_requested = std::holds_alternative<run::event::RepeatRecorded>(event) ||
                                     std::holds_alternative<run::event::CraftAll>(event);
        bool start_accepted = false;
        // While a run is busy or a sequence is paused the request is not accepted, and the current
        // run keeps its counters and park report. The event still goes to the machine, which
        // decides what comes of it.
        if (start_requested && !run::phase_busy(record.phase) && !run::sequence_paused(record))
        {
            start_accepted = true;
            const auto* repeat = std::get_if<run::event::RepeatRecorded>(&event);
            // A repeat brings its own bound, which may be empty; CraftAll has none.
            slots.counter = CraftRunCounter{.bound = repeat ? repeat->remaining : std::nullopt, .runs = 0};
            attempt = 0;
            reject_streak = 0;
            empty_streak = 0;
            reported.reset();
            stuck_notified = false;
        }
        const run::CraftObservation seen = observe(event);
        // Copied because the next statement moves the record away. Nothing may read record again
        // until it is stored back further down.
        const cs::CraftRunPhase before = record.phase;
        run::Turn next = run::step_run(std::move(record), event, seen);
        if (next.record.phase != before)
        {
            common::log::debug(
                LOG_TARGET,
                "craft driver: {} -> {}",
                run::phase_debug(before),
                run::phase_debug(next.record.phase));
        }
        // A begun or resumed sequence step must not inherit retries, streaks or a park from what
        // ran before. This comes before park_report, so a park decided in the same turn sets its
        // own attempt and is reported as new.
        if (std::ranges::any_of(next.steps, [](const run::CraftStep& s) {
                return std::holds_alternative<run::step::SequenceStepBegins>(s) ||
                       std::holds_alternative<run::step::SequenceResumed>(s);
            }))
        {
            attempt = 0;
            reject_streak = 0;
            empty_streak = 0;
            stuck_notified = false;
            reported.reset();
        }
        record = std::move(next.record);
        if (const auto* parked = std::get_if<cs::Retrying>(&record.phase))
        {
            park_report(*parked);
        }
        // The run has left Retrying while a park is still on record. This alone is no resumption
        // yet: unless the run went idle, the report waits for a LogCraft step, so a run that parks
        // again before making anything is not announced twice.
        const bool resume_due = !std::holds_alternative<cs::Retrying>(record.phase) && reported.has_value();
        // Going idle means that the parked run is over, so the park is forgotten without the
        // message that crafting goes on.
        if (resume_due && std::holds_alternative<cs::Idle>(record.phase))
        {
            reported.reset();
            stuck_notified = false;
        }
        // The drain was awaited for a run that no longer exists; its completion must not raise a
        // RetryDue later.
        if (std::holds_alternative<cs::Idle>(record.phase))
        {
            idle_gate.reset();
        }
        for (const run::CraftStep& step : next.steps)
        {
            if (std::holds_alternative<run::step::LogCraft>(step))
            {
                // Counted before the step is performed, so execute_craft_step gets the slots with
                // this craft included. The count stops at the largest value instead of wrapping to
                // 0.
                if (slots.counter.runs < std::numeric_limits<std::uint32_t>::max())
                {
                    ++slots.counter.runs;
                }
                if (reported && !std::holds_alternative<cs::Retrying>(record.phase))
                {
                    resume_report();
                }
            }
            else if (const auto* begins = std::get_if<run::step::SequenceStepBegins>(&step))
            {
                slots.counter = CraftRunCounter{.bound = begins->bound, .runs = 0};
            }
            else if (const auto* resumed = std::get_if<run::step::SequenceResumed>(&step))
            {
                // The counter goes on from what the plan's current step had made: with a bound of
                // 10 and 4 made, runs starts at 4. at() throws when the plan's step index lies
                // outside its steps.
                const cs::CraftPlanStep& current = resumed->plan.steps.at(resumed->plan.step);
                slots.counter = CraftRunCounter{.bound = current.bound, .runs = current.made};
            }
            if (session &&
                (std::holds_alternative<run::step::Process>(step) || std::holds_alternative<run::step::Apply>(step) ||
                 std::holds_alternative<run::step::WideLook>(step)))
            {
                // Only a change after this request can bring back a
                // session that its answer finds ended.
                (void)session->borrow_and_update();
            }
            execute_craft_step(ports, step, slots);
        }
        move_run_watch(start_requested, start_accepted, next.steps);
        publish();
    }

    // The process reply: converted, and after a wide look either taught to
    // the recorder or escalated to the page-wide look. None when the turn
    // ends here (a page-wide look went out).
    std::optional<run::CraftEvent> process_reply(
        std::expected<kinds::CraftPageReply, rt::TryRecvError> got,
        PendingProcess pending)
    {
        // The reply channel closed without an answer. This becomes a failed process, so the
        // machine still gets an event and does not wait for a reply that cannot come.
        if (!got)
        {
            if (pending.wide)
            {
                common::log::debug(LOG_TARGET, "craft: the wide look didn't reach an outcome page");
            }
            return run::event::Processed{.outcome = run::process::Failed{.text = std::string(run::REPLY_LOST)}};
        }
        run::ProcessOutcome outcome = process_outcome(*got, pending.snapshot, record.phase);
        if (!pending.wide)
        {
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        // Only a CraftProcessed reply shows which recipes exist. Other replies teach the recorder
        // nothing and are passed on with the outcome they were converted to.
        const auto* workshop = std::get_if<kinds::CraftProcessed>(&*got);
        if (workshop == nullptr)
        {
            common::log::debug(LOG_TARGET, "craft: the wide look didn't reach an outcome page");
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        // Recipes were found: the recorder learns them together with the selection that led to
        // them, and no further look is needed.
        if (!workshop->rows.empty())
        {
            common::log::info(LOG_TARGET, "craft: the wide look reached a page of {} recipe(s)", workshop->rows.size());
            teach_recorder(workshop->rows, pending.selection);
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        common::log::debug(LOG_TARGET, "craft: the wide look found nothing craftable at all");
        // An empty wide answer is an empty list of recipes, so a finishing run ends.
        outcome = run::process::Recipes{};
        // This was already the page-wide look, so there is nothing wider to try. The check keeps
        // the escalation to one extra request.
        if (pending.wide_kind != 0)
        {
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        // The wider look serves only the end of a run. If the phase changed while the reply was on
        // its way, a further request would act for a run that is no longer finishing.
        if (!std::holds_alternative<cs::Finishing>(record.phase))
        {
            common::log::debug(LOG_TARGET, "craft: the run ended while the wide look was in flight — not escalating");
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        const auto here = ports.current_page();
        if (!here || here->variant != Variant::Craft)
        {
            common::log::debug(LOG_TARGET, "craft: the session left the workshop — no page-wide look to take");
            return run::event::Processed{.outcome = std::move(outcome)};
        }
        // poll() emptied slots.process before calling, so the new request can take the slot,
        // marked as kind 1. Its reply will bring the event, hence none is returned now. When there
        // is no stock to ask for or the queueing fails, the empty recipe list below goes to the
        // machine instead.
        if (auto request = page_wide_look(ports.craft->page_slot))
        {
            if (submit_wide_process(ports, std::move(*request), 1, slots.process))
            {
                return std::nullopt;
            }
        }
        return run::event::Processed{.outcome = std::move(outcome)};
    }

    void teach_recorder(
        const std::vector<ruzad_ived::plugins::craft::page::craft::RecipeRow>& rows,
        const std::vector<ruzad_ived::plugins::craft::ResPair>& selection)
    {
        // Held to the end of the method, so the recipes and the selection change together for
        // other users of the recorder.
        auto state = locks::lock_named(ports.craft->recorder, CRAFT_RECORDER_SLOT);
        ruzad_ived::plugins::craft::learn_workshop_recipes(*state, rows);
        state->fresh = false;
        // Without a selection behind the look, the one the recorder holds stays in place.
        if (selection.empty())
        {
            return;
        }
        std::vector<ruzad_ived::plugins::craft::ResPair> hand;
        hand.reserve(selection.size());
        for (const auto& [id, amount] : selection)
        {
            // An amount in pending_selection wins over the one the look was sent with. If the look
            // asked for 3 of a resource and pending_selection has 10, the hand gets 10; a resource
            // missing there keeps 3.
            const auto known = state->pending_selection.find(id);
            hand.emplace_back(id, known == state->pending_selection.end() ? amount : known->second);
        }
        state->selection = std::move(hand);
    }

    // ---- The sources ----

    std::optional<run::CraftEvent> from_message(const rozuz_ovezoz::records::services::DriverMessage& message)
    {
        // A message that cannot be read as an event is logged and dropped; no turn follows it.
        auto event = run::read_craft_event(message);
        if (!event)
        {
            common::log::debug(LOG_TARGET, "craft driver: ignoring the message {}", message.dump());
        }
        return event;
    }

    // The retry deadline passed: a cooldown first lets the deferred actions
    // run (the drainer itself waits while a craft cools down, so it is asked).
    std::optional<run::CraftEvent> deadline_passed()
    {
        // Cleared first, so that a passed deadline fires once and does not wake the loop again
        // while the drain is awaited.
        slots.retry_deadline.reset();
        if (std::holds_alternative<cs::Cooldown>(record.phase) && ports.request_drain)
        {
            // With actions waiting, the retry is put off until the gate completes. With none, the
            // method falls through and the retry is due at once.
            if (auto done = ports.request_drain())
            {
                idle_gate = std::move(*done);
                return std::nullopt;
            }
        }
        return run::event::RetryDue{};
    }

    // True only when the watch exists, which is why callers may dereference session after checking
    // it.
    bool awaits_session() const
    {
        const auto* parked = std::get_if<cs::Retrying>(&record.phase);
        return session && parked != nullptr && parked->cause == cs::ParkReason::SessionEnded;
    }

    // The session watch moved while the run waits for a login: the retry is
    // due at once when it reads live.
    std::optional<run::CraftEvent> session_moved()
    {
        // Reading also marks the change as seen, so a change to "no session" does not wake the
        // loop again and again. In that case the retry deadline stays set and the run keeps
        // waiting.
        if (!session->borrow_and_update())
        {
            return std::nullopt;
        }
        common::log::info(LOG_TARGET, "craft: the game session is back — retrying now");
        // Otherwise the old deadline would still be pending and could cause a second retry soon
        // after this one.
        slots.retry_deadline.reset();
        return run::event::RetryDue{};
    }

    // One ready source, polled from a random one on in rotation.
    std::optional<run::CraftEvent> poll(bool deadline_reached)
    {
        constexpr std::size_t SOURCES = 6;
        // A fixed order would let a busy first source hold back the others. Starting at 4, for
        // example, the order is 4, 5, 0, 1, 2, 3. Only one event is taken per call; other ready
        // sources keep theirs for the next round.
        const std::size_t first = rotation() % SOURCES;
        for (std::size_t k = 0; k < SOURCES; ++k)
        {
            switch ((first + k) % SOURCES)
            {
                case 0:
                    if (events_open)
                    {
                        auto got = events.try_recv();
                        if (got)
                        {
                            return from_message(*got);
                        }
                        // An empty channel and a closed one both give no value, but only Closed
                        // retires the source.
                        if (got.error() == rt::TryRecvError::Closed)
                        {
                            events_open = false;
                        }
                    }
                    break;
                case 1:
                    if (modifiers_open)
                    {
                        auto got = modifiers.try_recv();
                        if (got)
                        {
                            return run::event::CaptchaChanged{
                                .active = got->edge == rozuz_ovezoz::records::services::ModifierChange::Edge::On};
                        }
                        if (got.error() == rt::TryRecvError::Closed)
                        {
                            modifiers_open = false;
                        }
                    }
                    break;
                case 2:
                    if (slots.process)
                    {
                        auto got = slots.process->reply.try_recv();
                        // A closed reply channel is handled like an answer, since it will never
                        // bring one; a reply that is merely not there yet leaves the slot alone.
                        if (got || got.error() == rt::TryRecvError::Closed)
                        {
                            PendingProcess pending = std::move(*slots.process);
                            // The slot is emptied before process_reply runs, because that method
                            // may put a page-wide request into it. Clearing it afterwards would
                            // throw that request away.
                            slots.process.reset();
                            return process_reply(std::move(got), std::move(pending));
                        }
                    }
                    break;
                case 3:
                    if (slots.apply)
                    {
                        auto got = slots.apply->try_recv();
                        if (got || got.error() == rt::TryRecvError::Closed)
                        {
                            // Released before the turn, so that the steps of this very reply can
                            // store the next apply here.
                            slots.apply.reset();
                            if (!got)
                            {
                                return run::event::Applied{
                                    .outcome = run::apply::Failed{.text = std::string(run::REPLY_LOST)}};
                            }
                            return run::event::Applied{.outcome = apply_outcome(*got)};
                        }
                    }
                    break;
                case 4:
                    if (awaits_session() && session->has_changed())
                    {
                        if (auto due = session_moved())
                        {
                            return due;
                        }
                    }
                    break;
                default:
                    if (idle_gate)
                    {
                        auto got = idle_gate->try_recv();
                        // A drain that completed and a gate that was closed both lead to the
                        // retry, so a cooldown cannot hang on a drainer that dropped the request.
                        if (got || got.error() == rt::TryRecvError::Closed)
                        {
                            idle_gate.reset();
                            return run::event::RetryDue{};
                        }
                    }
                    else if (deadline_reached && slots.retry_deadline && rt::Clock::now() >= *slots.retry_deadline)
                    {
                        // Reached only with no gate held and after checking the clock against the
                        // slot itself, so a wait that ended early triggers no retry.
                        return deadline_passed();
                    }
                    break;
            }
        }
        return std::nullopt;
    }

    void loop()
    {
        common::log::info(LOG_TARGET, "craft driver started");
        while (events_open || modifiers_open)
        {
            // Built anew each round, because replies, the gate and the wait for a session come and
            // go with the turns.
            rt::Select select;
            if (events_open)
            {
                (void)select.add(events.waitable());
            }
            if (modifiers_open)
            {
                (void)select.add(modifiers.waitable());
            }
            if (slots.process)
            {
                (void)select.add(slots.process->reply.waitable());
            }
            if (slots.apply)
            {
                (void)select.add(slots.apply->waitable());
            }
            if (idle_gate)
            {
                (void)select.add(idle_gate->waitable());
            }
            if (awaits_session())
            {
                (void)select.add(*session);
            }
            // With the gate held the deadline is left out, since the gate decides when the retry
            // is due. With neither, the wait has no time limit.
            const rt::Instant deadline = !idle_gate && slots.retry_deadline ? *slots.retry_deadline : rt::never();
            const rt::WaitOutcome outcome = select.wait_until(deadline, ports.stop);
            // A stop leaves the loop at once; replies still in flight are not waited for.
            if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
            {
                break;
            }
            // The clock is checked as well as the outcome: another source may have woken the wait
            // just as the deadline passed, and poll() may then pick either. Without an event the
            // loop simply waits again.
            if (auto event = poll(outcome.kind == rt::WaitOutcome::Kind::Deadline || deadline <= rt::Clock::now()))
            {
                turn(*event);
            }
        }
        common::log::info(LOG_TARGET, "craft driver: channels closed, exiting");
    }
};

} // namespace

// Runs the loop on the calling thread and returns only when it ends. The driver owns the ports and
// both receivers, so they are released on return.
void run_craft_driver(
    CraftDriverPorts ports,
    rt::Receiver<rozuz_ovezoz::records::services::DriverMessage> events,
    rt::Receiver<rozuz_ovezoz::records::services::ModifierChange> modifiers)
{
    auto driver = std::make_unique<Driver>(std::move(ports), std::move(events), std::move(modifiers));
    driver->loop();
}

} // namespace rozuz_ovezoz::plugins::craft
