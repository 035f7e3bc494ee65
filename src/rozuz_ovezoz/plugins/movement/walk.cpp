/*
 * Runs a sequence's walk as a loop of attempts. An attempt registers a one-shot watch on the
 * movement record, posts a start event to the driver and then waits for a run command or the
 * driver's report, turning the result into a step outcome or an error text. Only an error text
 * reaches the retry logic, which an unattended run goes through: it gives up early where a scroll
 * is needed, else sleeps and tries again until the retry window closes. The watch must be in place
 * before the start event goes out, because the report arrives through it.
 */
#include "rozuz_ovezoz/plugins/movement/walk.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/records/route_watch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"

namespace rozuz_ovezoz::plugins::movement::walk
{

namespace
{

namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace ph = ruzad_ived::plugins::movement::driver::state::phase;
namespace rw = rozuz_ovezoz::plugins::movement::route_watch;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace control = sequences::control;
namespace outcome = sequences::outcome;
namespace waits = sequences::waits;
namespace command = sequences::command;
using plugins::movement::MovementRecord;
using ruzad_ived::page::PageKind;
using sequences::LOG_TARGET;
using sequences::SequencePhase;
using waits::RunContext;

constexpr std::chrono::seconds RETRY_WINDOW{900};
constexpr std::chrono::seconds FIRST_RETRY{10};
constexpr std::chrono::seconds LATER_RETRY{60};
// Appears only in the text shown for the tired phase; changing it does not change when the walk
// goes on.
constexpr int TIREDNESS_GOAL = 90;

// Copies the state out, so callers examine the phase as it was at the time of the call.
ms::MovementState movement_state(const MovementRecord& movement)
{
    return *plugins::movement::read_movement_state(movement);
}

// The step index may reach the number of steps, so it is clamped to the last label: with 3 labels,
// index 3 reads steps.at(2). The test for an empty list also keeps size() - 1 from wrapping
// around.
std::string step_label(const RunContext& run)
{
    const auto& steps = run.run.steps;
    return steps.empty() ? std::string() : steps.at(std::min(run.run.step_index, steps.size() - 1));
}

// The detail refresh of a tick.
void refresh_detail(RunContext& run, const MovementRecord& movement, bool stopping)
{
    waits::wait_reason_detail(run);
    // While a cancel is under way its own text must stay, and a manual wait keeps its detail; the
    // walk text would overwrite both.
    if (stopping || run.run.phase == SequencePhase::WaitingManual)
    {
        return;
    }
    const auto text =
        walk_detail(movement_state(movement), proxy_state::current_page_kind(*run.ports.proxy_state), step_label(run));
    waits::set_phase_detail(run, SequencePhase::Running, text);
}

void reload_on_arrival(RunContext& run)
{
    auto& state = *run.ports.proxy_state;
    rozuz_ovezoz::events::frame_reload::request_frame_reload(
        rozuz_ovezoz::events::frame_reload::FrameReloadPorts{*run.ports.sink, state.frame_link, state.page_load_epoch},
        "sequence-arrived",
        rozuz_ovezoz::events::frame_reload::FrameReloadKind::Fresh);
}

// The send result is dropped: the report has already come and the step is about to end, so a
// closed channel changes nothing here.
void cancel_again(MovementRecord& movement)
{
    (void)rozuz_ovezoz::events::event_sender::try_send_event(
        movement.events.sender,
        ms::MovementEvent(ms::event::Cancel{}));
}

// Sends the movement driver its cancel and shows `text` as the run's detail;
// false when the driver is gone (the route watch is emptied then).
bool cancel_walk(RunContext& run, MovementRecord& movement, std::string_view text)
{
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        movement.events.sender,
        ms::MovementEvent(ms::event::Cancel{}));
    if (!sent)
    {
        rw::clear_route_watch(movement.route_watch);
        return false;
    }
    // Publishes only when the phase or the text changes, so a state already shown is not sent
    // again.
    if (run.run.phase != SequencePhase::Running || run.run.detail != text)
    {
        run.run.phase = SequencePhase::Running;
        run.run.detail = std::string(text);
        control::publish_sequences_state(run.ports, run.run);
    }
    return true;
}

// One attempt: an outcome that ends the step, or the route's error text.
std::variant<StepOutcome, std::string> attempt(
    RunContext& run,
    const ruzad_ived::plugins::movement::route::TravelTarget& dest,
    MovementRecord& movement)
{
    // Checked before the watch is installed, so that a route already under way does not get this
    // step's watch.
    if (!walk_may_start(movement_state(movement)))
    {
        return outcome::Failed{std::string(BUSY_TEXT)};
    }
    auto [sender, receiver] = rt::oneshot<rw::TrackedRouteOutcome>();
    rw::install_route_watch(movement.route_watch, std::move(sender), run.sequence.unattended);
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        movement.events.sender,
        ms::MovementEvent(
            ms::event::ScheduledStart{.dest = dest, .label = run.sequence.name, .origin = ms::WalkOrigin::Sequence}));
    // Without the start event no report can follow, so the watch just installed is taken out again
    // before the step fails.
    if (!sent)
    {
        rw::clear_route_watch(movement.route_watch);
        return outcome::Failed{fmt::format("движение недоступно: {}", sent.error())};
    }
    // stop_requested means that a cancel has been sent and the loop only waits for the driver's
    // report. interrupt_after tells a pause from a stop: it is true while a pause is the reason
    // for the cancel, and makes the step end as Interrupted instead of Stopped.
    bool stop_requested = false;
    bool interrupt_after = false;
    const rt::StopToken stop = run.ports.stop;
    thread_local std::mt19937 order{std::random_device{}()};
    // The first refresh comes one scaled second after the start. A Deadline wake sets the next
    // tick from the current time, so late ticks do not pile up.
    rt::Instant tick = rt::Clock::now() + waits::scaled(run.ports, std::chrono::seconds(1));
    for (;;)
    {
        // Neither source is favoured: the order of the two flips at random.
        const bool commands_first = (order() & 1U) != 0;
        const auto woke = commands_first ? rt::wait_any({&run.commands.waitable(), &receiver.waitable()}, tick, stop)
                                         : rt::wait_any({&receiver.waitable(), &run.commands.waitable()}, tick, stop);
        // The runner's own stop token ends the step at once; the driver's report is not awaited.
        if (woke.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return outcome::Stopped{};
        }
        if (woke.kind == rt::WaitOutcome::Kind::Deadline)
        {
            refresh_detail(run, movement, stop_requested);
            tick = rt::Clock::now() + waits::scaled(run.ports, std::chrono::seconds(1));
            continue;
        }
        // Undoes the random order: index 0 is the commands when commands_first holds and the
        // report otherwise. With commands_first true, index 1 gives (false != true), so the
        // report; with commands_first false, index 0 gives (true != false), the report again.
        const bool report = (woke.index == 0) != commands_first;
        if (!report)
        {
            auto got = run.commands.try_recv();
            // A wake with nothing to read sends the loop back to waiting. A closed channel can
            // bring no further command, so it ends the step.
            if (!got)
            {
                if (got.error() == rt::TryRecvError::Closed)
                {
                    return outcome::Stopped{};
                }
                continue;
            }
            if (std::holds_alternative<command::Stop>(*got))
            {
                // A Stop that follows a Pause turns the outcome into Stopped without a second
                // cancel; a second Stop changes nothing.
                if (stop_requested)
                {
                    interrupt_after = false;
                    continue;
                }
                stop_requested = true;
                interrupt_after = false;
                if (!cancel_walk(run, movement, "Останавливаю маршрут…"))
                {
                    return outcome::Stopped{};
                }
                continue;
            }
            // Commands still go to the shared handler after a cancel, but a wish to interrupt has
            // no effect then, so a Pause after a Stop does not turn the stop into a pause.
            if (waits::handle_running_command(run, std::move(*got)) && !stop_requested)
            {
                stop_requested = true;
                interrupt_after = true;
                if (!cancel_walk(run, movement, "Ставлю на паузу…"))
                {
                    return outcome::Interrupted{};
                }
            }
            continue;
        }
        auto got = receiver.try_recv();
        if (!got)
        {
            // The sender was moved into the route watch, so a closed channel means that it was
            // dropped without a report.
            if (got.error() == rt::TryRecvError::Closed)
            {
                return outcome::Failed{std::string(DRIVER_GONE_TEXT)};
            }
            continue;
        }
        switch (got->kind)
        {
            case rw::TrackedRouteOutcome::Kind::Arrived:
                // Only a walk that really moved, and whose next step does not touch the page
                // itself, asks for a reload here.
                if (got->walked && !seq::next_step_touches_page(run.sequence.steps, run.index))
                {
                    reload_on_arrival(run);
                }
                return outcome::Done{};
            case rw::TrackedRouteOutcome::Kind::Failed:
                // A failure that nobody asked for is returned as text and may be retried. After a
                // cancel, a failure counts as the end of the cancelled route and is handled like
                // Stopped.
                if (!stop_requested)
                {
                    return std::move(got->text);
                }
                [[fallthrough]];
            case rw::TrackedRouteOutcome::Kind::Stopped:
                if (stop_requested)
                {
                    cancel_again(movement);
                }
                if (interrupt_after)
                {
                    return outcome::Interrupted{};
                }
                return outcome::Stopped{};
        }
    }
}

