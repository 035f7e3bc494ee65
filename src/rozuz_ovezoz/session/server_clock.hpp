#pragma once

// The game server's time of day, kept as an anchor: one reading of the
// server's clock paired with the moment it was taken. A reading adds the time
// elapsed since the anchor, measured on the monotonic clock so that setting
// the wall clock back or forth neither freezes nor stretches it. An anchor is
// trusted for ten minutes.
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
    rt::Instant stamp;          // the monotonic moment of anchoring
    std::uint32_t server_ms_of_day = 0;
};

// Empty until the first anchor; nothing clears it.
using ServerClock = locks::RwLock<std::optional<ServerClockAnchor>>;

// Replaces the anchor with `server_ms_of_day` taken now.
void anchor_server_clock(ServerClock& clock, std::uint32_t server_ms_of_day);
void anchor_server_clock_at(ServerClock& clock, std::uint32_t server_ms_of_day, rt::Instant stamp);

// The server's time of day in ms now, or none without an anchor or with one
// older than `VALID_FOR_MS` (exactly that age still reads).
[[nodiscard]] std::optional<std::uint32_t> server_clock_ms_of_day(const ServerClock& clock);
[[nodiscard]] std::optional<std::uint32_t> server_clock_ms_of_day_at(const ServerClock& clock, rt::Instant now);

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
