#pragma once

// Whether a saved timer must fire now, was missed, or when to look again.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <variant>

#include "ruzad_ived/plugins/timers/settings/timers.hpp"

namespace ruzad_ived::plugins::timers::due
{

struct Fire
{
    std::uint64_t occurrence_ms = 0;
    bool operator==(const Fire&) const = default;
};

struct Missed
{
    std::uint64_t occurrence_ms = 0;
    bool operator==(const Missed&) const = default;
};

struct Sleep
{
    // At least 1.
    std::uint64_t secs = 1;
    bool operator==(const Sleep&) const = default;
};

using TimerDue = std::variant<Fire, Missed, Sleep>;

// The game clock runs at UTC+3.
inline constexpr std::int64_t GAME_OFFSET_MS = 10'800'000;
// Lateness the `Never` catch-up still fires at.
inline constexpr std::uint64_t NEVER_GRACE_SECS = 120;

// `anchor_ms`: the instant the timer's repeats are counted from (its last
// recorded occurrence), none before the first. `server_day_secs`: the game
// server's time of day in seconds, which a weekday timer's clock follows.
[[nodiscard]] TimerDue timer_due_check(
    const settings::timers::Timer& timer,
    std::optional<std::uint64_t> anchor_ms,
    std::uint64_t now_ms,
    std::uint32_t server_day_secs);

} // namespace ruzad_ived::plugins::timers::due