// Only a teleport scroll leads from here to `dest`: asked only on the map
// page with a known position; anything unknown counts as reachable.
bool needs_scroll(
    RunContext& run,
    const ruzad_ived::plugins::movement::route::TravelTarget& dest,
    const MovementRecord& movement)
{
    const auto page = proxy_state::current_page_kind(*run.ports.proxy_state);
    if (!page || page->variant != PageKind::Variant::Map)
    {
        return false;
    }
    const auto position = map_page_tile(movement);
    if (!position)
    {
        return false;
    }
    // Without a loaded graph the answer is false as well, and the ordinary retry goes on.
    const auto graph = plugins::movement::map_store::movement_map_snapshot(movement.map);
    return graph && ruzad_ived::plugins::movement::route::target_unreachable(*graph, *position, dest);
}

} // namespace

bool walk_may_start(const ms::MovementState& state)
{
    return std::holds_alternative<ph::Idle>(state) || std::holds_alternative<ph::Arrived>(state) ||
           std::holds_alternative<ph::Error>(state);
}

std::string walk_detail(const ms::MovementState& state, const std::optional<PageKind>& page, std::string_view label)
{
    if (std::holds_alternative<ph::HeldInTown>(state))
    {
        // The general word for a building stays when the page kind is unknown or none of the four
        // named below.
        std::string_view place = "здания";
        if (page)
        {
            switch (page->variant)
            {
                case PageKind::Variant::Castle:
                    place = "замка";
                    break;
                case PageKind::Variant::City:
                    place = "города";
                    break;
                case PageKind::Variant::Pier:
                    place = "Причала";
                    break;
                case PageKind::Variant::Fort:
                    place = "форта";
                    break;
                default:
                    break;
            }
        }
        return fmt::format("Игра не выпускает из {} — пробую снова", place);
    }
    if (const auto* tired = std::get_if<ph::TooTired>(&state))
    {
        return fmt::format("Усталость {}% — жду, пока спадёт до {}%", tired->tiredness, TIREDNESS_GOAL);
    }
    return std::string(label);
}

