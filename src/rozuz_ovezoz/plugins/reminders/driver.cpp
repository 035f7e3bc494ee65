/*
 * Holds the current reminders in memory and fires them when their time comes. The driver loop
 * sleeps until a new config message or the next wake-up, then calls sweep, which sends the due
 * ones to chat and notification, removes the fired ones and tells how long to sleep next. The list
 * belongs to the loop alone, so it needs no lock.
 */
#include "rozuz_ovezoz/plugins/reminders/driver.hpp"

#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"

namespace rozuz_ovezoz::plugins::reminders
{

namespace
{

namespace model = ruzad_ived::plugins::reminders;

// Fires what is due, drops what is past; answers the next wake-up (ms), none
// for an empty list.
std::optional<std::uint64_t> sweep(const RemindersPorts& ports, model::RemindersConfig& config)
{
    // No wake-up is needed for an empty list; the driver then sleeps until a message, a stop or
    // the channel's closing.
    if (config.items.empty())
    {
        return std::nullopt;
    }
    const auto server = ports.server_ms_of_day();
    if (!server)
    {
        common::log::debug(LOG_TARGET, "reminders: clock anchor cold, sweeping on the local clock");
    }
    const std::uint64_t now = model::reminder_now(ports.local_now_ms(), server);
    // The result points into config.items, so the list must stay unchanged until the loop below is
    // done.
    const model::ReminderSweep swept = model::sweep_reminders(config.items, now);
    // Both lists point into the one list, so address order is stored order:
    // the lines and notices go out as the reminders are stored.
    auto past = swept.past.begin();
    auto due = swept.due.begin();
    while (past != swept.past.end() || due != swept.due.end())
    {
        // Merges the two lists by address: past entries at positions 0 and 3 and a due one at 1
        // are handled as 0, 1, 3.
        if (past != swept.past.end() && (due == swept.due.end() || *past < due->reminder))
        {
            common::log::debug(LOG_TARGET, "reminders: «{}» at {} is past, dropping it", (*past)->text, (*past)->at);
            ++past;
            continue;
        }
        common::log::info(
            LOG_TARGET,
            "reminders: «{}» at {} — firing ({} min left, {} min late)",
            due->reminder->text,
            due->reminder->at,
            due->minutes_left,
            due->minutes_late);
        ports.chat_line(due->body);
        ports.notify(due->body);
        ++due;
    }
    if (!swept.fired.empty())
    {
        // Erased from memory before the stored rows are pruned, so a failed prune does not make
        // the reminder fire again from this list.
        std::erase_if(config.items, [&](const model::Reminder& r) { return swept.fired.contains(r.id); });
        if (auto pruned = ports.prune(swept.fired); !pruned)
        {
            common::log::warn(LOG_TARGET, "reminders: pruning fired rows failed: {}", pruned.error());
        }
    }
    return swept.next_wake_ms;
}

} // namespace

void run_reminders_driver(RemindersPorts ports, rt::Receiver<nlohmann::json> events)
{
    common::log::trace(LOG_TARGET, "reminders driver started");
    model::RemindersConfig config;
    // Empty at the start, so the first receive has no deadline and waits for a config.
    std::optional<std::uint64_t> wake;
    for (;;)
    {
        // The wake-up is a span in milliseconds, turned into a point in time just before each
        // wait.
        const auto deadline = wake ? rt::Clock::now() + std::chrono::milliseconds(*wake) : rt::never();
        auto message = events.recv_until(deadline, ports.stop);
        if (message)
        {
            // Each message replaces the whole list. One without a Config section passes null to
            // the parser.
            const auto found = message->find("Config");
            const nlohmann::json* section = found != message->end() ? &*found : nullptr;
            config = model::parse_reminders(section);
        }
        else if (message.error() == rt::RecvError::Closed)
        {
            common::log::trace(LOG_TARGET, "reminders driver: channel closed, exiting");
            return;
        }
        else if (message.error() == rt::RecvError::Stopped)
        {
            return;
        }
        // Reached after a new config and also when the receive ends for another reason than
        // closing or stopping, such as the deadline passing.
        try
        {
            wake = sweep(ports, config);
        }
        catch (const std::exception& error)
        {
            common::log::warn(LOG_TARGET, "reminders: {}", error.what());
            // Keeps the driver alive after an error and sweeps again in a minute, or sooner if a
            // config arrives.
            wake = 60'000;
        }
    }
}

} // namespace rozuz_ovezoz::plugins::reminders
