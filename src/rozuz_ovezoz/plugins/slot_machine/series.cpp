/*
 * Checks a spin request, then runs the accepted series spin by spin and publishes its state as it
 * goes. request_slot_spins claims series_running and sends a Start; run_slot_machine_driver
 * receives it and hands it to run_series. Each way out of run_series passes through
 * finish_slot_series, which frees the flag. A cancel uses the same channel and is read between
 * spins, so it doesn't cut short a spin already submitted.
 */
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/submit.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

namespace
{

namespace types = ruzad_ived::plugins::slot_machine::types;
namespace aq = action_queue;
namespace nt = ruzad_ived::plugins::notifications;
using Reason = types::SlotStop::Reason;
using ruzad_ived::plugins::chat::message::SystemKind;

// Applies between spins and not before the first, so a series of five waits four times, one second
// in all.
constexpr std::chrono::milliseconds SPIN_PAUSE{250};
constexpr std::string_view SPIN_LABEL = "slot spin";
constexpr std::string_view LINE_PREFIX = "Слот-машина: ";

// Classes outside 1 to 3 become Nothing, which run_series doesn't count as a win.
types::SlotPrize prize_of(std::uint8_t prize_class)
{
    switch (prize_class)
    {
        case 1:
            return types::SlotPrize::Nv;
        case 2:
            return types::SlotPrize::Gold;
        case 3:
            return types::SlotPrize::Item;
        default:
            return types::SlotPrize::Nothing;
    }
}

types::SlotSpinOutcome outcome_of(const kinds::SpinOutcome& spin)
{
    return types::SlotSpinOutcome{
        .message = spin.text,
        .reels = spin.reels,
        .dnv_milli = spin.amount_milli,
        .prize = prize_of(spin.prize_class),
        .jackpot = spin.note,
        .enabled = spin.enabled,
    };
}

// False also before the first page, when no kind is known yet.
bool info_page_on_screen(const SlotSeriesPorts& ports)
{
    const std::optional<ruzad_ived::page::PageKind> kind = ports.current_page();
    return kind && kind->variant == ruzad_ived::page::PageKind::Variant::Info;
}

// The line for the player, or none for a series that was completed or cancelled, which ends
// without a chat line or notice. Only SpinFailed uses the stop's message.
std::optional<std::string> stop_line(const types::SlotStop& stop)
{
    switch (stop.reason)
    {
        case Reason::NoFreeSpin:
            return fmt::format("{}бесплатный спин на сегодня уже использован.", LINE_PREFIX);
        case Reason::Disabled:
            return fmt::format(
                "{}серия остановлена — автомат больше не принимает спины (закончились DNV?).",
                LINE_PREFIX);
        case Reason::SpinFailed:
            return fmt::format("Слот-машина: спин отклонён — {}.", stop.message);
        case Reason::PageStale:
            return fmt::format("{}серия остановлена — страница слот-машины закрыта.", LINE_PREFIX);
        case Reason::Done:
        case Reason::Cancelled:
            return std::nullopt;
    }
    return std::nullopt;
}

// Ends a series: tells the player, frees the flag, publishes the final state and may reload the
// page. The caller must return right after it, because the next series can then be requested.
void finish_slot_series(const SlotSeriesPorts& ports, SlotSeriesState state, types::SlotStop stop)
{
    common::log::info(
        LOG_TARGET,
        "slot machine: series ended after {}/{} spin(s) ({} win(s)) — {}",
        state.done,
        state.total,
        state.wins,
        types::stop_debug_text(stop));
    // The chat gets the line first, because the notice then moves the text away.
    if (auto line = stop_line(stop))
    {
        rozuz_ovezoz::events::client_notices::post_client_kind_line(ports.chat_hooks, *line, SystemKind::Roulette);
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            ports.notices,
            nt::notice::AutomationStopped{
                nt::automation_stop::Other{.text = std::move(*line), .automation = nt::AutomationLoop::SlotMachine}});
    }
    const bool page_current = current_slot_machine_page(ports).has_value();
    // No reload when the player has left the page. NoFreeSpin is found before a spin is submitted,
    // so that series has changed nothing a reload would show.
    const bool reload = page_current && stop.reason != Reason::NoFreeSpin;
    state.stop = std::move(stop);
    // Free before the end is told: whoever sees the stopped state may start
    // the next series at once. Its start waits in the channel until this
    // returns, so its state comes after this one.
    ports.record->series_running.store(false);
    emit_slot_state(*ports.record, *ports.sink, state);
    if (reload)
    {
        ports.reload_page();
    }
}