// Reads no clock of its own. A first failure at 0 s sets the deadline to 900 s and gives 10 s; one
// at 75 s gives 60 s; one at 870 s has 30 s left and gets those; one at 900 s or later gets
// nothing, and the attempt count stays as it was.
std::optional<std::chrono::milliseconds> next_retry(RetryClock& clock, std::chrono::steady_clock::time_point now)
{
    if (!clock.deadline)
    {
        clock.deadline = now + RETRY_WINDOW;
    }
    if (now >= *clock.deadline)
    {
        return std::nullopt;
    }
    const std::chrono::milliseconds wanted = clock.attempts == 0 ? FIRST_RETRY : LATER_RETRY;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*clock.deadline - now);
    ++clock.attempts;
    return std::min(wanted, left);
}

std::string retry_chat_line(std::string_view name, std::string_view error, std::int64_t seconds)
{
    return fmt::format("«{}»: путь не удался ({}) — повтор через {} с.", name, error, seconds);
}

std::optional<std::string> map_page_tile(const MovementRecord& movement)
{
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    const std::optional<ruzad_ived::page::MapPage> page =
        *locks::read_named(movement.map_page, plugins::movement::MAP_PAGE_SLOT);
    if (!page)
    {
        return std::nullopt;
    }
    const auto [x, y] = page->current_pos;
    // Both coordinates are tested before the index is formed, since an x past the width would land
    // on a tile of a later row.
    if (x >= graph::GRID_WIDTH || y >= graph::GRID_HEIGHT)
    {
        return std::nullopt;
    }
    const auto tiles = *locks::read_named(movement.map.graph, map_store::MAP_STATE_SLOT);
    // Rows lie one after another: position (2, 3) gives 2 + 3 * GRID_WIDTH. The size test below
    // covers a graph with fewer tiles than the grid.
    const std::size_t index = std::size_t{x} + std::size_t{y} * graph::GRID_WIDTH;
    if (!tiles || index >= tiles->tiles.size())
    {
        return std::nullopt;
    }
    return tiles->tiles[index].id;
}

