/*
 * Runs the periodic upkeep of the gathering store: dropping data older than the server's reset,
 * turning expired timers into regrown marks, ending the cooldown and prompting the tool equip.
 * Both entry points pass a cutoff to the same reset sweep, so a reset is handled by whichever of
 * them meets it first. Store guards live in short scopes, and notices, chat lines, persisting and
 * snapshots come after those scopes end.
 */
#include "rozuz_ovezoz/plugins/gathering/tick.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::gathering
{

namespace
{

namespace notice = ruzad_ived::plugins::notifications::notice;

using ruzad_ived::plugins::chat::message::SystemKind;

SystemKind profession_kind(GatheringProfession profession)
{
    return profession == GatheringProfession::Herbalist ? SystemKind::Herbalist : SystemKind::Lumberjack;
}

std::string_view profession_word(GatheringProfession profession)
{
    return profession == GatheringProfession::Herbalist ? "Травник" : "Лесоруб";
}

void notify_reset(const TickPorts& ports, const SweepCounts& counts)
{
    // The plant count is left out of the notice and appears only in the log line.
    ports.notify(notice::GatheringReset{.cells = counts.tiles, .timers = counts.timers});
}

// Takes the due timers out, each gap filled by the last timer, which is
// looked at again.
std::vector<state::ActiveTimer> take_due(std::vector<state::ActiveTimer>& timers, std::uint64_t now)
{
    // With expiries 5, 20, 7 and now 10, the 5 goes out and 7 takes its slot, then 7 goes out and
    // 20 takes it, so 20 stays. The timers left may change order.
    std::vector<state::ActiveTimer> fired;
    std::size_t i = 0;
    while (i < timers.size())
    {
        if (timers[i].expires_at <= now)
        {
            fired.push_back(std::move(timers[i]));
            // When the due timer is itself the last one there is no gap to fill, and the guard
            // avoids moving an element onto itself.
            if (i + 1 != timers.size())
            {
                timers[i] = std::move(timers.back());
            }
            timers.pop_back();
        }
        else
        {
            ++i;
        }
    }
    return fired;
}

} // namespace

std::string plant_ready_line(const state::ActiveTimer& timer)
{
    return fmt::format(
        "{}: «{}» снова можно добыть ({})",
        profession_word(timer.profession),
        timer.plant,
        timer.tile_id);
}

void sweep_once(GatheringStore& store, const TickPorts& ports)
{
    {
        // This guard ends with the block, before the sweep below is given the same store.
        auto data = read_gathering_data_state(store);
        if (data->memory.empty() && data->timers.empty())
        {
            return;
        }
    }
    if (!ports.logged_in())
    {
        return;
    }
    auto time = ports.server_time_of_day();
    if (!time)
    {
        common::log::debug(
            LOG_TARGET,
            "gathering reset sweep: server time unavailable ({}); retrying next tick",
            time.error());
        return;
    }
    // The clock is passed as seconds of the day: 06:30:15 becomes 21600 + 1800 + 15 = 23415.
    const std::uint64_t cutoff = reset_cutoff(ports.now_ms(), time->hour * 3600 + time->minute * 60 + time->second);
    if (auto counts = gathering_reset_sweep(store, *ports.sink, cutoff))
    {
        common::log::info(
            LOG_TARGET,
            "gathering reset at server {:02}:{:02}: dropped {} tiles / {} plants / {} timers",
            time->hour,
            time->minute,
            counts->tiles,
            counts->plants,
            counts->timers);
        notify_reset(ports, *counts);
    }
}

void tick_once(GatheringStore& store, const TickPorts& ports)
{
    // Read once, so the due test, the timers taken out, the cooldown and the equip all judge by
    // the same moment.
    const std::uint64_t now = ports.now_ms();
    bool due = false;
    {
        auto data = read_gathering_data_state(store);
        // Scanning under the read guard first spares a tick with no due timer the write lock and
        // the question to the server clock.
        for (const state::ActiveTimer& timer : data->timers)
        {
            due = due || timer.expires_at <= now;
        }
    }
    // Without a fresh server clock the due timers are left in place and tried again on the next
    // tick, because a reset could not be ruled out.
    const auto ms_of_day = due ? ports.server_ms_of_day() : std::nullopt;
    if (ms_of_day)
    {
        const std::uint64_t cutoff = reset_cutoff(ports.now_ms(), *ms_of_day / 1000);
        // The sweep goes ahead of `take_due`, so timers it drops are not announced as ready
        // plants.
        if (auto counts = gathering_reset_sweep(store, *ports.sink, cutoff))
        {
            common::log::info(
                LOG_TARGET,
                "gathering reset caught by the timer tick: dropped {} tiles / {} plants / {} timers",
                counts->tiles,
                counts->plants,
                counts->timers);
            notify_reset(ports, *counts);
        }
        std::vector<state::ActiveTimer> fired;
        {
            // Timers leave and their regrown marks arrive under one write guard, so no reader
            // finds a plant in neither list.
            auto data = write_gathering_data_state(store);
            fired = take_due(data->timers, now);
            for (const state::ActiveTimer& timer : fired)
            {
                // The mark keeps the timer's own expiry, not `now`, so a late tick does not shift
                // the moment of regrowth.
                data->regrown.push_back(state::RegrownMark{
                    .tile_id = timer.tile_id,
                    .plant_id = timer.plant_id,
                    .regrown_at = timer.expires_at});
            }
            if (!fired.empty())
            {
                state::prune_regrown_marks(*data);
            }
        }
        if (!fired.empty())
        {
            persist_gathering_data(store, PersistTarget::Session);
            emit_gathering_snapshot(store, *ports.sink);
            // Asked once for the whole batch. It governs the chat lines only; the notice goes out
            // either way.
            const bool in_chat = ports.ready_in_chat();
            for (const state::ActiveTimer& timer : fired)
            {
                if (in_chat)
                {
                    ports.chat_line(plant_ready_line(timer), profession_kind(timer.profession));
                }
                ports.notify(notice::PlantReady{.plant = timer.plant, .place = timer.tile_id});
            }
        }
    }
    std::optional<GatheringCooldown> ended;
    {
        auto cooldown = write_gathering_cooldown(store);
        // The cooldown needs no server clock, so it ends even when the timers above had to wait.
        // It is copied out before the reset, and its notice is sent after the guard is gone.
        if (*cooldown && now >= (*cooldown)->deadline)
        {
            ended = **cooldown;
            cooldown->reset();
        }
    }
    if (ended)
    {
        ports.notify(notice::CooldownPassed{.herbs = ended->profession == GatheringProfession::Herbalist});
    }
    // This port may be left unset, and calling an empty std::function throws.
    if (ports.start_tool_equip)
    {
        ports.start_tool_equip(now);
    }
}

} // namespace rozuz_ovezoz::plugins::gathering
