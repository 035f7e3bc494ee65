#include "rozuz_ovezoz/session/server_clock.hpp"

#include <chrono>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/select.hpp"

namespace rozuz_ovezoz::session::server_clock
{

namespace
{

constexpr std::chrono::seconds REANCHOR_PERIOD{300};

} // namespace

void anchor_server_clock(ServerClock& clock, std::uint32_t server_ms_of_day)
{
    anchor_server_clock_at(clock, server_ms_of_day, proxy_state::request_window::unix_now_ms());
}

void anchor_server_clock_at(ServerClock& clock, std::uint32_t server_ms_of_day, std::uint64_t local_ms)
{
    const ServerClockAnchor anchor{.local_ms = local_ms, .server_ms_of_day = server_ms_of_day};
    *locks::write_named(clock, SLOT) = anchor;
}

std::optional<std::uint32_t> server_clock_ms_of_day(const ServerClock& clock)
{
    return server_clock_ms_of_day_at(clock, proxy_state::request_window::unix_now_ms());
}

std::optional<std::uint32_t> server_clock_ms_of_day_at(const ServerClock& clock, std::uint64_t now_ms)
{
    const std::optional<ServerClockAnchor> anchor = *locks::read_named(clock, SLOT);
    if (!anchor)
    {
        return std::nullopt;
    }
    const std::uint64_t elapsed = now_ms < anchor->local_ms ? 0 : now_ms - anchor->local_ms;
    if (elapsed > VALID_FOR_MS)
    {
        return std::nullopt;
    }
    // Summed in 64 bits: a time of day near the top of u32 must not wrap.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(anchor->server_ms_of_day) + elapsed) % DAY_MS);
}

void reanchor_tick(const ReanchorPorts& ports)
{
    if (!ports.game_active())
    {
        return;
    }
    auto resynced = ports.resync();
    if (resynced)
    {
        common::log::debug(
            LOG_TARGET,
            "server clock: periodic re-anchor ok (rtt {})",
            common::debug_text::duration(*resynced));
    }
    else
    {
        common::log::debug(LOG_TARGET, "server clock: periodic re-anchor failed: {}", resynced.error());
    }
}

void run_server_clock_reanchor(ReanchorPorts ports)
{
    rt::Interval interval(REANCHOR_PERIOD);
    while (interval.tick(ports.stop))
    {
        tasks::loop::guarded(LOG_TARGET, "server clock re-anchor", [&] { reanchor_tick(ports); });
    }
}

} // namespace rozuz_ovezoz::session::server_clock