StepOutcome run_walk_step(
    RunContext& run,
    const ruzad_ived::plugins::movement::route::TravelTarget& dest,
    MovementRecord& movement)
{
    RetryClock clock;
    // A divisor of 0 is raised to 1, or the scaled clock below would stand still and the window
    // would not close. It is read once for the step, because a change between two failures would
    // make the scaled time jump.
    const std::uint32_t divisor = std::max<std::uint32_t>(1, run.ports.sequences->time_divisor.load());
    for (;;)
    {
        auto tried = attempt(run, dest, movement);
        if (auto* ended = std::get_if<StepOutcome>(&tried))
        {
            return std::move(*ended);
        }
        const std::string error = std::move(std::get<std::string>(tried));
        // An attended run fails on the first error; the rest of the loop is for unattended ones.
        if (!run.sequence.unattended)
        {
            return outcome::Failed{error};
        }
        if (needs_scroll(run, dest, movement))
        {
            common::log::info(
                LOG_TARGET,
                "sequence «{}»: walk failed ({}) — only a scroll gets there, not retrying",
                run.sequence.name,
                error);
            return outcome::Failed{std::string(SCROLL_ONLY_TEXT)};
        }
        // The window runs on the runner's clock, which a divisor speeds up.
        const auto now = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::now().time_since_epoch() * static_cast<std::int64_t>(divisor));
        // With a divisor of 60, now advances 60 s per real second, so the 900 s window lasts 15
        // real seconds.
        const auto wait = next_retry(clock, now);
        if (!wait)
        {
            return outcome::Failed{error};
        }
        // Whole seconds, cut down, for the texts only: 29.7 s is shown as 29, while the sleep
        // below gets the exact value.
        const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(*wait).count();
        common::log::info(
            LOG_TARGET,
            "sequence «{}»: walk failed ({}) — retrying in {} s",
            run.sequence.name,
            error,
            seconds);
        control::post_line(run.ports, retry_chat_line(run.sequence.name, error, seconds), run.sequence.chat_kind);
        waits::set_phase_detail(
            run,
            SequencePhase::Running,
            fmt::format("Путь не удался — повтор через {} с", seconds));
        const StepOutcome waited = waits::sleep_watched(run, *wait);
        // Anything but Done means that the sleep was ended from outside, and that outcome ends the
        // step too.
        if (!std::holds_alternative<outcome::Done>(waited))
        {
            return waited;
        }
        // Replaces the retry text with the step's label before the next attempt.
        waits::set_phase_detail(run, SequencePhase::Running, step_label(run));
    }
}

} // namespace rozuz_ovezoz::plugins::movement::walk
