#pragma once

// The game server's time of day, kept as an anchor: one reading of the
// server's clock paired with the wall-clock time it was taken at. A reading
// adds the wall-clock time elapsed since the anchor (none when the clock was
// set back). The wall clock, not the monotonic one: the monotonic clock stands
// still while the machine sleeps, and a reading after a long suspend would be
// trusted and run behind the server by the time asleep. An anchor is trusted
// for ten minutes.
//
// Thread: any; the slot is held only for a copy or a store.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::session::server_clock
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::server_clock";
inline constexpr std::string_view SLOT = "ServerClock";
inline constexpr std::uint64_t VALID_FOR_MS = 600000;
inline constexpr std::uint64_t DAY_MS = 86400000;

struct ServerClockAnchor
{
    std::uint64_t local_ms = 0; // Unix ms by the wall clock, 0 before 1970
    std::uint32_t server_ms_of_day = 0;
};

// Empty until the first anchor; nothing clears it.
using ServerClock = locks::RwLock<std::optional<ServerClockAnchor>>;

// Replaces the anchor with `server_ms_of_day` taken now; the `_at` form takes
// the wall clock's reading (Unix ms) from the caller.
void anchor_server_clock(ServerClock& clock, std::uint32_t server_ms_of_day);
void anchor_server_clock_at(ServerClock& clock, std::uint32_t server_ms_of_day, std::uint64_t local_ms);

// The server's time of day in ms now, or none without an anchor or with one
// older than `VALID_FOR_MS` (exactly that age still reads). The `_at` form
// reads at the wall-clock time `now_ms` (Unix ms).
[[nodiscard]] std::optional<std::uint32_t> server_clock_ms_of_day(const ServerClock& clock);
[[nodiscard]] std::optional<std::uint32_t> server_clock_ms_of_day_at(const ServerClock& clock, std::uint64_t now_ms);

// What the re-anchor task uses. The engine's construction builds it from the
// context (`engine::reanchor_ports`); tests build it from fakes.
struct ReanchorPorts
{
    // Whether the proxy has seen game activity (and the session not ended since).
    std::function<bool()> game_active;
    // Fetches the server's time and anchors the clock; the fetch's round trip.
    std::function<std::expected<std::chrono::nanoseconds, std::string>()> resync;
    rt::StopToken stop;
};

// The service task: every 300 s, first at once, re-anchors from the game
// once the proxy has seen game activity. Ends on the stop.
void run_server_clock_reanchor(ReanchorPorts ports);

// One tick of that task.
void reanchor_tick(const ReanchorPorts& ports);

} // namespace rozuz_ovezoz::session::server_clock
