#pragma once

// Which game host a local path is for, which main-host paths are plain
// fetches rather than game frame pages, and the delays between failed
// upstream attempts. Pure apart from `sleep_before_retry`, which waits
// through the sleeper it is given; any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/pause.hpp"

namespace rozuz_ovezoz::proxy::routing
{

using upstream::hosts::HostKind;

struct HostRoute
{
    HostKind kind = HostKind::Main;
    std::string rest; // appended to the host's base as it stands
};

// "/__img", "/__forum", "/__wiki" (ending the path or followed by "/", "?" or
// "#") pick their host; anything else is the main host with the whole path.
[[nodiscard]] HostRoute split_host_prefix(std::string_view path);

// Main-host paths that open in a tab of their own (player info, logs, bots,
// service statistics), judged before the query.
[[nodiscard]] bool is_auxiliary_main_path(std::string_view path);

struct RetrySchedule
{
    std::vector<std::uint64_t> delays_ms;
    bool jitter = false;

    bool operator==(const RetrySchedule&) const = default;
};

// Image-host GETs 600 and 2000 ms with jitter; other GETs 300 and 600 ms;
// other methods and captcha fetches none.
[[nodiscard]] RetrySchedule schedule_for(std::string_view method, HostKind kind, bool captcha_fetch);

// The delay before retry `attempt` (0 for the first): the base delay, plus,
// with jitter, `clock_nanos` (nanoseconds within the current second) modulo
// half the base delay plus one.
[[nodiscard]] std::uint64_t retry_delay_ms(
    const RetrySchedule& schedule,
    std::size_t attempt,
    std::uint64_t clock_nanos);

// Nanoseconds within the current second of the wall clock, 0 before 1970.
[[nodiscard]] std::uint64_t wall_clock_nanos();

// Waits the given time on the calling task, or until the token fires.
using RetrySleep = rt::Pause;

// Logs "<label>; retry <attempt+1> in <delay>ms" and waits. `attempt` is
// below the schedule's length.
void sleep_before_retry(
    const RetrySchedule& schedule,
    std::size_t attempt,
    std::string_view label,
    const RetrySleep& sleep,
    const std::stop_token& stop);

} // namespace rozuz_ovezoz::proxy::routing