// Takes what waits in the channel; true when a cancel was among it.
bool drain_before_first_spin(rt::Receiver<SlotMachineMessage>& receiver)
{
    bool cancelled = false;
    for (;;)
    {
        // Reading goes on after a cancel until the channel gives nothing more, so repeated cancels
        // are taken together.
        auto got = receiver.try_recv();
        if (!got)
        {
            return cancelled;
        }
        if (std::holds_alternative<command::Cancel>(*got))
        {
            cancelled = true;
        }
        else
        {
            common::log::warn(LOG_TARGET, "slot machine: start while a series runs — ignored");
        }
    }
}

// The pause before a later spin; false when a cancel or the channel's end came.
bool pause_before_spin(rt::Receiver<SlotMachineMessage>& receiver, const rt::StopToken& stop)
{
    // The deadline is set once, so a message doesn't restart the pause: a stray start after 100 ms
    // leaves 150 ms to wait.
    const rt::Instant deadline = rt::Clock::now() + SPIN_PAUSE;
    for (;;)
    {
        auto got = receiver.recv_until(deadline, stop);
        if (!got)
        {
            // The timeout is the good case, a pause that ran its full length. A stop or a closed
            // channel gives false, and the series ends as cancelled.
            return got.error() == rt::RecvError::Timeout;
        }
        if (std::holds_alternative<command::Cancel>(*got))
        {
            return false;
        }
        common::log::warn(LOG_TARGET, "slot machine: start while a series runs — ignored");
    }
}

void run_series(const SlotSeriesPorts& ports, rt::Receiver<SlotMachineMessage>& receiver, command::Start start)
{
    SlotSeriesState state{.done = 0, .total = start.count, .wins = 0, .last = std::nullopt, .stop = std::nullopt};
    // Published before the first spin, so that listeners see the new series at 0 of its total and
    // no stop from the one before.
    emit_slot_state(*ports.record, *ports.sink, state);
    for (std::uint32_t index = 0; index < start.count; ++index)
    {
        const bool go_on = index == 0 ? !drain_before_first_spin(receiver) : pause_before_spin(receiver, ports.stop);
        if (!go_on)
        {
            finish_slot_series(ports, std::move(state), {.reason = Reason::Cancelled, .message = {}});
            return;
        }
        // Read again for each spin, since the player may leave the page or a new one may be stored
        // during the pause. The code sent is thus the one from the page stored now.
        const std::optional<SlotMachinePage> page = current_slot_machine_page(ports);
        if (!page)
        {
            finish_slot_series(ports, std::move(state), {.reason = Reason::PageStale, .message = {}});
            return;
        }
        if (!start.paid && !page->free_available)
        {
            finish_slot_series(ports, std::move(state), {.reason = Reason::NoFreeSpin, .message = {}});
            return;
        }
        std::string vcode = start.paid ? page->paid_vcode : page->free_vcode;
        auto reply = aq::submit_action<kinds::SpinReply>(*ports.actions, ports.stop, SPIN_LABEL, [&](auto sender) {
            return kinds::SlotSpin{.vcode = std::move(vcode), .reply = std::move(sender), .paid = start.paid};
        });
        // Two layers can fail: the outer one is the queue not delivering a reply, the inner one
        // below is the spin itself being refused or unreadable. Both end the series as SpinFailed.
        if (!reply)
        {
            common::log::warn(LOG_TARGET, "slot machine: spin enqueue failed: {}", reply.error());
            finish_slot_series(ports, std::move(state), {.reason = Reason::SpinFailed, .message = reply.error()});
            return;
        }
        if (!*reply)
        {
            finish_slot_series(ports, std::move(state), {.reason = Reason::SpinFailed, .message = reply->error()});
            return;
        }
        types::SlotSpinOutcome outcome = outcome_of(**reply);
        rozuz_ovezoz::events::client_notices::post_client_kind_line(
            ports.chat_hooks,
            fmt::format("{}{}", LINE_PREFIX, outcome.message),
            SystemKind::Roulette);
        // Only answered spins are counted. If the third of five fails, the final state shows 2 of
        // 5.
        state.done += 1;
        state.wins += outcome.prize != types::SlotPrize::Nothing ? 1 : 0;
        // Copied out first, because the outcome is moved into the state on the next line.
        const bool enabled = outcome.enabled;
        state.last = std::move(outcome);
        emit_slot_state(*ports.record, *ports.sink, state);
        // A machine that closes on the last spin hasn't cut the series short. With a count of 3,
        // closing after the second spin gives Disabled (2 < 3), after the third it gives Done.
        if (!enabled && index + 1 < start.count)
        {
            finish_slot_series(ports, std::move(state), {.reason = Reason::Disabled, .message = {}});
            return;
        }
    }
    finish_slot_series(ports, std::move(state), {.reason = Reason::Done, .message = {}});
}

} // namespace

