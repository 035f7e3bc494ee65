/*
 * Keeps one pair of clock readings and measures both clocks' advance from it at each check. Sleep
 * shows up as wall time that the monotonic clock did not count.
 */
#include "rozuz_ovezoz/watches/sleep_watch.hpp"

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"

namespace rozuz_ovezoz::watches::sleep_watch
{

namespace
{

constexpr std::int64_t REPORTED_FROM_MS = 60000;

} // namespace

std::optional<std::uint64_t> SleepWatch::check(rt::Instant monotonic, std::uint64_t wall_ms)
{
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic - monotonic_).count();
    const std::int64_t process = ran < 0 ? 0 : ran;
    std::int64_t wall = 0;
    const bool wall_fits =
        !__builtin_sub_overflow(static_cast<std::int64_t>(wall_ms), static_cast<std::int64_t>(wall_ms_), &wall);
    // Rebased before any return, so a gap is reported once and small drifts never add up across
    // checks.
    monotonic_ = monotonic;
    wall_ms_ = wall_ms;
    std::int64_t gap = 0;
    // A wall clock set back makes the gap negative and ends here too. With wall 330000 ms and
    // process 30000 ms the gap is 300000 ms, returned as 300 s.
    if (!wall_fits || __builtin_sub_overflow(wall, process, &gap) || gap < REPORTED_FROM_MS)
    {
        return std::nullopt;
    }
    const auto gap_seconds = static_cast<std::uint64_t>(gap / 1000);
    common::log::info(
        LOG_TARGET,
        "system was asleep ~{} min (wall {} s, process {} s)",
        (gap_seconds + 30) / 60,
        wall / 1000,
        process / 1000);
    return gap_seconds;
}

void run_sleep_watch(SleepSignal& signal, Clocks clocks)
{
    // Clocks gives wall_ms no default, so it must be filled before the first reading below.
    if (!clocks.wall_ms)
    {
        clocks.wall_ms = proxy_state::request_window::unix_now_ms;
    }
    SleepWatch watch(clocks.monotonic(), clocks.wall_ms());
    while (clocks.pause(CHECK_PERIOD))
    {
        tasks::loop::guarded(LOG_TARGET, "sleep watch", [&] {
            if (auto gap = watch.check(clocks.monotonic(), clocks.wall_ms()))
            {
                // Nobody subscribed yet is no failure: the value stays for later ones.
                (void)signal.send(gap);
            }
        });
    }
}

} // namespace rozuz_ovezoz::watches::sleep_watch