// The stored page outlasts a move to another screen, so the kind on screen is checked first. The
// result is a copy, and the lock is released before the caller uses it.
std::optional<SlotMachinePage> current_slot_machine_page(const SlotSeriesPorts& ports)
{
    if (!info_page_on_screen(ports))
    {
        return std::nullopt;
    }
    return *locks::read_named(ports.record->page, PAGE_SLOT);
}

void emit_slot_state(
    SlotMachineRecord& record,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const SlotSeriesState& state)
{
    *locks::write_named(record.state, types::SERIES_STATE_SLOT) = state;
    // The write lock ended with the statement above, so the event isn't emitted while it is held.
    sink.emit(STATE_EVENT, types::slot_series_state_json(state));
}

// The refusals that only read come first and the flag is claimed last, so none of them has to give
// it back.
std::optional<std::string> request_slot_spins(const SlotSeriesPorts& ports, bool paid, std::uint32_t count)
{
    const auto enabled = settings::read_player_setting(*ports.player, "slot_machine", "enabled");
    // Only an explicit false switches the feature off; a missing or non-boolean setting lets the
    // request go on.
    if (enabled && enabled->is_boolean() && !enabled->get<bool>())
    {
        return std::string("Слот-машина отключена в настройках");
    }
    if (count == 0)
    {
        return std::string("Не указано число спинов");
    }
    const auto page = current_slot_machine_page(ports);
    if (!page)
    {
        return std::string("Страница слот-машины не открыта");
    }
    if (!paid)
    {
        if (!page->free_available)
        {
            return std::string("Бесплатный спин уже использован");
        }
        if (count != 1)
        {
            return std::string("Бесплатный спин доступен только один раз");
        }
    }
    if (!page->enabled)
    {
        return std::string("Автомат не принимает спины");
    }
    bool expected = false;
    // Test and claim are one atomic step, so of two requests at the same moment one gets the
    // series and the other is refused.
    if (!ports.record->series_running.compare_exchange_strong(expected, true))
    {
        return std::string("Серия спинов уже идёт");
    }
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        ports.record->events.sender,
        SlotMachineMessage{command::Start{.paid = paid, .count = count}});
    if (!sent)
    {
        // No driver will end a series whose Start wasn't sent, so the flag is freed here; left
        // set, it would block later requests.
        ports.record->series_running.store(false);
        return std::move(sent.error());
    }
    return std::nullopt;
}

// The cancel is only queued here, and a failure to queue it is ignored. With no series running,
// the driver discards it.
void reset_slot_machine(SlotMachineRecord& record, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    (void)rozuz_ovezoz::events::event_sender::try_send_event(
        record.events.sender,
        SlotMachineMessage{command::Cancel{}});
    // Drops the previous character's spin codes. A running series that reaches its page check with
    // the slot still empty stops as PageStale.
    store_slot_machine_page(record, std::nullopt);
    emit_slot_state(record, sink, SlotSeriesState{});
}

void run_slot_machine_driver(SlotSeriesPorts ports, rt::Receiver<SlotMachineMessage> receiver)
{
    common::log::trace(LOG_TARGET, "slot machine driver started");
    for (;;)
    {
        auto got = receiver.recv(ports.stop);
        if (!got)
        {
            common::log::trace(LOG_TARGET, "slot machine driver: channel closed, exiting");
            return;
        }
        if (std::holds_alternative<command::Cancel>(*got))
        {
            common::log::debug(LOG_TARGET, "slot machine: cancel with no series running");
            // Dropped at once, so an idle cancel doesn't carry over to the next series.
            continue;
        }
        // Runs on this same task and borrows the receiver, so until it returns the series itself
        // reads the cancels.
        run_series(ports, receiver, std::get<command::Start>(*got));
    }
}

} // namespace rozuz_ovezoz::plugins::slot_machine
